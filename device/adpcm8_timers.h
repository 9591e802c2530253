/* SPDX-License-Identifier: MIT-0 */
/* The timers that play adpcm8 sounds on the AVR chips it knows: a PWM of
 * at least 31 kHz whose duty is the level, and a timer that interrupts at
 * the sounds' rate. One small file a kind of timers; each gives
 *
 *   ADPCM8_TIMERS_PIN      the Arduino pin of the PWM output
 *   ADPCM8_TIMERS_VECTOR   the sample interrupt, for ISR()
 *   adpcm8_timers_begin(rate)      the PWM on at 128 and the sample timer
 *                                  at rate, its interrupt off
 *   adpcm8_timers_interrupt(on)    the sample interrupt on or off
 *   adpcm8_timers_level(level)     the PWM's duty, 0 to 255
 *
 * for F_CPU, the chip's clock. The sample interrupt writes
 * adpcm8_playback_next's level with adpcm8_timers_level; it is the only
 * interrupt the player needs. Rates from ADPCM8_TIMERS_LOWEST_RATE to
 * ADPCM8_TIMERS_HIGHEST_RATE are kept to within a count of the timer.
 */
#ifndef ADPCM8_TIMERS_H
#define ADPCM8_TIMERS_H

#define ADPCM8_TIMERS_LOWEST_RATE 4000
#define ADPCM8_TIMERS_HIGHEST_RATE 22050

#if defined(__AVR_ATmega328P__) || defined(__AVR_ATmega328__) || defined(__AVR_ATmega168__) || \
    defined(__AVR_ATmega168P__) || defined(__AVR_ATmega168A__) || defined(__AVR_ATmega168PA__) || \
    defined(__AVR_ATmega2560__) || defined(__AVR_ATmega1280__)
#include "adpcm8_timers_timer2.h"
#elif defined(__AVR_ATmega32U4__)
#include "adpcm8_timers_32u4.h"
#elif defined(__AVR_ATtiny85__)
#include "adpcm8_timers_tiny85.h"
#endif

#endif

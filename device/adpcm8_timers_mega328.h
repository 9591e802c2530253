/* SPDX-License-Identifier: MIT-0 */
/* ATmega328P and 168 (Uno, Nano, Pro Mini, Duemilanove): Timer2's fast PWM
 * on OC2A (PB3, pin 11), at F_CPU / 256; Timer1 clears at the rate and
 * interrupts. Timer0 is left to millis(). See adpcm8_timers.h. */
#ifndef ADPCM8_TIMERS_MEGA328_H
#define ADPCM8_TIMERS_MEGA328_H

#include <avr/io.h>
#include <stdint.h>

#define ADPCM8_TIMERS_PIN 11
#define ADPCM8_TIMERS_VECTOR TIMER1_COMPA_vect

static inline void adpcm8_timers_level(uint8_t level) { OCR2A = level; }

static inline void adpcm8_timers_interrupt(uint8_t on) { TIMSK1 = on ? _BV(OCIE1A) : 0; }

static inline void adpcm8_timers_begin(uint32_t rate)
{
    TIMSK1 = 0;
    DDRB |= _BV(DDB3);
    OCR2A = 128;
    TCCR2A = _BV(COM2A1) | _BV(WGM21) | _BV(WGM20);
    TCCR2B = _BV(CS20);
    TCCR1A = 0;
    TCCR1B = _BV(WGM12) | _BV(CS10);
    OCR1A = (uint16_t)((F_CPU + rate / 2) / rate - 1);
    TCNT1 = 0;
}

#endif

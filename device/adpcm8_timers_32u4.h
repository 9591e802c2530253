/* SPDX-License-Identifier: MIT-0 */
/* ATmega32U4 (Leonardo, Micro), which has no Timer2: Timer1's 8-bit fast
 * PWM on OC1A (PB5, pin 9), at F_CPU / 256; Timer3 clears at the rate and
 * interrupts. Timer0 is left to millis(). See adpcm8_timers.h. */
#ifndef ADPCM8_TIMERS_32U4_H
#define ADPCM8_TIMERS_32U4_H

#include <avr/io.h>
#include <stdint.h>

#define ADPCM8_TIMERS_PIN 9
#define ADPCM8_TIMERS_VECTOR TIMER3_COMPA_vect

static inline void adpcm8_timers_level(uint8_t level) { OCR1AL = level; }

static inline void adpcm8_timers_interrupt(uint8_t on) { TIMSK3 = on ? _BV(OCIE3A) : 0; }

static inline void adpcm8_timers_begin(uint32_t rate)
{
    TIMSK3 = 0;
    TIMSK1 = 0;
    DDRB |= _BV(DDB5);
    OCR1A = 128;
    TCCR1A = _BV(COM1A1) | _BV(WGM10);
    TCCR1B = _BV(WGM12) | _BV(CS10);
    TCCR1C = 0;
    TCCR3A = 0;
    TCCR3B = _BV(WGM32) | _BV(CS30);
    OCR3A = (uint16_t)((F_CPU + rate / 2) / rate - 1);
    TCNT3 = 0;
}

#endif

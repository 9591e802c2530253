/* SPDX-License-Identifier: MIT-0 */
/* ATmega328P and 168 (Uno, Nano, Pro Mini, Duemilanove) and ATmega2560 and
 * 1280 (Mega): Timer2's fast PWM on OC2A (PB3, pin 11; on a Mega PB4, pin
 * 10), at F_CPU / 256; Timer1 clears at the rate and interrupts. Timer0 is
 * left to millis(). The two families differ only in OC2A's pin. See
 * adpcm8_timers.h. */
#ifndef ADPCM8_TIMERS_TIMER2_H
#define ADPCM8_TIMERS_TIMER2_H

#include <avr/io.h>
#include <stdint.h>

#if defined(__AVR_ATmega2560__) || defined(__AVR_ATmega1280__)
#define ADPCM8_TIMERS_PIN 10
#define ADPCM8_TIMERS_OC2A_BIT DDB4
#else
#define ADPCM8_TIMERS_PIN 11
#define ADPCM8_TIMERS_OC2A_BIT DDB3
#endif
#define ADPCM8_TIMERS_VECTOR TIMER1_COMPA_vect

static inline void adpcm8_timers_level(uint8_t level) { OCR2A = level; }

static inline void adpcm8_timers_interrupt(uint8_t on) { TIMSK1 = on ? _BV(OCIE1A) : 0; }

static inline void adpcm8_timers_begin(uint32_t rate)
{
    TIMSK1 = 0;
    DDRB |= _BV(ADPCM8_TIMERS_OC2A_BIT);
    OCR2A = 128;
    TCCR2A = _BV(COM2A1) | _BV(WGM21) | _BV(WGM20);
    TCCR2B = _BV(CS20);
    TCCR1A = 0;
    TCCR1B = _BV(WGM12) | _BV(CS10);
    OCR1A = (uint16_t)((F_CPU + rate / 2) / rate - 1);
    TCNT1 = 0;
}

#endif

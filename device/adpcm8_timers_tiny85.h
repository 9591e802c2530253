/* SPDX-License-Identifier: MIT-0 */
/* ATtiny85 (Gemma; any clock up to 16 MHz): Timer1's PWM on OC1A (PB1,
 * pin 1) from the 64 MHz PLL, at 250 kHz; Timer0, the chip's other timer,
 * clears at the rate and interrupts, so millis() and delay() stop once
 * adpcm8_timers_begin has run. See adpcm8_timers.h. */
#ifndef ADPCM8_TIMERS_TINY85_H
#define ADPCM8_TIMERS_TINY85_H

#include <avr/io.h>
#include <stdint.h>

#define ADPCM8_TIMERS_PIN 1
#define ADPCM8_TIMERS_VECTOR TIMER0_COMPA_vect

static inline void adpcm8_timers_level(uint8_t level) { OCR1A = level; }

static inline void adpcm8_timers_interrupt(uint8_t on)
{
    if (on) TIMSK |= _BV(OCIE0A);
    else TIMSK &= (uint8_t)~_BV(OCIE0A);
}

static inline void adpcm8_timers_begin(uint32_t rate)
{
    /* Timer0 counts F_CPU / 8 or, where a period would pass its 256
     * counts, F_CPU / 64. */
    const uint8_t slow = (F_CPU / 8 + rate / 2) / rate > 256;
    const uint32_t clock = slow ? F_CPU / 64 : F_CPU / 8;
    TIMSK &= (uint8_t)~(_BV(OCIE0A) | _BV(OCIE0B) | _BV(TOIE0));
    /* The PLL runs already where it clocks the chip; else it is started and
     * given the 100 us it takes to lock, then waited for, a bounded time,
     * before Timer1 takes it. */
    if (!(PLLCSR & _BV(PLLE))) {
        PLLCSR = _BV(PLLE);
        for (volatile uint16_t wait = 0; wait < F_CPU / 40000u; ++wait) {
        }
        for (uint16_t tries = 0; !(PLLCSR & _BV(PLOCK)) && tries < 10000u; ++tries) {
        }
    }
    PLLCSR |= _BV(PCKE);
    DDRB |= _BV(DDB1);
    OCR1C = 255;
    OCR1A = 128;
    GTCCR &= (uint8_t)~(_BV(PWM1B) | _BV(COM1B1) | _BV(COM1B0));
    TCCR1 = _BV(PWM1A) | _BV(COM1A1) | _BV(CS10);
    TCCR0A = _BV(WGM01);
    TCCR0B = slow ? (_BV(CS01) | _BV(CS00)) : _BV(CS01);
    OCR0A = (uint8_t)((clock + rate / 2) / rate - 1);
    TCNT0 = 0;
}

#endif

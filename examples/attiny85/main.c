// SPDX-License-Identifier: MIT
/* A talking ATtiny85: plays its sounds one after the other, over and over,
 * through Timer1's PWM on PB1 (pin 6 of the chip), at any clock up to
 * 16 MHz (F_CPU). Put an RC low-pass (1 kOhm, 100 nF) or a small
 * amplifier between the pin and a speaker.
 *
 * The timer interrupt writes one level a sample from adpcm8_playback;
 * between sounds the CPU sleeps. Each sound ends at the middle level,
 * where the next one starts. */
#include <avr/interrupt.h>
#include <avr/sleep.h>

#include "adpcm8_playback.h"
#include "adpcm8_timers.h"
#include "player_sounds.h"

#ifndef SOUND_SAMPLE_RATE
#define SOUND_SAMPLE_RATE 8000 /* the rate of the WAVE files */
#endif

/* The interrupt's playback: an interrupt reaches no other object. */
static struct adpcm8_playback playback;

ISR(ADPCM8_TIMERS_VECTOR)
{
    adpcm8_timers_level(adpcm8_playback_next(&playback));
    if (!adpcm8_playback_busy(&playback)) adpcm8_timers_interrupt(0);
}

int main(void)
{
    size_t i = 0;
    adpcm8_playback_init(&playback);
    adpcm8_timers_begin(SOUND_SAMPLE_RATE);
    set_sleep_mode(SLEEP_MODE_IDLE);
    for (;;) {
        cli();
        adpcm8_playback_start(&playback, &sound_table[i]);
        adpcm8_timers_interrupt(1);
        /* sei then sleep: no interrupt comes between them, so the last one
         * can't end the sound before the CPU sleeps for good. */
        while (adpcm8_playback_busy(&playback)) {
            sleep_enable();
            sei();
            sleep_cpu();
            sleep_disable();
            cli();
        }
        sei();
        i = (i + 1) % sound_count;
    }
}

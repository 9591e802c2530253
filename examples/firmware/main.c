// SPDX-License-Identifier: MIT
/* Example firmware: plays every embedded sound, in the table's order,
 * through the device decoder, a few codes at a time.
 *
 * The table is read through its accessors, which work on every target. On
 * AVR the codes are in program memory, read byte by byte, and each sample
 * goes to GPIOR0 (a real player writes it to a PWM's duty from a timer
 * interrupt: see adpcm8_playback.h and the attiny85 example); on the host
 * it goes to standard output. */
#include "adpcm8_device.h"
#include "firmware_sounds.h"

#ifdef __AVR__
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <avr/sleep.h>

static void play(uint8_t sample) { GPIOR0 = sample; }
static void finish(void)
{
    cli();
    sleep_enable();
    sleep_cpu();
}
#else
#include <stdio.h>

static void play(uint8_t sample) { putchar(sample); }
static void finish(void) { fflush(stdout); }
#endif

enum { chunk_bytes = 16 };

int main(void)
{
    uint8_t codes[chunk_bytes];
    uint8_t samples[2 * chunk_bytes];
    size_t i;
    for (i = 0; i < sound_count; ++i) {
        const adpcm8_length size = sound_size(i);
        struct adpcm8_decoder decoder;
        adpcm8_length done;
        adpcm8_decoder_init(&decoder);
        for (done = 0; done < size; done += chunk_bytes) {
            const size_t n = size - done < chunk_bytes ? (size_t)(size - done) : chunk_bytes;
            size_t k;
            for (k = 0; k < n; ++k) codes[k] = sound_code_byte(i, done + k);
            adpcm8_decode(&decoder, codes, n, samples);
            for (k = 0; k < 2 * n; ++k) play(samples[k]);
        }
    }
    finish();
    return 0;
}

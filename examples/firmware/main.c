// SPDX-License-Identifier: MIT
/* Example firmware: plays every embedded sound, in the table's order,
 * through the device decoder, a few codes at a time.
 *
 * The table is read through its accessors, which work on every target. On
 * AVR the codes are in program memory, copied out with memcpy_P, and
 * each sample goes to GPIOR0 (a real player would write it to a PWM compare
 * register from a timer interrupt); on the host it goes to standard output. */
#include "adpcm8_device.h"
#include "firmware_sounds.h"

#include <string.h>

#ifdef __AVR__
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <avr/sleep.h>

static void copy_codes(uint8_t *to, const uint8_t *from, size_t n) { memcpy_P(to, from, n); }
static void play(uint8_t sample) { GPIOR0 = sample; }
static void finish(void)
{
    cli();
    sleep_enable();
    sleep_cpu();
}
#else
#include <stdio.h>

static void copy_codes(uint8_t *to, const uint8_t *from, size_t n) { memcpy(to, from, n); }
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
        const uint8_t *const sound = sound_codes(i);
        const size_t size = sound_size(i);
        struct adpcm8_decoder decoder;
        size_t done;
        adpcm8_decoder_init(&decoder);
        for (done = 0; done < size; done += chunk_bytes) {
            const size_t n = size - done < chunk_bytes ? size - done : chunk_bytes;
            size_t k;
            copy_codes(codes, sound + done, n);
            adpcm8_decode(&decoder, codes, n, samples);
            for (k = 0; k < 2 * n; ++k) play(samples[k]);
        }
    }
    finish();
    return 0;
}

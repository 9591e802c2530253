/* SPDX-License-Identifier: MIT-0 */
/* adpcm8 device decoder: plays the codes of an adpcm8 <tag>.dat.
 *
 * Add adpcm8_device.h and adpcm8_device.c to the firmware; plain C99, no
 * libc call, no allocation, no static RAM. The caller owns the two-byte
 * decoder state.
 *
 * A stream starts from predicted value 128 and step index 0:
 * adpcm8_decoder_init sets both. Each code byte holds two 4-bit codes, the
 * first sample's in bits 7..4, the second's in bits 3..0. Every call moves
 * the state on, so a stream can be decoded in pieces of any size, code by
 * code or buffer by buffer, with both calls mixed.
 *
 * The zero fill at the end of a .dat decodes to a short, gentle upward ramp
 * (at most 2 a sample): play it, or stop at the last sample of the sound.
 *
 * Compiling adpcm8_device.c with ADPCM8_DEVICE_FAST defined looks each
 * code up in an 80-byte table: more flash, fewer cycles a sample, the same
 * samples.
 */
#ifndef ADPCM8_DEVICE_H
#define ADPCM8_DEVICE_H

/* The adpcm8 release these two files come from, for firmware that keeps a
 * copy of them. */
#define ADPCM8_DEVICE_VERSION_MAJOR 1
#define ADPCM8_DEVICE_VERSION_MINOR 0
#define ADPCM8_DEVICE_VERSION_PATCH 0
#define ADPCM8_DEVICE_VERSION_STRING "1.0.0"

#include <stddef.h>
#include <stdint.h>

/* ADPCM8_PROGMEM puts constant data in program memory on AVR, where
 * adpcm8-embed's arrays of codes go: read them with pgm_read_byte or
 * memcpy_P, not through a plain pointer. Elsewhere it is empty. */
#ifdef __AVR__
#include <avr/pgmspace.h>
#define ADPCM8_PROGMEM PROGMEM
#else
#define ADPCM8_PROGMEM
#endif

#ifdef __cplusplus
extern "C" {
#endif

struct adpcm8_decoder {
    uint8_t predicted;  /* the last sample played, 0 to 255 */
    uint8_t step_index; /* 0 to 9 */
};

/* Sets the start state: predicted value 128, step index 0. */
void adpcm8_decoder_init(struct adpcm8_decoder *d);

/* Decodes one 4-bit code (bits 3..0; the higher bits are ignored) and
 * returns the sample, 0 to 255, which is also the new d->predicted. */
uint8_t adpcm8_decode_code(struct adpcm8_decoder *d, uint8_t code);

/* Decodes code_bytes bytes of codes, high nibble first, into
 * 2 * code_bytes samples. Writes nothing else. */
void adpcm8_decode(struct adpcm8_decoder *d, const uint8_t *codes, size_t code_bytes,
                   uint8_t *samples);

#ifdef __cplusplus
}
#endif

#endif

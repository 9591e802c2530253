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
#include <avr/io.h>
#include <avr/pgmspace.h>
#define ADPCM8_PROGMEM PROGMEM
#else
#define ADPCM8_PROGMEM
#endif

/* Sounds as adpcm8-embed writes them: each one's codes, its byte count and
 * its name, in a table of struct adpcm8_sound.
 *
 * On AVR a sound's codes are kept in pieces of ADPCM8_PIECE_BYTES bytes at
 * most, each an array of its own, since avr-gcc takes no array past
 * 32,767 bytes. Where the flash is larger than 64 KB (ATmega1280, 2560)
 * the pieces go after the program, in the sections avr-gcc places last,
 * so that the data the program reads with 16-bit addresses stays in the
 * first 64 KB; they are read with 24-bit addresses (pgm_read_byte_far).
 * An entry holds a function that gives each piece's address, since only
 * code can take a 24-bit address. Elsewhere a sound is one array. Read
 * a sound's bytes with adpcm8_sound_code_byte on any target. */
/* Headers of adpcm8-embed 1.0 define the struct themselves unless this is
 * defined. */
#define ADPCM8_SOUND_DEFINED
#ifdef __AVR__
#define ADPCM8_PIECE_BYTES 16384u
#if FLASHEND > 0xFFFF
#define ADPCM8_FAR 1
typedef uint32_t adpcm8_address;
#define ADPCM8_ADDRESS_OF(codes) pgm_get_far_address(codes)
#define adpcm8_program_byte(address) pgm_read_byte_far(address)
#define ADPCM8_CODES_PROGMEM __attribute__((section(".fini7")))
#else
typedef uint16_t adpcm8_address;
#define ADPCM8_ADDRESS_OF(codes) ((adpcm8_address)(codes))
#define adpcm8_program_byte(address) pgm_read_byte((const uint8_t *)(address))
#define ADPCM8_CODES_PROGMEM PROGMEM
#endif
typedef uint32_t adpcm8_length;
/* Ends one piece's array and opens the next, within a sound's list of
 * codes; on other targets the list goes on in the same array. */
#define ADPCM8_PIECE(storage, name) \
    }; storage const uint8_t name[] ADPCM8_CODES_PROGMEM = {
#define ADPCM8_SOUND_CODES(codes) codes##_Pieces

struct adpcm8_sound {
    const char *name;
    adpcm8_address (*piece)(uint8_t k); /* the address of piece k */
    adpcm8_length size;                 /* the codes' byte count */
};
#else
#define ADPCM8_CODES_PROGMEM
typedef const uint8_t *adpcm8_address;
typedef size_t adpcm8_length;
#define ADPCM8_PIECE(storage, name)
#define ADPCM8_SOUND_CODES(codes) codes

struct adpcm8_sound {
    const char *name;
    const uint8_t *codes;
    size_t size;
};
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

/* A sound's name (a string in program memory on AVR), its byte count, and
 * byte i of its codes, for an entry of a table that adpcm8-embed wrote. */
#ifdef __AVR__
static inline const char *adpcm8_sound_name(const struct adpcm8_sound *s)
{
    return (const char *)pgm_read_word(&s->name);
}
static inline adpcm8_length adpcm8_sound_size(const struct adpcm8_sound *s)
{
    return (adpcm8_length)pgm_read_dword(&s->size);
}
/* The address of piece k of a sound's codes. */
static inline adpcm8_address adpcm8_sound_piece(const struct adpcm8_sound *s, uint8_t k)
{
    typedef adpcm8_address (*piece_function)(uint8_t);
    return ((piece_function)pgm_read_word(&s->piece))(k);
}
static inline uint8_t adpcm8_sound_code_byte(const struct adpcm8_sound *s, adpcm8_length i)
{
    return adpcm8_program_byte(adpcm8_sound_piece(s, (uint8_t)(i / ADPCM8_PIECE_BYTES)) +
                               (uint16_t)(i % ADPCM8_PIECE_BYTES));
}
/* Byte i of a name, or of a sound's codes of one piece read through a
 * plain pointer. */
static inline uint8_t adpcm8_sound_byte(const void *bytes, size_t i)
{
    return pgm_read_byte((const uint8_t *)bytes + i);
}
#else
static inline const char *adpcm8_sound_name(const struct adpcm8_sound *s) { return s->name; }
static inline const uint8_t *adpcm8_sound_codes(const struct adpcm8_sound *s) { return s->codes; }
static inline size_t adpcm8_sound_size(const struct adpcm8_sound *s) { return s->size; }
static inline uint8_t adpcm8_sound_code_byte(const struct adpcm8_sound *s, size_t i) { return s->codes[i]; }
static inline uint8_t adpcm8_sound_byte(const void *bytes, size_t i) { return ((const uint8_t *)bytes)[i]; }
#endif

#ifdef __cplusplus
}
#endif

#endif

/* SPDX-License-Identifier: MIT-0 */
/* adpcm8 device decoder; see adpcm8_device.h.
 *
 * Two builds of the same arithmetic. The default computes each delta from
 * a ten-entry step table, in the fewest bytes. ADPCM8_DEVICE_FAST looks the
 * delta and the step index change up in one 80-byte table instead, one row
 * of eight magnitudes per step index: fewer cycles a sample for more flash.
 */
#include "adpcm8_device.h"

/* On AVR the table stays in program memory and costs no SRAM. Both tables
 * are under 256 bytes: a byte-wide offset spares a 16-bit add. */
#ifdef __AVR__
#include <avr/pgmspace.h>
#define table_byte(table, i) pgm_read_byte(&(table)[(uint8_t)(i)])
#else
#define PROGMEM
#define table_byte(table, i) ((table)[i])
#endif

#if defined(__AVR__) && defined(ADPCM8_FAR)
/* The sounds sit in .fini7, after the program, on the way exit() takes
 * from _exit (.fini9) to its last loop (.fini0): step over them, on to the
 * C++ destructors of .fini6, this file's part of which comes before the C
 * library's. */
__asm__(".pushsection .fini8,\"ax\",@progbits\n"
        "\tjmp adpcm8_after_sounds\n"
        ".popsection\n"
        ".pushsection .fini6,\"ax\",@progbits\n"
        "\t.balign 2\n"
        "adpcm8_after_sounds:\n"
        ".popsection\n");
#endif

#ifdef __GNUC__
#define ADPCM8_INLINE static inline __attribute__((always_inline))
#else
#define ADPCM8_INLINE static inline
#endif

enum { max_step_index = 9, max_sample = 255 };

/* Working values are uint_fast8_t: a byte on AVR, a whole register on Cortex-M,
 * where byte arithmetic would cost an extension after every step. */
typedef uint_fast8_t fast_byte;

/* Moves the predicted value by delta, down when the code's sign bit (bit 7
 * of nibble) is set and up otherwise, clamped to 0..255. */
ADPCM8_INLINE fast_byte moved(fast_byte predicted, fast_byte delta, fast_byte nibble)
{
    if (nibble & 0x80) return predicted < delta ? 0 : predicted - delta;
#if UINT_FAST8_MAX == UINT8_MAX
    /* A carry out of the byte means above 255. */
    predicted = (fast_byte)(predicted + delta);
    return predicted < delta ? (fast_byte)max_sample : predicted;
#else
    predicted += delta;
    return predicted > max_sample ? (fast_byte)max_sample : predicted;
#endif
}

#ifndef ADPCM8_DEVICE_FAST

/* The first ten entries of the IMA ADPCM step-size table. */
static const uint8_t stepsizeTable[] PROGMEM = {7, 8, 9, 10, 11, 12, 13, 14, 16, 17};
/* Fails to compile unless the table has max_step_index + 1 entries. */
typedef char step_table_size[sizeof stepsizeTable == max_step_index + 1 ? 1 : -1];

/* The decoder's place in its table: the step index itself. */
#define place_of(step_index) (step_index)
#define step_index_of(place) (place)

/* Applies the code in bits 7..4 of nibble to the predicted value and the
 * step index, and returns the new predicted value. */
ADPCM8_INLINE fast_byte apply_code(fast_byte *predicted, fast_byte *place, fast_byte nibble)
{
    fast_byte index = *place;
    fast_byte step = table_byte(stepsizeTable, index);

    /* delta approximates (magnitude + 0.5) * step / 4; at most 31. Bit 6,
     * worth the whole step, also sets the index's way: magnitudes 0 to 3
     * take it down by 1, 4 to 6 up by 1, 7 up by 2, within 0..9. */
    fast_byte delta = step >> 3;
    if (nibble & 0x40) {
        delta += step;
        if (index < max_step_index) ++index;
        if ((nibble & 0x30) == 0x30 && index < max_step_index) ++index;
    } else if (index) {
        --index;
    }
    step >>= 1;
    if (nibble & 0x20) delta += step;
    step >>= 1;
    if (nibble & 0x10) delta += step;

    *place = index;
    return *predicted = moved(*predicted, delta, nibble);
}

#else

/* Row i, column m: for step q = the step table's entry i and magnitude m,
 * the delta in bits 4..0 and, in bits 6..5, 1 + the change of the step
 * index after its clamp to 0..9. */
#define DELTA(q, m) \
    (((q) >> 3) + ((m) & 4 ? (q) : 0) + ((m) & 2 ? (q) >> 1 : 0) + ((m) & 1 ? (q) >> 2 : 0))
#define CHANGE(m) ((m) < 4 ? -1 : (m) < 7 ? 1 : 2)
#define NEXT(i, m) \
    ((i) + CHANGE(m) < 0 ? 0 : (i) + CHANGE(m) > max_step_index ? max_step_index : (i) + CHANGE(m))
#define ENTRY(i, q, m) (DELTA(q, m) | (NEXT(i, m) - (i) + 1) << 5)
#define ROW(i, q) \
    ENTRY(i, q, 0), ENTRY(i, q, 1), ENTRY(i, q, 2), ENTRY(i, q, 3), \
    ENTRY(i, q, 4), ENTRY(i, q, 5), ENTRY(i, q, 6), ENTRY(i, q, 7)

static const uint8_t codeTable[] PROGMEM = {
    ROW(0, 7), ROW(1, 8), ROW(2, 9), ROW(3, 10), ROW(4, 11),
    ROW(5, 12), ROW(6, 13), ROW(7, 14), ROW(8, 16), ROW(9, 17),
};
/* Fails to compile unless the table has a row for every step index. */
typedef char code_table_size[sizeof codeTable == 8 * (max_step_index + 1) ? 1 : -1];

/* The decoder's place in its table: the offset of its row. */
#define place_of(step_index) ((fast_byte)((step_index) << 3))
#define step_index_of(place) ((uint8_t)((place) >> 3))

/* Applies the code in bits 7..4 of nibble to the predicted value and the
 * row, and returns the new predicted value. */
ADPCM8_INLINE fast_byte apply_code(fast_byte *predicted, fast_byte *place, fast_byte nibble)
{
    const fast_byte entry = table_byte(codeTable, *place + ((nibble >> 4) & 7));
    /* (1 + change) * 8 - 8 moves the row by change rows. */
    *place += ((entry >> 2) & 0x18) - 8;
    return *predicted = moved(*predicted, entry & 0x1F, nibble);
}

#endif

/* Brings the code in bits 3..0 of nibbles up to bits 7..4, where
 * apply_code reads it; it reads no other bits. In a byte, swapping the two
 * halves does that in one instruction. */
ADPCM8_INLINE fast_byte second_code_up(fast_byte nibbles)
{
#if UINT_FAST8_MAX == UINT8_MAX
    return (fast_byte)(nibbles << 4 | nibbles >> 4);
#else
    return nibbles << 4;
#endif
}

void adpcm8_decoder_init(struct adpcm8_decoder *d)
{
    d->predicted = 128;
    d->step_index = 0;
}

uint8_t adpcm8_decode_code(struct adpcm8_decoder *d, uint8_t code)
{
    fast_byte predicted = d->predicted;
    fast_byte place = place_of(d->step_index);
    predicted = apply_code(&predicted, &place, (fast_byte)(code << 4));
    d->predicted = (uint8_t)predicted;
    d->step_index = (uint8_t)step_index_of(place);
    return (uint8_t)predicted;
}

void adpcm8_decode(struct adpcm8_decoder *d, const uint8_t *codes, size_t code_bytes,
                   uint8_t *samples)
{
    /* The state stays in registers for the whole buffer. */
    fast_byte predicted = d->predicted;
    fast_byte place = place_of(d->step_index);
    /* With no codes, codes may be a null pointer, which takes no offset. */
    const uint8_t *const end = code_bytes ? codes + code_bytes : codes;
    fast_byte nibbles = 0;
    fast_byte high = 0; /* set for the first code of each byte */
    /* One loop body serves both codes of a byte, in the fewest bytes; the
     * end is checked once a byte. */
    for (;;) {
        high ^= 1;
        if (!high) {
            nibbles = second_code_up(nibbles);
        } else if (codes != end) {
            nibbles = *codes++;
        } else {
            break;
        }
        *samples++ = (uint8_t)apply_code(&predicted, &place, nibbles);
    }
    d->predicted = (uint8_t)predicted;
    d->step_index = (uint8_t)step_index_of(place);
}

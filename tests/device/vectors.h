// SPDX-License-Identifier: MIT
/* The inputs that the emulated firmware decodes, made the same way on the
 * device and on the host. The host decodes them with the reference decoder
 * to get the samples that the device must write. Plain C, for both sides.
 *
 * What the firmware writes, in order:
 *  1. for every predicted value, step index and code (256 x 10 x 16):
 *     adpcm8_decode_code's sample and step index, then adpcm8_decode's two
 *     samples and step index for a byte holding the code twice;
 *  2. the samples of vector_stream_bytes random code bytes, then of as many
 *     bytes in runs of small codes, each from the start state and decoded
 *     in chunks of random size through both calls;
 *  3. the samples of the generated sound's codes, in timed chunks of
 *     vector_chunk_bytes;
 *  4. the samples of one timed chunk of random codes through adpcm8_decode,
 *     and of the same codes again through adpcm8_decode_code.
 */
#ifndef ADPCM8_VECTORS_H
#define ADPCM8_VECTORS_H

#include <stddef.h>
#include <stdint.h>

enum {
    vector_stream_bytes = 8192,
    vector_chunk_bytes = 256,
    vector_max_piece = 64, /* largest random chunk of a stream */
};

/* Seeds of the streams. */
#define vector_random_seed 0x2545F491u
#define vector_small_seed 0x9E3779B9u
#define vector_chunk_seed 0x1B873593u

/* xorshift32: the same numbers on every target. */
static inline uint32_t vector_random(uint32_t *seed)
{
    uint32_t x = *seed;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return *seed = x;
}

/* A stream of code bytes. Uniform random bytes push the step index to its
 * top and keep it near there; with small set, the bytes come in runs of 1
 * to 64 that are either random or hold only small codes (magnitude 0 to 3),
 * so that the step index goes all the way up and down. */
struct vector_source {
    uint32_t seed;
    uint8_t small;
    uint8_t run;
    uint8_t mask;
};

static inline struct vector_source vector_start(uint32_t seed, uint8_t small)
{
    struct vector_source source = {seed, small, 0, 0xFF};
    return source;
}

static inline uint8_t vector_code_byte(struct vector_source *source)
{
    if (source->small && source->run == 0) {
        const uint32_t r = vector_random(&source->seed);
        source->run = (uint8_t)(1 + (r & 63));
        source->mask = (r & 0x100) ? 0xBB : 0xFF;
    }
    if (source->run) --source->run;
    return (uint8_t)(vector_random(&source->seed) & source->mask);
}

#endif

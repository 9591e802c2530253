// SPDX-License-Identifier: MIT
/* Test firmware: decodes the inputs of vectors.h with the device decoder
 * and writes every sample out, for the host to compare byte for byte.
 * It times the chunks of the sound and measures the decoder's stack.
 *
 * AVR (under avr_run): samples go to GPIOR0, timing marks to GPIOR1 (the
 * chunk's number before and after each timed call) and the stack figure to
 * GPIOR2. Cortex-M (under qemu): samples go through semihosting to the file
 * named on the command line, the stack figure to the console. */
#include "adpcm8_device.h"
#include "sound_codes.h"
#include "vectors.h"

#ifdef __AVR__
#include <string.h>
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>

static void emit(uint8_t sample) { GPIOR0 = sample; }
static void mark(uint8_t chunk) { GPIOR1 = chunk; }
static void report_stack(uint8_t bytes) { GPIOR2 = bytes; }
static void copy_sound(uint8_t *to, size_t from, size_t n) { memcpy_P(to, soundCodes + from, n); }
/* SP addresses the next free byte; a push stores there, then moves down.
 * Inlined, so that it reads the caller's stack pointer. */
static inline __attribute__((always_inline)) uint8_t *stack_pointer(void)
{
    return (uint8_t *)SP + 1;
}
static void finish(void)
{
    cli();
    sleep_enable();
    sleep_cpu();
}
#else
#include "semihosting.h"

static void emit(uint8_t sample) { semihosting_put(sample); }
static void mark(uint8_t chunk) { (void)chunk; }
static void report_stack(uint8_t bytes) { semihosting_report("stack", bytes); }
static void copy_sound(uint8_t *to, size_t from, size_t n)
{
    for (size_t i = 0; i < n; ++i) to[i] = soundCodes[from + i];
}
static inline __attribute__((always_inline)) uint8_t *stack_pointer(void)
{
    uint8_t *sp;
    __asm__ volatile("mov %0, sp" : "=r"(sp));
    return sp;
}
static void finish(void) { semihosting_finish(); }
#endif

/* The codes of a call and their samples. A chip of 512 bytes of RAM
 * (ATtiny85) holds a part of vector_chunk_bytes only, FIRMWARE_CHUNK_BYTES:
 * it takes the timed chunks a part at a time, and times each part. */
#ifndef FIRMWARE_CHUNK_BYTES
#define FIRMWARE_CHUNK_BYTES vector_chunk_bytes
#endif
enum { chunk_bytes = FIRMWARE_CHUNK_BYTES };
typedef char chunk_bytes_divide_the_chunk[vector_chunk_bytes % chunk_bytes == 0 ? 1 : -1];

static uint8_t codes[chunk_bytes];
static uint8_t samples[2 * chunk_bytes];

static void emit_samples(size_t n)
{
    for (size_t i = 0; i < n; ++i) emit(samples[i]);
}

static void every_triple(void)
{
    for (uint16_t predicted = 0; predicted < 256; ++predicted) {
        for (uint8_t step_index = 0; step_index < 10; ++step_index) {
            for (uint8_t code = 0; code < 16; ++code) {
                struct adpcm8_decoder d = {(uint8_t)predicted, step_index};
                emit(adpcm8_decode_code(&d, code));
                emit(d.step_index);

                struct adpcm8_decoder e = {(uint8_t)predicted, step_index};
                codes[0] = (uint8_t)(code << 4 | code);
                adpcm8_decode(&e, codes, 1, samples);
                emit_samples(2);
                emit(e.step_index);
            }
        }
    }
}

/* A stream from the start state, in random pieces of 0 to vector_max_piece
 * bytes, each through one of the two calls. */
static void stream(struct vector_source source)
{
    uint32_t chunk_seed = vector_chunk_seed;
    struct adpcm8_decoder d;
    adpcm8_decoder_init(&d);
    size_t left = vector_stream_bytes;
    while (left) {
        const uint32_t r = vector_random(&chunk_seed);
        size_t piece = r % (vector_max_piece + 1);
        if (piece > left) piece = left;
        for (size_t i = 0; i < piece; ++i) codes[i] = vector_code_byte(&source);
        if (r & 0x10000) {
            adpcm8_decode(&d, codes, piece, samples);
        } else {
            for (size_t i = 0; i < piece; ++i) {
                samples[2 * i] = adpcm8_decode_code(&d, codes[i] >> 4);
                samples[2 * i + 1] = adpcm8_decode_code(&d, codes[i] & 0x0F);
            }
        }
        emit_samples(2 * piece);
        left -= piece;
    }
}

static void sound(void)
{
    struct adpcm8_decoder d;
    adpcm8_decoder_init(&d);
    uint8_t chunk = 1;
    for (size_t from = 0; from < sizeof soundCodes; from += chunk_bytes) {
        size_t n = sizeof soundCodes - from;
        if (n > chunk_bytes) n = chunk_bytes;
        copy_sound(codes, from, n);
        /* Only full chunks are timed. */
        const uint8_t timed = n == chunk_bytes;
        if (timed) mark(chunk);
        adpcm8_decode(&d, codes, n, samples);
        if (timed) mark(chunk++);
        emit_samples(2 * n);
    }
}

/* Marks 0x80 and 0x81 time the random chunk through the two calls, a part
 * of chunk_bytes at a time; each pass makes the same codes afresh. */
static void random_chunk(void)
{
    struct vector_source source = vector_start(vector_random_seed, 0);
    struct adpcm8_decoder d;
    adpcm8_decoder_init(&d);
    for (size_t from = 0; from < vector_chunk_bytes; from += chunk_bytes) {
        for (size_t i = 0; i < chunk_bytes; ++i) codes[i] = vector_code_byte(&source);
        mark(0x80);
        adpcm8_decode(&d, codes, chunk_bytes, samples);
        mark(0x80);
        emit_samples(2 * chunk_bytes);
    }

    source = vector_start(vector_random_seed, 0);
    adpcm8_decoder_init(&d);
    for (size_t from = 0; from < vector_chunk_bytes; from += chunk_bytes) {
        for (size_t i = 0; i < chunk_bytes; ++i) codes[i] = vector_code_byte(&source);
        mark(0x81);
        for (size_t i = 0; i < chunk_bytes; ++i) {
            samples[2 * i] = adpcm8_decode_code(&d, codes[i] >> 4);
            samples[2 * i + 1] = adpcm8_decode_code(&d, codes[i] & 0x0F);
        }
        mark(0x81);
        emit_samples(2 * chunk_bytes);
    }
}

/* The deepest stack that either call uses, below this function's frame:
 * the free stack is painted, both calls run, and the paint left untouched
 * shows how deep they went. */
enum { paint = 0xA5, painted_bytes = 128 };

static __attribute__((noinline)) uint8_t decoder_stack(void)
{
    volatile uint8_t *const top = stack_pointer();
    for (uint8_t i = 1; i <= painted_bytes; ++i) top[-i] = paint;

    struct adpcm8_decoder d;
    adpcm8_decoder_init(&d);
    adpcm8_decode(&d, codes, chunk_bytes, samples);
    (void)adpcm8_decode_code(&d, codes[0]);

    uint8_t used = painted_bytes;
    while (used && top[-used] == paint) --used;
    return used;
}

int main(void)
{
    every_triple();
    stream(vector_start(vector_random_seed, 0));
    stream(vector_start(vector_small_seed, 1));
    sound();
    random_chunk();
    report_stack(decoder_stack());
    finish();
    return 0;
}

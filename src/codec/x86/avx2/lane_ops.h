// SPDX-License-Identifier: MIT
// The lane step in AVX2, 32 lanes a register, for the files that build it:
// avx2/lanes.cpp for AVX2 alone, avx512/lanes.cpp for processors that
// also have AVX-512VL and BW. Each adds the kernel's name.
#pragma once

#include "codec/lane_byte_tables.h"
#include "codec/lane_step.h"

#include <immintrin.h>

namespace {

// Provides the lane step's operations on 32 byte lanes at once, and moves tiles between per-lane
// buffers and rows that hold one sample of each lane. A struct derived from it adds a name and is
// passed to lanes_of. load_tile and store_tile are inverses that share transpose_halves, while the
// step's table lookups read byteTables. The unnamed namespace gives each including file its own
// copy, so functions built with AVX-512 are never merged with those built for AVX2 alone.
struct avx2_ops {
    using vec = __m256i;
    static constexpr int width = 32;

    static vec load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(std::uint8_t* p, vec v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static vec splat(int value) { return _mm256_set1_epi8(static_cast<char>(value)); }
    // The aligned load needs bytes on a 16-byte boundary. Both halves get the same table, as the
    // byte shuffle cannot reach across them.
    static vec table(const void* bytes)
    {
        return _mm256_broadcastsi128_si256(_mm_load_si128(static_cast<const __m128i*>(bytes)));
    }

    static vec adds(vec a, vec b) { return _mm256_adds_epu8(a, b); }
    static vec subs(vec a, vec b) { return _mm256_subs_epu8(a, b); }
    static vec add(vec a, vec b) { return _mm256_add_epi8(a, b); }
    static vec sub(vec a, vec b) { return _mm256_sub_epi8(a, b); }
    static vec min(vec a, vec b) { return _mm256_min_epu8(a, b); }
    static vec or_(vec a, vec b) { return _mm256_or_si256(a, b); }
    static vec andnot(vec mask, vec b) { return _mm256_andnot_si256(mask, b); }
    // Compares as signed, so a lane of 128 or more would count as negative.
    static vec greater(vec a, vec b) { return _mm256_cmpgt_epi8(a, b); }
    static vec is_zero(vec a) { return _mm256_cmpeq_epi8(a, _mm256_setzero_si256()); }
    static vec select(vec mask, vec if_set, vec if_clear) { return _mm256_blendv_epi8(if_clear, if_set, mask); }
    static vec shift_up_4(vec a) { return _mm256_slli_epi16(a, 4); }

    static void step_sizes(vec step_index, vec& step, vec& half, vec& quarter, vec& eighth)
    {
        step = _mm256_shuffle_epi8(table(byteTables.step), step_index);
        half = _mm256_shuffle_epi8(table(byteTables.half), step_index);
        quarter = _mm256_shuffle_epi8(table(byteTables.quarter), step_index);
        eighth = _mm256_shuffle_epi8(table(byteTables.eighth), step_index);
    }
    static vec next_step_index(vec step_index, vec magnitude)
    {
        // A negative change wraps in the byte add, and the signed maximum turns the result back to
        // 0 before the unsigned minimum could mistake it for a large index.
        const vec next = add(step_index, _mm256_shuffle_epi8(table(byteTables.index_change), magnitude));
        return min(_mm256_max_epi8(next, _mm256_setzero_si256()), splat(max_step_index));
    }

    // Tiles move 32 lanes at a time: two 16 x 16 transposes side by side,
    // one in each 128-bit half of the registers.
    static constexpr int block_lanes = 32;

    // Each round interleaves register i with register i + 8. Taking a byte's place as register *
    // 16 + column, that rotates the eight-bit number left by one, so four rounds swap register and
    // column: byte 0 of register 1 goes 0x10, 0x20, 0x40, 0x80, 0x01, ending as byte 1 of register
    // 0. The unpacks stay within 128-bit halves, so the two transposes never mix.
    static void transpose_halves(__m256i block[16])
    {
        for (int round = 0; round < 4; ++round) {
            // A round needs all sixteen old registers, so its results are gathered apart before
            // they replace block.
            __m256i next[16];
            for (int i = 0; i < 8; ++i) {
                next[2 * i] = _mm256_unpacklo_epi8(block[i], block[i + 8]);
                next[2 * i + 1] = _mm256_unpackhi_epi8(block[i], block[i + 8]);
            }
            for (int r = 0; r < 16; ++r) block[r] = next[r];
        }
    }
    // Reads 16 samples from each of 32 lanes, lane r in the low half and lane r + 16 in the high
    // one. Afterwards byte k of tile row r is lanes[k][offset + r]; rows lie lane_count bytes
    // apart, leaving room for the other blocks of lanes.
    static void load_tile(std::uint8_t* tile, const std::uint8_t* const* lanes, std::int64_t offset)
    {
        __m256i block[16];
        for (int r = 0; r < 16; ++r)
            block[r] = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes[r] + offset))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes[r + 16] + offset)), 1);
        transpose_halves(block);
        for (int r = 0; r < 16; ++r) store(tile + r * lane_count, block[r]);
    }
    static void store_tile(std::uint8_t* const* lanes, std::int64_t offset, const std::uint8_t* tile)
    {
        __m256i block[16];
        for (int r = 0; r < 16; ++r) block[r] = load(tile + r * lane_count);
        // The transpose is its own inverse, so the same call turns rows back into 16 consecutive
        // bytes for each lane.
        transpose_halves(block);
        for (int r = 0; r < 16; ++r) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes[r] + offset), _mm256_castsi256_si128(block[r]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes[r + 16] + offset), _mm256_extracti128_si256(block[r], 1));
        }
    }
};

} // namespace

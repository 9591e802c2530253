// SPDX-License-Identifier: MIT
// Transposes a 16 x 16 block of bytes with SSE2: byte c of rows[r] becomes
// byte r of columns[c]. Four rounds of interleaving row i with row i + 8
// each rotate the bits of the (row, column) index by one.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace {

[[gnu::always_inline]] inline void transpose_16x16_sse2(std::uint8_t* const* columns, const std::uint8_t* const* rows)
{
    __m128i block[16];
    for (int r = 0; r < 16; ++r) block[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r]));
    for (int round = 0; round < 4; ++round) {
        __m128i next[16];
        for (int i = 0; i < 8; ++i) {
            next[2 * i] = _mm_unpacklo_epi8(block[i], block[i + 8]);
            next[2 * i + 1] = _mm_unpackhi_epi8(block[i], block[i + 8]);
        }
        for (int r = 0; r < 16; ++r) block[r] = next[r];
    }
    for (int c = 0; c < 16; ++c) _mm_storeu_si128(reinterpret_cast<__m128i*>(columns[c]), block[c]);
}

} // namespace

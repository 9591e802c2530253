// The lane step in AVX2: 32 lanes a register. This file alone is built with
// AVX2 enabled; encode_lanes picks it only on processors that have it.
#include "codec/lane_step.h"
#include "codec/transpose_sse2.h"

#include <immintrin.h>

namespace {

// Per step index: the step, its half, quarter and eighth; per magnitude:
// the step-index change. Looked up sixteen bytes at a time by vpshufb.
struct byte_tables {
    // Sixteen entries each, because vpshufb picks by the low four bits of an index byte; a byte
    // with its top bit set yields 0 instead.
    std::uint8_t step[16], half[16], quarter[16], eighth[16];
    std::int8_t index_change[16];
};

constexpr byte_tables make_byte_tables()
{
    // Zeroes the entries past max_step_index and the changes for magnitudes 8 to 15, which the
    // loops below leave alone.
    byte_tables tables{};
    for (int i = 0; i <= max_step_index; ++i) {
        tables.step[i] = static_cast<std::uint8_t>(stepsizeTable[i]);
        tables.half[i] = static_cast<std::uint8_t>(stepsizeTable[i] >> 1);
        tables.quarter[i] = static_cast<std::uint8_t>(stepsizeTable[i] >> 2);
        tables.eighth[i] = static_cast<std::uint8_t>(stepsizeTable[i] >> 3);
    }
    for (int magnitude = 0; magnitude < 8; ++magnitude)
        tables.index_change[magnitude] = static_cast<std::int8_t>(indexTable[magnitude]);
    return tables;
}

// table() loads with an aligned move, so each array must start on a 16-byte boundary; as each is
// 16 bytes long, aligning the struct aligns them all.
alignas(16) constexpr byte_tables byteTables = make_byte_tables();

struct avx2 {
    using vec = __m256i;
    static constexpr int width = 32;
    static constexpr const char* name = "avx2";

    static vec load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(std::uint8_t* p, vec v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static vec splat(int value) { return _mm256_set1_epi8(static_cast<char>(value)); }
    // vpshufb looks up within each 128-bit half separately, so both halves need a copy of the
    // sixteen bytes.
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
    static vec greater(vec a, vec b) { return _mm256_cmpgt_epi8(a, b); }
    static vec is_zero(vec a) { return _mm256_cmpeq_epi8(a, _mm256_setzero_si256()); }
    // The intrinsic takes the clear case first and decides by the top bit of each mask byte.
    static vec select(vec mask, vec if_set, vec if_clear) { return _mm256_blendv_epi8(if_clear, if_set, mask); }
    // Shifts 16-bit words: 0x05 becomes 0x50, but a lane of 16 or more would spill into the lane
    // above it.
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
        // The signed maximum must come before the unsigned minimum: index 0 with a change of -1
        // gives 0xFF, which the maximum reads as -1 and lifts to 0, while the minimum alone would
        // make it max_step_index.
        const vec next = add(step_index, _mm256_shuffle_epi8(table(byteTables.index_change), magnitude));
        return min(_mm256_max_epi8(next, _mm256_setzero_si256()), splat(max_step_index));
    }
    static void transpose_16x16(std::uint8_t* const* columns, const std::uint8_t* const* rows)
    {
        transpose_16x16_sse2(columns, rows);
    }
};

} // namespace

// Without extern, a const at namespace scope would be local to this file and could not be linked
// to from others.
extern const lane_kernels avx2LaneKernels = lanes_of<avx2>::kernels;

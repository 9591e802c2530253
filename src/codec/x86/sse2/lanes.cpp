// SPDX-License-Identifier: MIT
// The lane step in SSE2, which every x86-64 processor has: 16 lanes a
// register. SSE2 has no byte shuffle, so the step sizes and the step-index
// change are computed (lane_step_size, lane_index_change).
#include "codec/lane_step.h"
#include "codec/x86/sse2/transpose.h"

#include <emmintrin.h>

namespace {

// Maps the lane step's operations onto 16 byte lanes of an SSE2 register and passes them to
// lanes_of for the exported kernels. Step sizes and index changes come from comparisons whose 0xFF
// results serve both as masks and as -1. Where SSE2 offers only 16-bit shifts, the code masks the
// result or relies on small lane values.
struct sse2 : tiles_by_16<sse2> {
    using vec = __m128i;
    static constexpr int width = 16;
    static constexpr const char* name = "sse2";

    static vec load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(std::uint8_t* p, vec v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static vec splat(int value) { return _mm_set1_epi8(static_cast<char>(value)); }

    static vec adds(vec a, vec b) { return _mm_adds_epu8(a, b); }
    static vec subs(vec a, vec b) { return _mm_subs_epu8(a, b); }
    static vec add(vec a, vec b) { return _mm_add_epi8(a, b); }
    static vec sub(vec a, vec b) { return _mm_sub_epi8(a, b); }
    static vec min(vec a, vec b) { return _mm_min_epu8(a, b); }
    static vec or_(vec a, vec b) { return _mm_or_si128(a, b); }
    static vec and_(vec a, vec b) { return _mm_and_si128(a, b); }
    static vec andnot(vec mask, vec b) { return _mm_andnot_si128(mask, b); }
    static vec greater(vec a, vec b) { return _mm_cmpgt_epi8(a, b); }
    static vec is_zero(vec a) { return _mm_cmpeq_epi8(a, _mm_setzero_si128()); }
    // Merges bit by bit, so each mask byte must be 0xFF or 0; a partial mask would blend the two
    // values.
    static vec select(vec mask, vec if_set, vec if_clear) { return or_(and_(mask, if_set), andnot(mask, if_clear)); }
    // Lanes must be below 16, or their high bits move into the neighbouring lane.
    static vec shift_up_4(vec a) { return _mm_slli_epi16(a, 4); }

    // No byte shifts either: shift 16-bit words and clear what crossed over.
    static void step_sizes(vec step_index, vec& step, vec& half, vec& quarter, vec& eighth)
    {
        // Subtracting the mask adds 1 where the index is above 7: index 7 gives 14, index 8 gives
        // 15 + 1 = 16.
        step = sub(add(step_index, splat(7)), greater(step_index, splat(7)));
        // With steps 14 and 13 in one word, 0x0D0E shifts to 0x0687; the mask clears the stray top
        // bit of 0x87 and leaves 7.
        half = and_(_mm_srli_epi16(step, 1), splat(0x7F));
        quarter = and_(_mm_srli_epi16(step, 2), splat(0x3F));
        eighth = and_(_mm_srli_epi16(step, 3), splat(0x1F));
    }
    static vec next_step_index(vec step_index, vec magnitude)
    {
        // rise and extra hold the change plus 1, so they are never negative: 0 for magnitudes up
        // to 3, 2 for 4 to 6, and 3 for 7.
        const vec rise = and_(greater(magnitude, splat(3)), splat(2));
        const vec extra = and_(_mm_cmpeq_epi8(magnitude, splat(7)), splat(1));
        // Taking the 1 off last, with saturation, is the clamp at 0: index 0 with magnitude 2
        // stays 0, and index 5 with magnitude 7 becomes 5 + 3 - 1 = 7.
        const vec next = subs(add(step_index, add(rise, extra)), splat(1));
        return min(next, splat(max_step_index));
    }
    static void transpose_16x16(std::uint8_t* const* columns, const std::uint8_t* const* rows)
    {
        transpose_16x16_sse2(columns, rows);
    }
};

} // namespace

extern const lane_kernels sse2LaneKernels = lanes_of<sse2>::kernels;

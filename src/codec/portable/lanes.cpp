// SPDX-License-Identifier: MIT
// The lane step in plain C++, for processors without the SIMD paths and for
// builds with them disabled.
#include "codec/lane_step.h"

namespace {

struct portable : tiles_by_16<portable> {
    struct vec {
        std::uint8_t lane[lane_count];
    };
    // One vector is all the lanes, so that each operation is one simple
    // loop the compiler may vectorize for whatever processor it targets.
    static constexpr int width = lane_count;
    static constexpr const char* name = "portable";

    using byte = std::uint8_t;

    // Each operation is one loop over bytes, in forms compilers turn into
    // vector instructions (the saturating ones through min).
    template <class F>
    static vec each(vec a, vec b, F f)
    {
        vec result;
        for (int k = 0; k < width; ++k) result.lane[k] = f(a.lane[k], b.lane[k]);
        return result;
    }
    static constexpr byte mask(bool condition) { return condition ? 0xFF : 0; }
    static constexpr byte smaller(byte x, byte y) { return x < y ? x : y; }

    static vec load(const std::uint8_t* p)
    {
        vec v;
        std::memcpy(v.lane, p, sizeof v.lane);
        return v;
    }
    static void store(std::uint8_t* p, vec v) { std::memcpy(p, v.lane, sizeof v.lane); }
    static vec splat(int value)
    {
        vec v;
        std::memset(v.lane, value, sizeof v.lane);
        return v;
    }

    static vec adds(vec a, vec b)
    {
        return each(a, b, [](byte x, byte y) { return static_cast<byte>(smaller(x, static_cast<byte>(~y)) + y); });
    }
    static vec subs(vec a, vec b)
    {
        return each(a, b, [](byte x, byte y) { return static_cast<byte>(x - smaller(x, y)); });
    }
    static vec add(vec a, vec b) { return each(a, b, [](byte x, byte y) { return static_cast<byte>(x + y); }); }
    static vec sub(vec a, vec b) { return each(a, b, [](byte x, byte y) { return static_cast<byte>(x - y); }); }
    static vec min(vec a, vec b) { return each(a, b, smaller); }
    static vec or_(vec a, vec b) { return each(a, b, [](byte x, byte y) { return static_cast<byte>(x | y); }); }
    static vec and_(vec a, vec b) { return each(a, b, [](byte x, byte y) { return static_cast<byte>(x & y); }); }
    static vec andnot(vec m, vec b) { return each(m, b, [](byte x, byte y) { return static_cast<byte>(~x & y); }); }
    // Signed comparison, as the SIMD paths do; the lane values stay below 128.
    static vec greater(vec a, vec b)
    {
        return each(a, b, [](byte x, byte y) { return mask(static_cast<std::int8_t>(x) > static_cast<std::int8_t>(y)); });
    }
    static vec is_zero(vec a) { return each(a, a, [](byte x, byte) { return mask(x == 0); }); }
    static vec select(vec m, vec if_set, vec if_clear) { return or_(and_(m, if_set), andnot(m, if_clear)); }
    static vec shift_up_4(vec a) { return each(a, a, [](byte x, byte) { return static_cast<byte>(x << 4); }); }

    static void step_sizes(vec step_index, vec& step, vec& half, vec& quarter, vec& eighth)
    {
        step = each(step_index, step_index, [](byte index, byte) { return static_cast<byte>(lane_step_size(index)); });
        half = each(step, step, [](byte x, byte) { return static_cast<byte>(x >> 1); });
        quarter = each(step, step, [](byte x, byte) { return static_cast<byte>(x >> 2); });
        eighth = each(step, step, [](byte x, byte) { return static_cast<byte>(x >> 3); });
    }
    static vec next_step_index(vec step_index, vec magnitude)
    {
        // The change biased by 1 keeps every value unsigned; the clamp at 0
        // is a saturating subtract.
        const vec raised = each(step_index, magnitude, [](byte index, byte m) {
            return static_cast<byte>(index + lane_index_change(m) + 1);
        });
        return min(subs(raised, splat(1)), splat(max_step_index));
    }
    static void transpose_16x16(std::uint8_t* const* columns, const std::uint8_t* const* rows)
    {
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c) columns[c][r] = rows[r][c];
    }
};

} // namespace

extern const lane_kernels portableLaneKernels = lanes_of<portable>::kernels;

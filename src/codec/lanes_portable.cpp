// The lane step in plain C++, for processors without the SIMD paths and for
// builds with them disabled.
#include "codec/lane_step.h"

namespace {

// Carries out the lane step's vector operations as plain loops over an array of lane_count bytes,
// and hands them to lanes_of, which supplies the exported kernels. Two-operand arithmetic goes
// through each, which computes in int and narrows the result to a byte. Comparisons yield 0xFF or
// 0 per lane, the form that select and andnot take as a mask. The functions keep nothing between
// calls: all state travels in the vec values.
struct portable : tiles_by_16<portable> {
    struct vec {
        std::uint8_t lane[lane_count];
    };
    // One vector is all the lanes, so that each operation is one simple
    // loop the compiler may vectorize for whatever processor it targets.
    static constexpr int width = lane_count;
    static constexpr const char* name = "portable";

    // f gets its bytes widened to int, so it can see a sum above 255 or a difference below 0; the
    // cast then keeps the low eight bits.
    template <class F>
    static vec each(vec a, vec b, F f)
    {
        vec result;
        for (int k = 0; k < width; ++k) result.lane[k] = static_cast<std::uint8_t>(f(a.lane[k], b.lane[k]));
        return result;
    }
    static constexpr int mask(bool condition) { return condition ? 0xFF : 0; }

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

    // Saturates where add wraps: 200 + 100 gives 255 here and 44 there.
    static vec adds(vec a, vec b) { return each(a, b, [](int x, int y) { return x + y > 255 ? 255 : x + y; }); }
    static vec subs(vec a, vec b) { return each(a, b, [](int x, int y) { return x > y ? x - y : 0; }); }
    static vec add(vec a, vec b) { return each(a, b, [](int x, int y) { return x + y; }); }
    static vec sub(vec a, vec b) { return each(a, b, [](int x, int y) { return x - y; }); }
    static vec min(vec a, vec b) { return each(a, b, [](int x, int y) { return x < y ? x : y; }); }
    static vec or_(vec a, vec b) { return each(a, b, [](int x, int y) { return x | y; }); }
    static vec andnot(vec m, vec b) { return each(m, b, [](int x, int y) { return ~x & y; }); }
    // Signed comparison, as the SIMD paths do; the lane values stay below 128.
    static vec greater(vec a, vec b)
    {
        return each(a, b, [](int x, int y) { return mask(static_cast<std::int8_t>(x) > static_cast<std::int8_t>(y)); });
    }
    static vec is_zero(vec a) { return each(a, a, [](int x, int) { return mask(x == 0); }); }
    // Tests the whole mask byte, so a lane with any bit set takes if_set; masks of 0xFF and 0
    // leave no doubt.
    static vec select(vec m, vec if_set, vec if_clear)
    {
        vec result;
        for (int k = 0; k < width; ++k) result.lane[k] = m.lane[k] ? if_set.lane[k] : if_clear.lane[k];
        return result;
    }
    // Bits shifted past the byte are dropped by the cast in each, so no lane can disturb its
    // neighbour: 0x1F becomes 0xF0.
    static vec shift_up_4(vec a) { return each(a, a, [](int x, int) { return x << 4; }); }

    static void step_sizes(vec step_index, vec& step, vec& half, vec& quarter, vec& eighth)
    {
        for (int k = 0; k < width; ++k) {
            // The fractions are each shifted from the full step, rounding down: a step of 14 gives
            // 7, 3 and 1.
            const int size = lane_step_size(step_index.lane[k]);
            step.lane[k] = static_cast<std::uint8_t>(size);
            half.lane[k] = static_cast<std::uint8_t>(size >> 1);
            quarter.lane[k] = static_cast<std::uint8_t>(size >> 2);
            eighth.lane[k] = static_cast<std::uint8_t>(size >> 3);
        }
    }
    static vec next_step_index(vec step_index, vec magnitude)
    {
        return each(step_index, magnitude, [](int index, int m) {
            // Kept in int so that a fall below 0 is still visible to the clamp; narrowed first, -1
            // would be 255 and end up as max_step_index.
            const int next = index + lane_index_change(m);
            return next < 0 ? 0 : next > max_step_index ? max_step_index : next;
        });
    }
    static void transpose_16x16(std::uint8_t* const* columns, const std::uint8_t* const* rows)
    {
        // Byte c of row r goes to byte r of column c. The columns must not overlap the rows, since
        // writing starts before all rows are read.
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c) columns[c][r] = rows[r][c];
    }
};

} // namespace

extern const lane_kernels portableLaneKernels = lanes_of<portable>::kernels;

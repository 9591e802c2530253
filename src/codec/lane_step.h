// SPDX-License-Identifier: MIT
// The lane step and the lane loop, written once over an instruction set I
// that supplies byte vectors of I::width lanes. Each file that includes this
// compiles it for one instruction set; everything here has internal linkage,
// so code built for AVX2 never stands in for code built without it.
//
// Every value of a lane fits in a byte: the predicted value and the sample
// (0 to 255), |diff| capped at 64 (the three tests never look past
// 17 + 8 + 4), the step and its halves, and delta (at most 31). The clamp to
// 0..255 is exactly what unsigned saturating add and subtract do.
#pragma once

#include "codec/lanes.h"

#include <cstring>

namespace {

// Where a table lookup costs too much: the step is 7 + step index, plus 1
// above index 7; the step index falls by 1 for magnitudes 0..3, rises by 1
// for 4..6 and by 2 for 7.
constexpr int lane_step_size(int step_index) { return 7 + step_index + (step_index > 7 ? 1 : 0); }
constexpr int lane_index_change(int magnitude) { return (magnitude > 3 ? 2 : 0) + (magnitude == 7 ? 1 : 0) - 1; }

constexpr bool lane_arithmetic_matches_tables()
{
    for (int i = 0; i <= max_step_index; ++i)
        if (lane_step_size(i) != stepsizeTable[i]) return false;
    for (int code = 0; code < 16; ++code)
        if (lane_index_change(code & 7) != indexTable[code]) return false;
    return true;
}
static_assert(lane_arithmetic_matches_tables(), "lane arithmetic must agree with stepsizeTable and indexTable");

// Moves 16 samples of each of 16 lanes into 16 rows of a tile (row stride
// lane_count) and 16 rows of packed codes back to the lanes, with a 16 x 16
// byte transpose of the instruction set's own.
template <class I>
struct tiles_by_16 {
    static constexpr int block_lanes = 16;

    static void load_tile(std::uint8_t* tile, const std::uint8_t* const* lanes, std::int64_t offset)
    {
        const std::uint8_t* rows[16];
        std::uint8_t* columns[16];
        for (int r = 0; r < 16; ++r) {
            rows[r] = lanes[r] + offset;
            columns[r] = tile + r * lane_count;
        }
        I::transpose_16x16(columns, rows);
    }
    static void store_tile(std::uint8_t* const* lanes, std::int64_t offset, const std::uint8_t* tile)
    {
        const std::uint8_t* rows[16];
        std::uint8_t* columns[16];
        for (int r = 0; r < 16; ++r) {
            rows[r] = tile + r * lane_count;
            columns[r] = lanes[r] + offset;
        }
        I::transpose_16x16(columns, rows);
    }
};

template <class I>
struct lanes_of {
    using vec = typename I::vec;

    // encode_sample on I::width lanes at once; returns the codes.
    [[gnu::always_inline]] static inline vec step(vec& predicted, vec& step_index, vec sample)
    {
        vec step, half, quarter, eighth;
        I::step_sizes(step_index, step, half, quarter, eighth);

        const vec up = I::subs(sample, predicted);
        const vec down = I::subs(predicted, sample);
        // All ones where the sample is not below the prediction: sign 0.
        const vec rising = I::is_zero(down);
        vec diff = I::min(I::or_(up, down), I::splat(64));

        // Three-bit successive approximation; each below_* is all ones where
        // the bit stays clear.
        const vec below_step = I::greater(step, diff);
        const vec took_step = I::andnot(below_step, step);
        diff = I::sub(diff, took_step);
        const vec below_half = I::greater(half, diff);
        const vec took_half = I::andnot(below_half, half);
        diff = I::sub(diff, took_half);
        const vec below_quarter = I::greater(quarter, diff);
        const vec took_quarter = I::andnot(below_quarter, quarter);

        const vec delta = I::add(I::add(eighth, took_step), I::add(took_half, took_quarter));
        predicted = I::select(rising, I::adds(predicted, delta), I::subs(predicted, delta));

        const vec magnitude = I::or_(I::andnot(below_step, I::splat(4)),
                                     I::or_(I::andnot(below_half, I::splat(2)), I::andnot(below_quarter, I::splat(1))));
        step_index = I::next_step_index(step_index, magnitude);
        return I::or_(magnitude, I::andnot(rising, I::splat(8)));
    }

    static void step_many(std::uint8_t* predicted, std::uint8_t* step_index, const std::uint8_t* samples,
                          std::uint8_t* codes, std::size_t count)
    {
        for (std::size_t i = 0; i < count; i += I::width) {
            vec p = I::load(predicted + i), index = I::load(step_index + i);
            I::store(codes + i, step(p, index, I::load(samples + i)));
            I::store(predicted + i, p);
            I::store(step_index + i, index);
        }
    }

    static constexpr int groups = lane_count / I::width;
    static constexpr int prefetch_distance = 4 * tile_length;

    // The first `used` registers of lanes; the rest keep their states.
    template <int used, bool with_codes>
    static void code_with(lane_job& job)
    {
        // Row t of tilesamples holds sample t of every lane; row q of
        // tilecodes the packed codes of samples 2q and 2q + 1.
        alignas(64) std::uint8_t tilesamples[tile_length][lane_count];
        alignas(64) std::uint8_t tilecodes[tile_length / 2][lane_count];

        constexpr int lanes = used * I::width;
        // Lanes whose samples are read, and where each register finds its own.
        const int read = job.shared_samples != 0 && job.shared_samples < lanes ? job.shared_samples : lanes;
        int column[groups];
        for (int g = 0; g < used; ++g) column[g] = g * I::width % read;

        vec predicted[groups], step_index[groups];
        for (int g = 0; g < groups; ++g) {
            predicted[g] = I::load(job.predicted + g * I::width);
            step_index[g] = I::load(job.step_index + g * I::width);
        }

        for (std::int64_t start = 0; start < job.length; start += tile_length) {
            // 128 rows are more streams than the hardware follows alone.
            for (int lane = 0; lane < read; ++lane) __builtin_prefetch(job.samples[lane] + start + prefetch_distance);
            if (with_codes)
                for (int lane = 0; lane < lanes; ++lane)
                    __builtin_prefetch(job.codes[lane] + start / 2 + prefetch_distance / 2, 1);
            for (int lane = 0; lane < read; lane += I::block_lanes)
                for (int t = 0; t < tile_length; t += 16) I::load_tile(&tilesamples[t][lane], job.samples + lane, start + t);
            // Registers wider than the lanes read take them repeated.
            if (read < I::width)
                for (int t = 0; t < tile_length; ++t)
                    for (int lane = read; lane < I::width; lane += read)
                        std::memcpy(&tilesamples[t][lane], tilesamples[t], static_cast<std::size_t>(read));

            for (int t = 0; t < tile_length; t += 2) {
                vec high[groups];
                for (int g = 0; g < used; ++g)
                    high[g] = step(predicted[g], step_index[g], I::load(&tilesamples[t][column[g]]));
                for (int g = 0; g < used; ++g) {
                    const vec low = step(predicted[g], step_index[g], I::load(&tilesamples[t + 1][column[g]]));
                    if (with_codes) I::store(&tilecodes[t / 2][g * I::width], I::or_(I::shift_up_4(high[g]), low));
                }
            }

            if (with_codes)
                for (int lane = 0; lane < lanes; lane += I::block_lanes)
                    for (int q = 0; q < tile_length / 2; q += 16)
                        I::store_tile(job.codes + lane, start / 2 + q, &tilecodes[q][lane]);

            if (job.checkpoint_every != 0 && (start + tile_length) % job.checkpoint_every == 0) {
                const std::int64_t checkpoint = (start + tile_length) / job.checkpoint_every - 1;
                for (int g = 0; g < groups; ++g) {
                    I::store(job.checkpoint_predicted[checkpoint] + g * I::width, predicted[g]);
                    I::store(job.checkpoint_step_index[checkpoint] + g * I::width, step_index[g]);
                }
            }
        }

        for (int g = 0; g < groups; ++g) {
            I::store(job.predicted + g * I::width, predicted[g]);
            I::store(job.step_index + g * I::width, step_index[g]);
        }
    }

    template <int used>
    static void code_with(lane_job& job)
    {
        if (job.codes[0] != nullptr)
            code_with<used, true>(job);
        else
            code_with<used, false>(job);
    }

    template <int n>
    static void code_using(int used, lane_job& job)
    {
        if constexpr (n == 1)
            code_with<1>(job);
        else if (used == n)
            code_with<n>(job);
        else
            code_using<n - 1>(used, job);
    }

    // Whole registers, and whole blocks of lanes for the tiles.
    static constexpr int block = I::width > I::block_lanes ? I::width : I::block_lanes;

    static void code(lane_job& job) { code_using<groups>((job.lanes + block - 1) / block * block / I::width, job); }

    static constexpr lane_kernels kernels = {I::name, code, step_many, block};
};

} // namespace

// SPDX-License-Identifier: MIT
// Inside the lane coder: the lane step in each instruction set, and the
// choice of one.
#pragma once

#include "codec/adpcm.h"

#include <cstddef>
#include <cstdint>

// Lanes coded side by side: four AVX2 registers of 32 byte lanes, eight SSE2
// registers of 16, enough independent work to hide the step's latency.
inline constexpr int lane_count = 128;
// Samples per lane taken in at a time, transposed so each row is contiguous.
inline constexpr int tile_length = 32;

// All of them laid out for the kernels' step: state s (step index << 8 |
// predicted) at s.
struct state_list {
    std::uint8_t predicted[state_count], step_index[state_count];
};
const state_list& every_state();

// lane_count tracks run side by side over length samples (a multiple of
// tile_length), each from its own state, which it leaves where it ends.
// Lane k reads samples[k][0..length) and, unless codes is null, writes the
// packed codes to codes[k][0..length / 2).
struct lane_job {
    const std::uint8_t* samples[lane_count];
    std::uint8_t* codes[lane_count];
    std::uint8_t predicted[lane_count];
    std::uint8_t step_index[lane_count];
    std::int64_t length;
    // How many lanes, from the first, have work: a kernel may skip whole
    // registers beyond them, or run them, so every lane must be set.
    int lanes;
    // When not zero (a multiple of tile_length), each lane's state after
    // every checkpoint_every samples is kept: checkpoint k in row k.
    std::int64_t checkpoint_every = 0;
    std::uint8_t (*checkpoint_predicted)[lane_count];
    std::uint8_t (*checkpoint_step_index)[lane_count];
    // When not zero (a multiple of 32), lane k reads the same samples as
    // lane k % shared_samples, and a kernel may read only those lanes'.
    int shared_samples = 0;
};

struct lane_kernels {
    const char* name;
    void (*code)(lane_job& job);
    // One step of encode_sample for each of count independent states
    // (count a multiple of lane_count), writing each code, unpacked.
    void (*step)(std::uint8_t* predicted, std::uint8_t* step_index, const std::uint8_t* samples,
                 std::uint8_t* codes, std::size_t count);
    // code runs the lanes in blocks of this many: lanes past job.lanes up
    // to a whole block cost as much as those with work.
    int lane_block;
};

// What the machine running this supports, best first; the last is portable
// (codec/kernels.h has the whole table).
inline constexpr int most_kernel_sets = 8;
struct lane_kernel_list {
    const lane_kernels* kernels[most_kernel_sets];
    int count;
};
lane_kernel_list available_lane_kernels();

// The kernels of the row that ADPCM8_KERNEL names (chosen_kernel_set).
const lane_kernels& chosen_lane_kernels();

// Inside the lane coder: the lane step in each instruction set, and entry
// points that pick one, for the tests and the benchmark.
#pragma once

#include "codec/adpcm.h"

#include <cstddef>
#include <cstdint>

// Lanes coded side by side: four AVX2 registers of 32 byte lanes, eight SSE2
// registers of 16, enough independent work to hide the step's latency.
inline constexpr int lane_count = 128;
// Samples per lane taken in at a time, transposed so each row is contiguous.
inline constexpr int tile_length = 32;

// Every state the coder can be in: 256 predicted values at each step index.
inline constexpr int state_count = (max_sample + 1) * (max_step_index + 1);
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

// kernels.code(job), with the upper half of the lanes offered to a helper
// thread when one is present.
void run_lanes(const lane_kernels& kernels, lane_job& job);

// What the machine running this supports, best first; the last is portable.
struct lane_kernel_list {
    const lane_kernels* kernels[4];
    int count;
};
lane_kernel_list available_lane_kernels();

// encode_scalar by table lookup, 1.7 to 3.5 times as fast: for the long
// stretches that must be coded one sample at a time. The table is filled
// with the kernels' step, a group of 128 states for one sample value at a
// time, when the coder first meets them, up to 1.25 MiB; samples past that
// are coded without it. serial_table_used tells whether it has been used.
void encode_by_table(std::uint8_t* codes, const std::uint8_t* samples, std::int64_t sample_count, adpcm_state& state,
                     const lane_kernels& kernels);
bool serial_table_used();
// Empties the table and marks it unused, as in a new process.
void forget_serial_table();

// How encode_lanes resolves the segments whose guessed start was wrong.
enum class lane_path {
    // Recode beside the guess in lanes; where tracks do not meet, switch to
    // coding every possible start.
    guess_and_repair,
    // Code every possible start of every segment, as on signals where
    // tracks never meet.
    candidates,
};

// The coder takes hints from the chunks it has coded, for the speed alone,
// among them whether the table is in use; this forgets them and empties the
// table, so that the next call starts as a new process's first.
void forget_lane_hints();

// encode_lanes with the kernels and the path given.
void encode_lanes_using(std::uint8_t* codes, const std::uint8_t* samples, std::int64_t sample_count,
                        adpcm_state& state, const lane_kernels& kernels, lane_path path);

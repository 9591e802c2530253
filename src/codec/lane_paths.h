// SPDX-License-Identifier: MIT
// Inside the lane coder: what its paths share, and each path's entry.
// encode_lanes.cpp picks a path for each chunk; each path has a file:
//   lane_repairs.cpp    guessed starts in the lanes, and their repairs
//   lane_survivors.cpp  every possible start, followed from its survivors
//   lane_pairs.cpp      two survivors that stand for all of them
//   lane_meeting.cpp    the look for tracks meeting again
//   serial_table.cpp    one sample at a time by table
#pragma once

#include "codec/lane_coder.h"

#include <cstdint>

inline bool operator==(const adpcm_state& a, const adpcm_state& b)
{
    return a.predicted == b.predicted && a.step_index == b.step_index;
}

inline adpcm_state lane_state(const lane_job& job, int lane) { return {job.predicted[lane], job.step_index[lane]}; }

inline void set_lane(lane_job& job, int lane, const std::uint8_t* samples, std::uint8_t* codes, adpcm_state state)
{
    job.samples[lane] = samples;
    job.codes[lane] = codes;
    job.predicted[lane] = static_cast<std::uint8_t>(state.predicted);
    job.step_index[lane] = static_cast<std::uint8_t>(state.step_index);
}

// The length of each of `segments` segments of up to sample_count samples:
// whole tiles, never a multiple of 2,048 (rows a power of two apart would
// all fall into the same cache sets).
std::int64_t lane_segment_length(std::int64_t sample_count, int segments = lane_count);

// Runs a pass of the lanes with the coder's kernels.
inline void run_lanes(lane_coder& coder, lane_job& job) { coder.kernels->code(job); }

// Whether samples left to be coded one at a time in a chunk of sample_count
// go by table: once it is in use, or where the chunk pays for filling it.
bool table_pays(const lane_coder& coder, std::int64_t sample_count);
// Codes one sample at a time, by table or with encode_serial, and counts
// the samples.
void code_serially(lane_coder& coder, std::uint8_t* codes, const std::uint8_t* samples, std::int64_t sample_count,
                   adpcm_state& state, bool by_table);

// Each path codes from truth, the true state at the start of samples, and
// moves it on past what it coded; it returns how many samples that is.

// Guessed starts and repairs over the first segments of sample_count
// samples; where tracks never meet, it goes on from the survivors or sets
// the hints to code the next chunks one sample at a time.
std::int64_t code_guessed_chunk(lane_coder& coder, std::uint8_t* codes, const std::uint8_t* samples,
                                std::int64_t sample_count, adpcm_state& truth);

// Up to lane_count * length samples from every possible start: none where
// the survivors are too many to follow (truth is then unchanged).
std::int64_t code_from_survivors(lane_coder& coder, std::uint8_t* codes, const std::uint8_t* samples,
                                 std::int64_t length, adpcm_state& truth);
// The distinct states that every possible state reaches over the length
// samples at lead_in, left at the start of the scratch's spread arrays, in
// order of step index and predicted value; returns their number.
int find_survivors(lane_scratch& scratch, const std::uint8_t* lead_in, int length, const lane_kernels& kernels);

// Up to lane_count * length samples from pairs of survivors: as many from
// the start as came out exact, none where the survivors are unlike that.
std::int64_t code_from_survivor_pairs(lane_coder& coder, std::uint8_t* codes, const std::uint8_t* samples,
                                      std::int64_t length, adpcm_state& truth);

// Whether tracks that start far apart meet within the chunk.
bool tracks_meet_again(const std::uint8_t* samples, std::int64_t sample_count, const lane_kernels& kernels);

// SPDX-License-Identifier: MIT
// The lane coder's work space within one chunk, and the sizes that bound it.
#pragma once

#include "codec/lanes.h"

#include <cstdint>

// Samples coded in one pass of the lanes, cut into lane_count segments.
inline constexpr std::int64_t chunk_length = 1 << 20;
inline constexpr std::int64_t max_segment_length = chunk_length / lane_count;
static_assert(chunk_length % lane_count == 0);
// Repairs run side by side in pieces of this many samples, and are checked
// against the guessed track after each piece.
inline constexpr std::int64_t repair_piece = 512;
static_assert(repair_piece % tile_length == 0);
// Following more survivors than this a segment costs more than coding one
// sample at a time (docs/lane-coder.md).
inline constexpr int max_survivors = 16;
static_assert(max_survivors < lane_count / 2, "the survivors need two long segments at least");

// One segment's guessed start and the end it leads to.
struct segment_guess {
    adpcm_state start, end;
};

// A start that a long segment of the survivor search is followed from.
struct candidate {
    int segment;
    adpcm_state start;
};

struct lane_scratch {
    // Codes of the repairs, a row per segment, and a last row for lanes with
    // nothing to do; the rows are an odd number of 64-byte lines apart, for
    // the cache. The paired lanes put their highest lanes' codes here.
    alignas(64) std::uint8_t candidate_codes[lane_count + 1][max_segment_length / 2 + 64];
    std::uint8_t* spare_codes() { return candidate_codes[lane_count]; }

    // The guessed tracks' states after every repair_piece samples.
    alignas(64) std::uint8_t guess_predicted[max_segment_length / repair_piece][lane_count];
    alignas(64) std::uint8_t guess_step_index[max_segment_length / repair_piece][lane_count];

    // Every possible state, stepped together while the survivors are found;
    // the survivors are left at their start. seen marks the distinct ones,
    // one byte a state, so that marking is plain stores; it is all zeros
    // between uses, once the first use has cleared it.
    alignas(64) std::uint8_t spread_predicted[state_count];
    alignas(64) std::uint8_t spread_step_index[state_count];
    alignas(64) std::uint8_t spread_samples[state_count];
    alignas(64) std::uint8_t spread_codes[state_count];
    alignas(8) std::uint8_t seen[state_count] = {};

    // The survivor search: each long segment's candidates, one past the
    // last of each long segment's, each candidate's lane in its pass, every
    // candidate's state at the start of each part of its segment, and the
    // true state at the start of each of the last pass's segments.
    candidate candidates[lane_count * max_survivors];
    int segment_end[lane_count];
    int lane_of[lane_count * max_survivors];
    alignas(64) std::uint8_t part_predicted[max_survivors][lane_count];
    alignas(64) std::uint8_t part_step_index[max_survivors][lane_count];
    adpcm_state part_start[lane_count];
};

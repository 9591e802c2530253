// SPDX-License-Identifier: MIT
// encode_serial by table lookup, for the long stretches that must be coded
// one sample at a time (docs/performance.md has its speed).
#pragma once

#include "codec/lanes.h"

#include <cstdint>

// The table is filled in groups of states, each for one sample value at a
// time, as the coder first meets them: a loud tone passes through a few
// groups only, and only their pages take memory (docs/performance.md).
inline constexpr int group_states = lane_count;
inline constexpr int group_count = state_count / group_states;
static_assert(state_count % group_states == 0);
// Groups filled at most, a part of the whole table that keeps a conversion
// within its memory bar (docs/constants.md#table); past the limit, samples
// are coded one at a time without the table.
inline constexpr int most_groups = 2048;

struct serial_table {
    // Group g of row x holds, for each state s = g * group_states + i, the
    // entry of the state that sample x leads to, and the code it takes. The
    // rows of a group lie side by side, so the few samples of a loud tone
    // keep theirs in the first-level cache. Only filled groups are read.
    std::uint32_t next[group_count][max_sample + 1][group_states];
    std::uint8_t code[group_count][max_sample + 1][group_states];
    bool filled[group_count][max_sample + 1] = {};
    int groups_left = most_groups;
    // Whether it has been used: the coder then goes on using it.
    bool used = false;
};

// encode_serial through the table, filling what it meets with the kernels'
// step.
void encode_by_table(serial_table& table, std::uint8_t* codes, const std::uint8_t* samples, std::int64_t sample_count,
                     adpcm_state& state, const lane_kernels& kernels);

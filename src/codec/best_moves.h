// SPDX-License-Identifier: MIT
// Inside the least-squares coder: the moves into each state, in the one
// order that breaks ties (docs/best-coder.md).
#pragma once

#include "codec/best.h"

// A move into a state at step index j: from the state at from_index whose
// predicted value is delta lower, by code. Clamping makes many predicted
// values reach 0 and 255: by this move, 0 is reached from 0 .. reach_low
// (none when -1) and 255 from reach_high .. 255 (none when 256).
struct best_move {
    int from_index;
    int code;
    int delta;
    int reach_low;
    int reach_high;
};

// The moves into step index j, at most 18 (step index 9, which three step
// indexes reach with the largest magnitude). Ties go to the earlier move,
// and between predicted values of one move to the lower value: so the codes
// never depend on how a kernel orders its work.
inline constexpr int best_most_moves = 18;
struct best_move_list {
    int count;
    best_move moves[best_most_moves];
};
struct best_move_table {
    best_move_list into[best_step_indexes];
};

// Built from apply_code, the decoder's own step, at start-up.
extern const best_move_table bestMoves;

inline int best_state_id(int predicted, int step_index) { return step_index << 8 | predicted; }

// Steps back from a state at one sample to the state it came from at the
// sample before, by its recorded choice; returns the code of the step.
inline int best_step_back(const best_choices& choices, int& predicted, int& step_index)
{
    const best_move& move = bestMoves.into[step_index].moves[choices.move[step_index][predicted]];
    const int edge = predicted == 0 ? 0 : predicted == max_sample ? 1 : -1;
    predicted = edge >= 0 ? choices.edge_source[step_index][edge] : predicted - move.delta;
    step_index = move.from_index;
    return move.code;
}

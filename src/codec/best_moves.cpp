// SPDX-License-Identifier: MIT
// The moves of the least-squares coder, found by running the decoder's own
// step, apply_code, from every step index with every code: so the coder's
// idea of the decoder can never drift from the decoder. Away from the
// clamps, a code moves the predicted value by the same delta from every
// predicted value of a step index, which is what lets a kernel treat a row
// of 256 predicted values as one shifted vector (docs/best-coder.md).
#include "codec/best_moves.h"

namespace {

constexpr best_move_table make_moves()
{
    best_move_table table {};
    // By code first, then by the step index moved from: the tie order.
    for (int code = 0; code < 16; ++code) {
        for (int from = 0; from < best_step_indexes; ++from) {
            adpcm_state state {128, from};
            apply_code(state, code);
            best_move move {from, code, state.predicted - 128, -1, max_sample + 1};
            if (move.delta <= 0) move.reach_low = -move.delta;
            if (move.delta >= 0) move.reach_high = max_sample - move.delta;
            best_move_list& list = table.into[state.step_index];
            list.moves[list.count++] = move;
        }
    }
    return table;
}

} // namespace

// Worked out by the compiler, so that it is read-only data.
extern constinit const best_move_table bestMoves = make_moves();

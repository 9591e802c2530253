// SPDX-License-Identifier: MIT
// Inside the least-squares coder: its step over every state for one sample,
// written once and built for each instruction set by the best_step_*.cpp
// files (docs/best-coder.md).
//
// The step pulls rather than pushes: the cost of a state after the sample
// is its own squared error against the sample plus the least cost among the
// states that move into it. Away from the clamps, every predicted value of
// a step index is reached by a move from the same step index and the same
// delta below, so for each move the costs it offers a whole row are the
// source row read at an offset, and the row's least is taken over its
// moves one shifted vector at a time; the padding of best_unreachable
// around each row stands for predicted values below 0 and above 255. The
// clamped values 0 and 255, which a move reaches from up to 32 predicted
// values, are worked out apart, from the least of each row's first and last
// 32 costs. A strict "less than" keeps the earliest move on a tie, and the
// lowest predicted value within one move, which is the coder's tie order in
// every kernel alike.
//
// Costs are kept in units of 1/32 (best_cost_unit), so that their low five
// bits are free: a move offers its source's cost plus its own index there,
// and one "min" per vector then takes the least cost and, on a tie, the
// earliest move, with no compare and no blend.
//
// Costs are 32-bit: every cost has the least cost of the sample before
// subtracted, so live costs stay small (any state is reached from the best
// one within a few dozen samples), below best_unreachable / 2, past which a
// cost counts as unreachable, even in sixteenths of a level.
#pragma once

#include "codec/best_moves.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

inline constexpr int best_edge_reach = 32;
static_assert(best_cost_unit > best_most_moves, "room below a cost for the index of a move");
static_assert(best_cost_unit == best_edge_reach, "room below a cost for a predicted value within reach of an end");

// A clamped end's candidate from a row's least cost (with the value that
// has it in the five bits below) by move m: ordered by cost, then move,
// then value. Costs are never negative, so the key's top bits are the cost.
inline std::int64_t best_edge_key(std::int32_t least, int m)
{
    return static_cast<std::int64_t>(least >> 5) << 10 | m << 5 | (least & 31);
}
inline std::int32_t best_edge_cost(std::int64_t key)
{
    return key == INT64_MAX ? best_unreachable : static_cast<std::int32_t>(key >> 10) << 5;
}

// The two widths of cost: 32 bits (best_costs), and 16 bits that saturate
// at best_narrow_cap (best_narrow_costs). A cost at or above dead is
// unreachable.
template <class costs_type>
struct best_cost_kind;
template <>
struct best_cost_kind<best_costs> {
    using cost = std::int32_t;
    static constexpr cost unreachable = best_unreachable, dead = best_unreachable / 2;
    static constexpr bool narrow = false;
};
template <>
struct best_cost_kind<best_narrow_costs> {
    using cost = std::uint16_t;
    static constexpr cost unreachable = best_narrow_unreachable, dead = best_narrow_unreachable;
    static constexpr bool narrow = true;
};
static_assert(best_narrow_cap % best_cost_unit == 0 && best_narrow_unreachable % best_cost_unit == 0 &&
                  best_narrow_cap + best_cost_unit <= best_narrow_unreachable &&
                  best_narrow_unreachable + best_cost_unit - 1 <= 0xFFFF,
              "16-bit costs: a move's index never carries into a live cost, nor past 16 bits");

// Each best_step_*.cpp sets BEST_VECTOR_BYTES, the width of its
// instruction set's registers, and keeps its own (static) builds of this.
//
// In 16 bits, the least cost of the sample before is subtracted before the
// squared error is added, and a sum past best_narrow_cap is held there: so
// every cost is at most the true one (less the same total of least costs
// as the 32-bit step subtracts), and exactly it for a state whose best
// sequence never reached the cap.
template <class costs_type, bool targets = false>
static typename best_cost_kind<costs_type>::cost best_step_rows(const costs_type& old_costs,
                                                                typename best_cost_kind<costs_type>::cost old_least,
                                                                int x, costs_type& new_costs, best_choices& choices)
{
    using kind = best_cost_kind<costs_type>;
    using cost_t = typename kind::cost;
    constexpr cost_t dead = kind::dead;
    alignas(64) cost_t error[max_sample + 1];
    for (int p = 0; p < max_sample + 1; ++p) {
        // In 16 bits x is a sample, unless targets; in 32, and with
        // targets, a target in sixteenths, and (16 p - x)^2 / 32 is taken
        // less its fraction, which is the same for every p: exactly
        // 8 (p - x / 16)^2 for a whole target.
        const std::int32_t squared = kind::narrow && !targets ? (p - x) * (p - x) * best_cost_unit
                                                              : (8 * p * p - p * x + (x * x >> 5)) * best_cost_unit;
        if constexpr (kind::narrow) error[p] = static_cast<cost_t>(std::min<std::int32_t>(squared, best_narrow_cap));
        else error[p] = squared - old_least;
    }
    // A state's new cost from the least its moves offer, index bits cleared.
    auto with_error = [&](std::int32_t least, int p) {
        if constexpr (kind::narrow) return static_cast<cost_t>(std::min<std::int32_t>(least - old_least + error[p], best_narrow_cap));
        else return least + error[p];
    };

    // The least cost of each row over its first k + 1 and last k + 1
    // predicted values, with the lowest value that has it in the five bits
    // below the cost (free: costs are whole units, best_cost_unit): the
    // value itself at the low end, its offset from 224 at the high end, so
    // that one "min" keeps the least cost and the lowest value on a tie.
    // The ten rows are scanned side by side, ten chains of "min" at once.
    std::int32_t low_least[best_edge_reach][best_step_indexes], high_least[best_edge_reach][best_step_indexes];
    {
        std::int32_t low[best_step_indexes], high[best_step_indexes];
        std::fill(low, low + best_step_indexes, INT32_MAX);
        std::fill(high, high + best_step_indexes, INT32_MAX);
        for (int k = 0; k < best_edge_reach; ++k) {
            for (int i = 0; i < best_step_indexes; ++i) {
                const cost_t* row = old_costs.cost[i] + best_row_pad;
                low[i] = std::min(low[i], row[k] | k);
                high[i] = std::min(high[i], row[max_sample - k] | (best_edge_reach - 1 - k));
                low_least[k][i] = low[i];
                high_least[k][i] = high[i];
            }
        }
    }

    // Costs to a register, and four registers (eight with AVX-512) of
    // predicted values of a row worked out at a time, their least costs and
    // moves held in registers.
    constexpr int lanes = BEST_VECTOR_BYTES / sizeof(cost_t), vectors = BEST_VECTOR_BYTES == 64 ? 8 : 4,
                  best_block = lanes * vectors;
    typedef cost_t costs_vector __attribute__((vector_size(BEST_VECTOR_BYTES)));
    typedef std::uint8_t moves_vector __attribute__((vector_size(lanes)));
    const costs_vector unreachable = costs_vector {} + kind::unreachable;
    const cost_t index_bits = best_cost_unit - 1;
    costs_vector least_so_far = unreachable;

    for (int j = 0; j < best_step_indexes; ++j) {
        const best_move_list& list = bestMoves.into[j];
        cost_t* out = new_costs.cost[j] + best_row_pad;
        for (int block = 0; block < max_sample + 1; block += best_block) {
            costs_vector least[vectors];
            for (int v = 0; v < vectors; ++v) least[v] = unreachable;
            for (int m = 0; m < list.count; ++m) {
                const cost_t* from = old_costs.cost[list.moves[m].from_index] + best_row_pad - list.moves[m].delta + block;
                for (int v = 0; v < vectors; ++v) {
                    costs_vector offered;
                    std::memcpy(&offered, from + v * lanes, sizeof offered);
                    offered += static_cast<cost_t>(m);
                    least[v] = offered < least[v] ? offered : least[v];
                }
            }
            for (int v = 0; v < vectors; ++v) {
                const int at = block + v * lanes;
                costs_vector cost;
                std::memcpy(&cost, error + at, sizeof cost);
                const costs_vector base = least[v] & static_cast<cost_t>(~index_bits);
                if constexpr (kind::narrow) {
                    const costs_vector cap = costs_vector {} + best_narrow_cap, less = base - old_least;
                    cost += less;
                    cost = ((cost < less) | (cost > cap)) ? cap : cost;
                } else {
                    cost += base;
                }
                cost = least[v] >= dead ? unreachable : cost;
                std::memcpy(out + at, &cost, sizeof cost);
                const moves_vector moves = __builtin_convertvector(least[v] & index_bits, moves_vector);
                std::memcpy(&choices.move[j][at], &moves, sizeof moves);
                least_so_far = cost < least_so_far ? cost : least_so_far;
            }
        }

        // The clamped ends, over every move: the least cost, then the
        // earliest move, then the lowest value, as one 64-bit key.
        std::int64_t low = INT64_MAX, high = INT64_MAX;
        for (int m = 0; m < list.count; ++m) {
            const best_move& move = list.moves[m];
            if (move.reach_low >= 0) low = std::min(low, best_edge_key(low_least[move.reach_low][move.from_index], m));
            if (move.reach_high <= max_sample)
                high = std::min(high, best_edge_key(high_least[max_sample - move.reach_high][move.from_index], m));
        }
        const std::int32_t low_cost = best_edge_cost(low), high_cost = best_edge_cost(high);
        out[0] = low_cost >= dead ? kind::unreachable : with_error(low_cost, 0);
        out[max_sample] = high_cost >= dead ? kind::unreachable : with_error(high_cost, max_sample);
        choices.move[j][0] = static_cast<std::uint8_t>(low_cost >= dead ? 0 : low >> 5 & 31);
        choices.move[j][max_sample] = static_cast<std::uint8_t>(high_cost >= dead ? 0 : high >> 5 & 31);
        choices.edge_source[j][0] = static_cast<std::uint8_t>(low_cost >= dead ? 0 : low & 31);
        choices.edge_source[j][1] =
            static_cast<std::uint8_t>(high_cost >= dead ? max_sample : max_sample + 1 - best_edge_reach + (high & 31));
        least_so_far[0] = std::min({least_so_far[0], out[0], out[max_sample]});
    }
    cost_t new_least = kind::unreachable;
    for (int k = 0; k < lanes; ++k) new_least = std::min(new_least, least_so_far[k]);
    return new_least;
}

// SPDX-License-Identifier: MIT
// The least total squared error that any code sequence from the start state
// reaches on samples, by plain dynamic programming: every state, every code,
// pushed forward, in 64 bits, from apply_code alone and with nothing shared
// with the least-squares coder it checks. The tests and the fuzz target
// hold that coder to it.
#pragma once

#include "codec/adpcm.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// The least total over every code sequence of count samples, each state
// after sample i costing err(p, i) for its predicted value p, in cost_type.
template <class cost_type, class error_of_value>
cost_type plain_programme_of(std::size_t count, error_of_value err)
{
    constexpr cost_type none = std::numeric_limits<cost_type>::max();
    std::vector<cost_type> cost(2560, none), next(2560);
    cost[start_step_index * 256 + start_predicted] = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::fill(next.begin(), next.end(), none);
        for (int s = 0; s < 2560; ++s) {
            if (cost[s] == none) continue;
            for (int code = 0; code < 16; ++code) {
                adpcm_state state {s % 256, s / 256};
                apply_code(state, code);
                const int to = state.step_index * 256 + state.predicted;
                next[to] = std::min(next[to], cost[s] + err(state.predicted, i));
            }
        }
        cost.swap(next);
    }
    return *std::min_element(cost.begin(), cost.end());
}

inline std::int64_t plain_programme(const std::uint8_t* samples, std::size_t count)
{
    return plain_programme_of<std::int64_t>(count, [samples](int predicted, std::size_t i) {
        const std::int64_t e = predicted - samples[i];
        return e * e;
    });
}

// The same against targets finer than samples, each state costing err(p, i)
// for sample i: the least total over every code sequence, in double.
template <class error_of_value>
double plain_programme_for(std::size_t count, error_of_value err)
{
    return plain_programme_of<double>(count, err);
}

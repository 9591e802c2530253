// SPDX-License-Identifier: MIT
// The exact way through a stretch of any length in bounded memory: where
// the survivors have not met within the window (a loud sweep, a square
// wave: two nearly equal sequences side by side for tens of thousands of
// samples), the stretch is done again in pieces (docs/best-coder.md).
//
// A stretch runs from a state at a, proven to lie on the best sequence, to
// a known state at b, or to the cheapest one. One pass from a saves the
// costs at the starts of up to coder.checkpoints pieces. Then, from the last
// piece back, a pass over each piece from its saved costs carries every
// state's ancestor at the piece's start along: the ancestor of the piece's
// known end state is the known end of the piece before. With the ends of
// every piece known, each piece is a stretch of its own, coded from the
// first on in order: through the window of choices where it fits,
// otherwise by the same means again.
//
// Why a piece started from its one known state gives the same codes as the
// pass over everything: on the best sequence every state's cost is the
// known state's cost plus the cost from there, and any other move costs at
// least as much from the known state as overall. So the moves tied for
// least from the known state are some of those tied overall, the best
// sequence's among them, and the fixed tie order picks it again.
#include "codec/best_pass.h"

namespace {

void copy_costs(best_costs& to, const best_costs& from) { std::memcpy(&to, &from, sizeof to); }

} // namespace

std::int32_t best_least_of(const best_costs& costs)
{
    std::int32_t least = best_unreachable;
    for (int i = 0; i < best_step_indexes; ++i)
        for (int p = 0; p <= max_sample; ++p) least = std::min(least, costs.cost[i][best_row_pad + p]);
    return least;
}

namespace {

// The ancestor at time from of the state end at time to, from the costs at
// from, carrying each state's ancestor along.
int ancestor(best_coder& coder, best_reader& reader, const best_costs& costs_at_from, std::int64_t from,
             std::int64_t to, int end)
{
    best_pass pass {coder, reader, &coder.costs[0], &coder.costs[1]};
    copy_costs(*pass.now, costs_at_from);
    pass.least = best_least_of(costs_at_from);
    std::vector<std::uint16_t>* label = &coder.labels[0];
    std::vector<std::uint16_t>* next = &coder.labels[1];
    for (int state = 0; state < state_count; ++state) (*label)[state] = static_cast<std::uint16_t>(state);
    best_choices& choices = coder.ring[0];
    for (std::int64_t t = from + 1; t <= to; ++t) {
        pass.step(t, choices);
        for (int state = 0; state < state_count; ++state)
            (*next)[state] = best_live(*pass.now, state) ? (*label)[best_source_of(choices, state)] : 0;
        std::swap(label, next);
    }
    return (*label)[end];
}

} // namespace

int best_trace(best_coder& coder, std::int64_t a, std::int64_t b, int end)
{
    const std::int64_t window = coder.window;
    int state = end;
    for (std::int64_t t = b; t > a; --t) {
        int code;
        state = best_source_of(coder.ring[static_cast<std::size_t>(t % window)], state, &code);
        coder.codes[static_cast<std::size_t>(t - a - 1)] = static_cast<std::uint8_t>(code);
    }
    return state;
}

int best_trace_codes(best_coder& coder, best_writer& writer, std::int64_t a, std::int64_t b, int end)
{
    const int start = best_trace(coder, a, b, end);
    for (std::int64_t i = 0; i < b - a; ++i) writer.code(coder.codes[static_cast<std::size_t>(i)]);
    return start;
}

void best_redo(best_coder& coder, const best_source& source, best_writer& writer, std::int64_t a, int from,
               std::int64_t b, int end)
{
    const std::int64_t length = b - a;
    if (length <= 0 || !writer.ok) return;
    best_reader reader;
    reader.source = &source;
    best_pass pass {coder, reader, &coder.costs[0], &coder.costs[1]};
    best_start_from(*pass.now, from);

    if (length <= coder.window) {
        coder.work.total += length;
        for (std::int64_t t = a + 1; t <= b; ++t)
            pass.step(t, coder.ring[static_cast<std::size_t>(t % coder.window)]);
        if (!reader.ok) writer.ok = false;
        if (!writer.ok) return;
        best_trace_codes(coder, writer, a, b, end >= 0 ? end : best_cheapest(*pass.now));
        return;
    }

    ++coder.statistics.redone_stretches;
    const std::int64_t pieces = std::min<std::int64_t>(coder.checkpoints, (length + coder.window - 1) / coder.window);
    std::vector<std::int64_t> starts(static_cast<std::size_t>(pieces) + 1);
    for (std::int64_t k = 0; k <= pieces; ++k) starts[static_cast<std::size_t>(k)] = a + length * k / pieces;
    // A pass over the stretch, and passes over every piece but the first;
    // the pieces add their own work as they are coded.
    coder.work.total += length + (b - starts[1]);

    // The costs at the start of every piece but the first.
    for (std::int64_t k = 1, t = a + 1; t <= b; ++t) {
        pass.step(t, coder.ring[0]);
        if (k < pieces && t == starts[static_cast<std::size_t>(k)]) copy_costs(coder.saved[static_cast<std::size_t>(k++ - 1)], *pass.now);
    }
    if (!reader.ok) writer.ok = false;
    if (!writer.ok) return;

    // The known states at the ends of the pieces, from the last one back.
    std::vector<int> ends(static_cast<std::size_t>(pieces) + 1);
    ends[static_cast<std::size_t>(pieces)] = end >= 0 ? end : best_cheapest(*pass.now);
    for (std::int64_t k = pieces - 1; k >= 1; --k) {
        const auto at = static_cast<std::size_t>(k);
        ends[at] = ancestor(coder, reader, coder.saved[at - 1], starts[at], starts[at + 1], ends[at + 1]);
    }
    ends[0] = from;
    if (!reader.ok) writer.ok = false;

    for (std::int64_t k = 0; k < pieces; ++k) {
        const auto at = static_cast<std::size_t>(k);
        best_redo(coder, source, writer, starts[at], ends[at], starts[at + 1], ends[at + 1]);
    }
}

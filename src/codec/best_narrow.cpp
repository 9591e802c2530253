// SPDX-License-Identifier: MIT
// The least-squares coder's pass in 16-bit costs, twice the states to a
// register, for sources whose codes fit in memory (docs/best-coder.md).
//
// A cost that would pass best_narrow_cap is held there, so every 16-bit
// cost is at most the true cost of its state (less the least costs taken
// off on the way, the same for every state): the costs claim a total for
// the sequence they find that is never more than the least. The codes
// are kept in memory and decoded; where their error equals the claimed
// total, the claim was exact at every state of the sequence, so the
// sequence is a least-squares one, and it is the very one the 32-bit pass
// gives: at each of its states every other move offers at least as much in
// 16 bits as it does in truth, so no move the 32-bit tie order puts first
// could have been passed over, nor a cheaper or earlier last state. Where
// the error differs (a loud source whose best sequence strays far above
// the cheapest state), or the survivors do not meet within the window, the
// caller codes the source again in 32 bits.
//
// Held at the cap, far states lose track of where they came from: the
// lines of descent of saturated states need never meet the others'. So
// the window is proven over the states well below the cap only, and every
// stretch traced back from the state they meet in must come to the state
// the stretch before ended in. With that the codes are one sequence of
// recorded choices, from the cheapest last state back to start_state, and
// the decoded error proves it as above; where a stretch does not join,
// the pass is given up.
#include "codec/best_pass.h"

namespace {

bool take_into_vector(void* context, const std::uint8_t* codes, std::size_t count)
{
    auto& out = *static_cast<std::vector<std::uint8_t>*>(context);
    out.insert(out.end(), codes, codes + count);
    return true;
}

// The states the window is proven over: those this far below the cap.
constexpr std::uint16_t cheap_below = best_narrow_cap / 2;

// The states cheaper than cheap_below into coder.lists[0]; their number.
int cheap_states(best_coder& coder, const best_narrow_costs& costs)
{
    std::uint16_t* list = coder.lists[0].data();
    int count = 0;
    for (int s = 0; s < state_count; ++s)
        if (best_cost_of(costs, s) < cheap_below) list[count++] = static_cast<std::uint16_t>(s);
    return count;
}

// The costs are kept at every this many samples, until the codes up to
// there are written, so that a sequence that reached the cap is found out
// soon after, not only at the end.
constexpr std::int64_t kept_every = best_merge_test_every;

} // namespace

bool best_narrow_pass(best_coder& coder, const best_source& source, std::int64_t n)
{
    std::vector<std::uint8_t>& codes = coder.narrow_codes;
    codes.clear();
    codes.reserve(static_cast<std::size_t>(n / 2));
    const best_sink into_memory {take_into_vector, &codes};
    best_writer writer;
    writer.sink = &into_memory;
    best_reader reader;
    reader.source = &source;
    best_narrow_costs* now = &coder.narrow_costs[0];
    best_narrow_costs* next = &coder.narrow_costs[1];
    const int start = best_state_id(start_predicted, start_step_index);
    best_start_from(*now, start);
    best_start_from(*next, start);

    std::uint16_t least = 0;
    // The least costs taken off every cost so far, in all; and at the kept
    // costs.
    std::int64_t taken_off = 0;
    std::vector<best_narrow_costs>& kept = coder.narrow_kept;
    std::vector<std::int64_t> kept_taken_off(kept.size());
    auto slot = [&](std::int64_t t) { return static_cast<std::size_t>(t / kept_every) % kept.size(); };

    // Codes up to time known are written, the sequence there at
    // known_state; decoded, their total squared error is error.
    std::int64_t known = -1;
    int known_state = start;
    best_reader decoded;
    decoded.source = &source;
    adpcm_state state = start_state;
    std::int64_t error = 0;
    // Writes the codes of known + 1 .. to, traced back from state end;
    // false where they do not come to known_state, or their error is not
    // what the kept costs claim.
    auto join = [&](std::int64_t to, int end) {
        if (best_trace(coder, known, to, end) != known_state) return false;
        for (std::int64_t t = known + 1; t <= to; ++t) {
            const int code = coder.codes[static_cast<std::size_t>(t - known - 1)];
            writer.code(code);
            apply_code(state, code);
            const std::int64_t e = state.predicted - decoded.at(t);
            error += e * e;
            if (t % kept_every == 0 &&
                error * best_cost_unit !=
                    best_cost_of(kept[slot(t)], best_state_id(state.predicted, state.step_index)) +
                        kept_taken_off[slot(t)])
                return false;
        }
        known = to;
        known_state = end;
        return decoded.ok;
    };

    bool fixed = false;
    int last_x = -1;
    for (std::int64_t t = 0; t < n && reader.ok; ++t) {
        taken_off += least;
        // A fixed point, as in best_pass: the same sample again.
        const int x = reader.at(t);
        best_choices& choices = coder.ring[static_cast<std::size_t>(t % coder.window)];
        if (x == last_x && fixed) {
            std::memcpy(&choices, &coder.ring[static_cast<std::size_t>((t - 1) % coder.window)], sizeof choices);
        } else {
            least = coder.kernel.narrow(*now, least, x, *next, choices);
            fixed = x == last_x && std::memcmp(now, next, sizeof *now) == 0;
            std::swap(now, next);
        }
        last_x = x;
        best_count_step(coder);
        if (t % kept_every == 0) {
            kept[slot(t)] = *now;
            kept_taken_off[slot(t)] = taken_off;
        }
        const bool full = t - known == coder.window;
        if (!full && t % best_merge_test_every != 0) continue;
        int merge_state;
        const std::int64_t merged = best_merge_point(coder, cheap_states(coder, *now), known, t, merge_state);
        if (merged > known) {
            ++coder.statistics.merges;
            if (!join(merged, merge_state)) {
                ++coder.statistics.narrow_disproven;
                return false;
            }
        } else if (full) {
            ++coder.statistics.narrow_unmet;
            return false;
        }
    }
    if (!reader.ok) return false;
    const int end = best_cheapest(*now);
    const bool whole = n - 1 == known ? end == known_state : join(n - 1, end);
    writer.flush();
    if (!whole || error * best_cost_unit != taken_off + best_cost_of(*now, end)) {
        ++coder.statistics.narrow_disproven;
        return false;
    }
    ++coder.statistics.narrow_passes;
    return true;
}

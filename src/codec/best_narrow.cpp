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
// could have been passed over, nor a cheaper or earlier last state.
//
// Held at the cap, far states lose track of where they came from: the
// lines of descent of saturated states need never meet the others'. So
// the window is proven over the states well below the cap only, and every
// stretch traced back from the state they meet in must come to the state
// the stretch before ended in. With that the codes are one sequence of
// recorded choices, from the cheapest last state back to start_state, and
// the decoded error proves it as above.
//
// Where a stretch does not join, or its error is not what the costs kept
// every 256 samples claim (a loud moment whose best sequence strays far
// above the cheapest state), the pass goes back to kept costs a window or
// so before, drops the codes after them, and goes on from there in 32-bit
// costs, the 16-bit ones widened: still never more than the true ones, so
// the same proof holds for the whole, in either width. After a while in
// 32 bits (four windows) it narrows the costs again (each cost the least
// of its own and the cap: again never more), staying wide twice as long
// each time it has to go back. Where the survivors do not meet within the window, or the
// whole does not prove, the caller codes the source again in 32 bits.
#include "codec/best_pass.h"

#include <optional>

namespace {

bool take_into_vector(void* context, const std::uint8_t* codes, std::size_t count)
{
    auto& out = *static_cast<std::vector<std::uint8_t>*>(context);
    out.insert(out.end(), codes, codes + count);
    return true;
}

// The states the window is proven over: those this far below the cap (in
// 16-bit units).
constexpr std::int32_t cheap_below = best_narrow_cap / 2;

// The live states less than cheap_below above the least cost into
// coder.lists[0]; their number.
template <class costs_type>
int cheap_states(best_coder& coder, const costs_type& costs, std::int32_t least, std::int32_t scale)
{
    std::uint16_t* list = coder.lists[0].data();
    int count = 0;
    for (int s = 0; s < state_count; ++s)
        if (best_live(costs, s) && best_cost_of(costs, s) - least < cheap_below * scale)
            list[count++] = static_cast<std::uint16_t>(s);
    return count;
}

// 16-bit costs in 32 bits, where a 32-bit unit is worth scale 16-bit ones.
void widen(const best_narrow_costs& narrow, std::int32_t scale, best_costs& wide)
{
    for (int i = 0; i < best_step_indexes; ++i)
        for (int p = best_row_pad; p <= best_row_pad + max_sample; ++p)
            wide.cost[i][p] =
                narrow.cost[i][p] >= best_narrow_unreachable ? best_unreachable : narrow.cost[i][p] * scale;
}

// 32-bit costs, less least, in 16 bits, held at the cap.
void narrow_down(const best_costs& wide, std::int32_t least, std::int32_t scale, best_narrow_costs& narrow)
{
    for (int i = 0; i < best_step_indexes; ++i)
        for (int p = best_row_pad; p <= best_row_pad + max_sample; ++p)
            narrow.cost[i][p] =
                wide.cost[i][p] >= best_unreachable / 2
                    ? best_narrow_unreachable
                    : static_cast<std::uint16_t>(std::min<std::int32_t>((wide.cost[i][p] - least) / scale, best_narrow_cap));
}

// The costs are kept at the end of every this many samples, until the codes
// up to there are written, so that a sequence that reached the cap is found
// out soon after, not only at the end, and the pass can go back to them.
constexpr std::int64_t kept_every = best_merge_test_every;
bool kept_at(std::int64_t t) { return t % kept_every == kept_every - 1; }

// What is kept at such a time: the costs in one width or the other, the
// least costs taken off up to there (in 32-bit units); and once the codes
// up to there are written, the decoder's state and the codes' error.
struct kept_point {
    bool wide = false;
    std::int64_t taken_off = 0;
    adpcm_state state {};
    std::int64_t error = 0;
};

// Times back to go, and stays in 32 bits: at most this many.
constexpr int most_resumes = 16;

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
    best_costs* wide_now = &coder.costs[0];
    best_costs* wide_next = &coder.costs[1];
    const int start = best_state_id(start_predicted, start_step_index);
    best_start_from(*now, start);
    best_start_from(*next, start);

    // On 8-bit samples a 16-bit unit is eight of the 32-bit step's: the
    // 16-bit step costs (p - x)^2, the 32-bit one 8 (p - x)^2. On targets
    // both take the 32-bit step's costs.
    const bool targets = source.read_targets != nullptr;
    const best_narrow_step narrow_step = targets ? coder.kernel.narrow_targets : coder.kernel.narrow;
    const std::int32_t scale = targets ? 1 : 8;
    // The width in use, and its least cost: in the 32-bit step's units
    // while wide, in 16-bit ones while not.
    bool wide = false;
    std::int32_t least_q32 = 0;
    std::uint16_t least_q16 = 0;
    // The least costs taken off every cost so far, in all, in 32-bit units.
    std::int64_t taken_off = 0;
    std::vector<best_narrow_costs>& kept = coder.narrow_kept;
    std::vector<best_costs>& kept_wide = coder.narrow_kept_wide;
    std::vector<kept_point> points(kept.size());
    auto slot = [&](std::int64_t t) { return static_cast<std::size_t>(t / kept_every) % kept.size(); };
    auto kept_cost = [&](std::int64_t t, int s) -> std::int64_t {
        const kept_point& point = points[slot(t)];
        return point.taken_off +
               (point.wide ? best_cost_of(kept_wide[slot(t)], s) : best_cost_of(kept[slot(t)], s) * scale);
    };

    // Codes up to time known are written, the sequence there at
    // known_state; decoded, their total squared error is error, in the
    // 32-bit step's units: (16 p - T)^2 less the fraction the step leaves
    // out, T^2 mod 32, for a target T in sixteenths (16 x for a sample x).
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
            const std::int64_t target = decoded.target(t), e = 16 * state.predicted - target;
            error += e * e - target * target % 32;
            if (kept_at(t)) {
                if (error != kept_cost(t, best_state_id(state.predicted, state.step_index))) return false;
                points[slot(t)].state = state;
                points[slot(t)].error = error;
            }
        }
        known = to;
        known_state = end;
        return decoded.ok;
    };

    // Going back: to the oldest kept costs still held at or before known,
    // or else to the start, in 32 bits from there; the time gone back to
    // (-1: the start), none where it has gone back too often.
    int resumes = 0;
    std::int64_t narrow_again = -1; // in 32 bits until this time
    bool fixed = false;
    int last_x = -1;
    auto go_back = [&](std::int64_t t) -> std::optional<std::int64_t> {
        if (resumes == most_resumes) return std::nullopt;
        const std::int64_t oldest = (t / kept_every - static_cast<std::int64_t>(kept.size()) + 2) * kept_every + kept_every - 1;
        // None held: back to the start.
        const std::int64_t held = std::max(oldest, kept_every - 1);
        const std::int64_t back = held <= known ? held : -1;
        if (back >= 0) {
            const kept_point point = points[slot(back)];
            if (point.wide) std::memcpy(wide_now, &kept_wide[slot(back)], sizeof *wide_now);
            else widen(kept[slot(back)], scale, *wide_now);
            taken_off = point.taken_off;
            state = point.state;
            error = point.error;
        } else {
            best_start_from(*wide_now, start);
            taken_off = 0;
            state = start_state;
            error = 0;
        }
        least_q32 = best_least_of(*wide_now);
        wide = true;
        fixed = false;
        last_x = -1;
        known = back;
        known_state = best_state_id(state.predicted, state.step_index);
        // The codes up to back, a whole number of bytes.
        writer.flush();
        writer.high_half = true;
        codes.resize(static_cast<std::size_t>((back + 1) / 2));
        coder.work.total += t - back;
        narrow_again = back + (4 * coder.window << resumes);
        ++resumes;
        ++(back >= 0 ? coder.statistics.narrow_resumed : coder.statistics.narrow_restarted);
        return back;
    };

    for (std::int64_t t = 0; reader.ok; ++t) {
        if (t == n) {
            // The end: proven where the codes join and their error is the
            // claimed total; else back, as for a stretch.
            const int end = wide ? best_cheapest(*wide_now) : best_cheapest(*now);
            const bool whole = n - 1 == known ? end == known_state : join(n - 1, end);
            const std::int64_t claimed =
                taken_off + (wide ? best_cost_of(*wide_now, end) : best_cost_of(*now, end) * scale);
            if (whole && error == claimed) break;
            const std::optional<std::int64_t> back = go_back(n - 1);
            if (!back) {
                ++coder.statistics.narrow_disproven;
                return false;
            }
            t = *back;
            continue;
        }
        // A sample, or a target.
        const int x = targets ? reader.target(t) : reader.at(t);
        best_choices& choices = coder.ring[static_cast<std::size_t>(t % coder.window)];
        // A fixed point, as in best_pass: the same sample again.
        if (x == last_x && fixed) {
            taken_off += wide ? least_q32 : least_q16 * scale;
            std::memcpy(&choices, &coder.ring[static_cast<std::size_t>((t - 1) % coder.window)], sizeof choices);
        } else if (wide) {
            taken_off += least_q32;
            least_q32 = coder.kernel.step(*wide_now, least_q32, targets ? x : 16 * x, *wide_next, choices);
            fixed = x == last_x && std::memcmp(wide_now, wide_next, sizeof *wide_now) == 0;
            std::swap(wide_now, wide_next);
        } else {
            taken_off += least_q16 * scale;
            least_q16 = narrow_step(*now, least_q16, x, *next, choices);
            fixed = x == last_x && std::memcmp(now, next, sizeof *now) == 0;
            std::swap(now, next);
        }
        last_x = x;
        best_count_step(coder);
        if (kept_at(t)) {
            kept_point& point = points[slot(t)];
            point.wide = wide;
            point.taken_off = taken_off;
            if (wide) std::memcpy(&kept_wide[slot(t)], wide_now, sizeof *wide_now);
            else kept[slot(t)] = *now;
            if (wide && t >= narrow_again && resumes < most_resumes) {
                narrow_down(*wide_now, least_q32, scale, *now);
                taken_off += least_q32;
                least_q16 = 0;
                wide = false;
                fixed = false;
            }
        }
        const bool full = t - known == coder.window;
        if (!full && t % best_merge_test_every != 0) continue;
        int merge_state;
        const int cheap =
            wide ? cheap_states(coder, *wide_now, least_q32, scale) : cheap_states(coder, *now, least_q16, 1);
        const std::int64_t merged = best_merge_point(coder, cheap, known, t, merge_state);
        if (merged > known) {
            ++coder.statistics.merges;
            if (!join(merged, merge_state)) {
                const std::optional<std::int64_t> back = go_back(t);
                if (!back) {
                    ++coder.statistics.narrow_disproven;
                    return false;
                }
                t = *back;
            }
        } else if (full) {
            ++coder.statistics.narrow_unmet;
            return false;
        }
    }
    if (!reader.ok || !decoded.ok) return false;
    writer.flush();
    ++coder.statistics.narrow_passes;
    return true;
}

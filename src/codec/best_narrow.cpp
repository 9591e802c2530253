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

// 16-bit costs in 32 bits, where a 16-bit unit is worth scale 32-bit ones.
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

// The 16-bit pass's policy for the window driver (best_pass.h). Codes up to
// time known are written, the sequence there at known_state; decoded, their
// total squared error is error, in the 32-bit step's units: (16 p - T)^2
// less the fraction the step leaves out, T^2 mod 32, for a target T in
// sixteenths (16 x for a sample x).
struct narrow_pass {
    best_coder& coder;
    best_writer& writer;
    best_pass& pass;
    const best_source& source;
    std::int64_t n;
    std::int64_t known = -1;
    int known_state = 0;
    best_reader decoded {};
    adpcm_state state = start_state;
    std::int64_t error = 0;
    std::vector<kept_point> points {};
    // Times gone back, and stays in 32 bits until narrow_again.
    int resumes = 0;
    std::int64_t narrow_again = -1;
    bool stopped = false;

    std::size_t slot(std::int64_t t) const { return static_cast<std::size_t>(t / kept_every) % points.size(); }
    std::int64_t kept_cost(std::int64_t t, int s) const
    {
        const kept_point& point = points[slot(t)];
        return point.taken_off + (point.wide ? best_cost_of(coder.narrow_kept_wide[slot(t)], s)
                                             : best_cost_of(coder.narrow_kept[slot(t)], s) * pass.scale);
    }

    bool going() const { return !stopped && pass.reader.ok; }
    // Keeps the costs now and then, and narrows them again after a while
    // in 32 bits.
    void stepped(std::int64_t t)
    {
        if (!kept_at(t)) return;
        kept_point& point = points[slot(t)];
        point.wide = !pass.narrow;
        point.taken_off = pass.taken_off;
        if (!pass.narrow) std::memcpy(&coder.narrow_kept_wide[slot(t)], pass.now, sizeof *pass.now);
        else coder.narrow_kept[slot(t)] = *pass.narrow_now;
        if (!pass.narrow && t >= narrow_again && resumes < most_resumes) {
            narrow_down(*pass.now, pass.least_q32, pass.scale, *pass.narrow_now);
            pass.taken_off += pass.least_q32;
            pass.least_q16 = 0;
            pass.narrow = true;
    // Its costs are set from outside as it goes back and narrows again.
    pass.cycles = false;
            pass.fixed = false;
        }
    }
    bool searching() const { return false; }
    void testing(std::int64_t) {}
    bool skips_stale() const { return false; }
    std::int64_t merge_point(std::int64_t reach, std::int64_t t, int& merge_state)
    {
        const int cheap = pass.narrow ? cheap_states(coder, *pass.narrow_now, pass.least_q16, 1)
                                      : cheap_states(coder, *pass.now, pass.least_q32, pass.scale);
        return best_merge_point(coder, cheap, reach, t, merge_state);
    }
    std::int64_t met(std::int64_t t, std::int64_t merged, int merge_state)
    {
        ++coder.statistics.merges;
        if (join(merged, merge_state)) return t;
        const std::optional<std::int64_t> back = go_back(t);
        if (back) return *back;
        ++coder.statistics.narrow_disproven;
        stopped = true;
        return t;
    }
    // The survivors did not meet in the window: given up.
    std::int64_t unmet(std::int64_t t)
    {
        ++coder.statistics.narrow_unmet;
        stopped = true;
        return t;
    }

    // Writes the codes of known + 1 .. to, traced back from state end;
    // false where they do not come to known_state, or their error is not
    // what the kept costs claim.
    bool join(std::int64_t to, int end)
    {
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
    }

    // Going back: to the oldest kept costs still held at or before known,
    // or else to the start, in 32 bits from there; the time gone back to
    // (-1: the start), none where it has gone back too often.
    std::optional<std::int64_t> go_back(std::int64_t t)
    {
        if (resumes == most_resumes) return std::nullopt;
        const std::int64_t oldest =
            (t / kept_every - static_cast<std::int64_t>(points.size()) + 2) * kept_every + kept_every - 1;
        // None held: back to the start.
        const std::int64_t held = std::max(oldest, kept_every - 1);
        const std::int64_t back = held <= known ? held : -1;
        if (back >= 0) {
            const kept_point point = points[slot(back)];
            if (point.wide) std::memcpy(pass.now, &coder.narrow_kept_wide[slot(back)], sizeof *pass.now);
            else widen(coder.narrow_kept[slot(back)], pass.scale, *pass.now);
            pass.taken_off = point.taken_off;
            state = point.state;
            error = point.error;
        } else {
            best_start_from(*pass.now, best_state_id(start_predicted, start_step_index));
            pass.taken_off = 0;
            state = start_state;
            error = 0;
        }
        pass.least_q32 = best_least_of(*pass.now);
        pass.narrow = false;
        pass.forget();
        known = back;
        known_state = best_state_id(state.predicted, state.step_index);
        // The codes up to back, a whole number of bytes.
        writer.flush();
        writer.high_half = true;
        coder.narrow_codes.resize(static_cast<std::size_t>((back + 1) / 2));
        coder.work.total += t - back;
        narrow_again = back + (4 * coder.window << resumes);
        ++resumes;
        ++(back >= 0 ? coder.statistics.narrow_resumed : coder.statistics.narrow_restarted);
        return back;
    }
};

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
    best_pass pass {coder, reader, &coder.costs[0], &coder.costs[1]};
    pass.narrow = true;
    // Its costs are set from outside as it goes back and narrows again.
    pass.cycles = false;
    pass.narrow_now = &coder.narrow_costs[0];
    pass.narrow_next = &coder.narrow_costs[1];
    pass.narrow_step = best_narrow_step_for(coder.kernel, source.objective);
    pass.narrow_on_samples = source.objective == best_objective::samples;
    pass.scale = best_narrow_scale(source.objective);
    const int start = best_state_id(start_predicted, start_step_index);
    best_start_from(*pass.narrow_now, start);
    best_start_from(*pass.narrow_next, start);
    narrow_pass policy {coder, writer, pass, source, n};
    policy.known_state = start;
    policy.points.resize(coder.narrow_kept.size());
    policy.decoded.source = &source;
    for (std::int64_t from = 0;;) {
        best_drive_window(pass, policy, from, n);
        if (policy.stopped) return false;
        if (!reader.ok) break;
        // The end: proven where the codes join and their error is the
        // claimed total; else back, as for a stretch.
        const int end = pass.narrow ? best_cheapest(*pass.narrow_now) : best_cheapest(*pass.now);
        const bool whole = n - 1 == policy.known ? end == policy.known_state : policy.join(n - 1, end);
        const std::int64_t claimed =
            pass.taken_off + (pass.narrow ? best_cost_of(*pass.narrow_now, end) * pass.scale : best_cost_of(*pass.now, end));
        if (whole && policy.error == claimed) break;
        const std::optional<std::int64_t> back = policy.go_back(n - 1);
        if (!back) {
            ++coder.statistics.narrow_disproven;
            return false;
        }
        from = *back + 1;
    }
    if (!reader.ok || !policy.decoded.ok) return false;
    writer.flush();
    ++coder.statistics.narrow_passes;
    return true;
}

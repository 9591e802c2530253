// SPDX-License-Identifier: MIT
// Inside the least-squares coder: what its passes over the samples share,
// the window of encode_best.cpp and the redone stretches of best_redo.cpp.
#pragma once

#include "codec/best_moves.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <iterator>

// Samples between two tests of whether the survivors have met.
inline constexpr std::int64_t best_merge_test_every = 256;

// Kernel steps between two reports of progress, a power of two.
inline constexpr std::int64_t best_steps_between_reports = 1 << 13;

// Reads the samples a pass needs, a piece at a time, in order, as targets in
// sixteenths of a level. Times are sample numbers: the state at time t is
// the one after sample t, and time -1 is start_state.
struct best_reader {
    static constexpr std::int64_t piece_length = 1 << 16;
    const best_source* source = nullptr;
    // On the heap, not the stack: a stretch redone in pieces holds a reader
    // at each depth, and a stack that cannot grow ends the process where a
    // failed allocation is a failure the program reports.
    std::unique_ptr<std::uint16_t[]> piece = std::make_unique_for_overwrite<std::uint16_t[]>(piece_length);
    std::unique_ptr<std::uint8_t[]> samples;
    std::int64_t first = 0, count = 0;
    bool ok = true;

    // The target of sample t; after a failed read, ok is false and the
    // targets are 0.
    int target(std::int64_t t)
    {
        if (t < first || t >= first + count) {
            first = t;
            count = std::min<std::int64_t>(piece_length, source->sample_count - t);
            if (ok) ok = source->objective == best_objective::targets
                             ? source->read_targets(source->context, first, piece.get(), count)
                             : read_samples();
            if (!ok) std::fill_n(piece.get(), piece_length, 0);
        }
        return piece[t - first];
    }
    // Sample t of a source of samples.
    int at(std::int64_t t) { return target(t) >> 4; }

private:
    bool read_samples()
    {
        if (!samples) samples = std::make_unique_for_overwrite<std::uint8_t[]>(piece_length);
        if (!source->read(source->context, first, samples.get(), count)) return false;
        for (std::int64_t i = 0; i < count; ++i) piece[i] = static_cast<std::uint16_t>(samples[i] << 4);
        return true;
    }
};

// What the passes need of either width of costs (best_costs, 32 bits, or
// best_narrow_costs, 16).
inline std::int32_t best_unreachable_in(const best_costs&) { return best_unreachable; }
inline std::int32_t best_unreachable_in(const best_narrow_costs&) { return best_narrow_unreachable; }

template <class costs_type>
std::int32_t best_cost_of(const costs_type& costs, int state)
{
    return costs.cost[state >> 8][best_row_pad + (state & 0xFF)];
}

// Costs with one live state, where a pass starts: start_state, or a state
// that the best sequence is proven to pass through.
template <class costs_type>
void best_start_from(costs_type& costs, int state)
{
    std::fill(&costs.cost[0][0], &costs.cost[0][0] + sizeof costs.cost / sizeof costs.cost[0][0],
              best_unreachable_in(costs));
    costs.cost[state >> 8][best_row_pad + (state & 0xFF)] = 0;
}

template <class costs_type>
bool best_live(const costs_type& costs, int state)
{
    return best_cost_of(costs, state) < best_unreachable_in(costs);
}

// The cheapest state, the first in state order on a tie.
template <class costs_type>
int best_cheapest(const costs_type& costs)
{
    int cheapest = 0;
    std::int32_t least = best_unreachable_in(costs);
    for (int state = 0; state < state_count; ++state) {
        const std::int32_t cost = best_cost_of(costs, state);
        if (cost < least) least = cost, cheapest = state;
    }
    return cheapest;
}

// The state at the sample before, by the choices recorded for a sample.
inline int best_source_of(const best_choices& choices, int state, int* code = nullptr)
{
    int predicted = state & 0xFF, step_index = state >> 8;
    const int c = best_step_back(choices, predicted, step_index);
    if (code) *code = c;
    return best_state_id(predicted, step_index);
}

// Gathers the codes into bytes, high nibble first, and hands them on.
struct best_writer {
    const best_sink* sink = nullptr;
    std::uint8_t bytes[4096];
    std::size_t count = 0;
    bool high_half = true;
    bool ok = true;

    void code(int c)
    {
        if (high_half) {
            bytes[count] = static_cast<std::uint8_t>(c << 4);
        } else {
            bytes[count] = static_cast<std::uint8_t>(bytes[count] | c);
            if (++count == sizeof bytes) flush();
        }
        high_half = !high_half;
    }
    void flush()
    {
        if (ok && count > 0) ok = sink->keep(sink->context, bytes, count);
        count = 0;
    }
};

// The least live cost.
std::int32_t best_least_of(const best_costs& costs);

// What an objective asks of the 16-bit step: the kernel's step for it (null
// where it has none), and how many of the 32-bit step's units one of its
// costs' units is worth: on 8-bit samples the 16-bit step costs (p - x)^2,
// the 32-bit one 8 (p - x)^2; on targets both take the 32-bit step's costs.
inline best_narrow_step best_narrow_step_for(const best_kernel& kernel, best_objective objective)
{
    return objective == best_objective::targets ? kernel.narrow_targets : kernel.narrow;
}
inline std::int32_t best_narrow_scale(best_objective objective)
{
    return objective == best_objective::targets ? 1 : 8;
}

// Reports the coder's work done as a fraction, if it is asked for.
void best_report(const best_coder& coder);

// Work found to come: steps, foreseen as far as they were.
void best_add_work(best_coder& coder, std::int64_t steps);

// The steps that working out a stretch of this many samples takes, about:
// one a sample where its pieces fit the window, two where they are cut
// again, and twice that where its codes cannot be held (best_redo.cpp).
std::int64_t best_stretch_work(const best_coder& coder, std::int64_t length);

// The work foreseen where the codes are proven up to known and the pass has
// stepped up to t of n samples: a stretch open since known (where open) as
// far as it has come, at what one running to the end would cost a sample;
// and the samples after t at the rate of work added so far, that stretch's
// included. On one stretch to the end that is the stretch's whole work; on
// a sound of many stretches, each closing before the end, it is what they
// have cost so far.
void best_foresee(best_coder& coder, std::int64_t known, std::int64_t t, std::int64_t n, bool open);

// Counts one kernel step, reporting now and then.
inline void best_count_step(best_coder& coder)
{
    if ((++coder.work.done & (best_steps_between_reports - 1)) == 0) best_report(coder);
}

// One pass of the coder over a stretch: one step takes sample t into the
// costs at time t, in 32-bit costs (now), or in 16-bit ones while narrow
// (the 16-bit pass, best_narrow.cpp). Least costs carry their units in
// their names: _q32 in the 32-bit step's, _q16 in the 16-bit costs' (scale
// of them make one of the 32-bit step's).
//
// A step whose costs come out as they went in, on the same target as the
// step before, is a fixed point: on that target again every later step is
// the same, so its choices are copied and the kernel is not run. Digital
// silence and held notes are coded so. Likewise a cycle: where the targets
// repeat with a period p and the costs after a step are those of p steps
// before, each later step on the same target as p steps before comes out
// as that step did, its costs and choices kept from then (a square wave is
// coded so). This is the one place these rules are kept, for every pass.
// Where the costs are set from outside, start_from must be called.
struct best_pass {
    best_coder& coder;
    best_reader& reader;
    // now: the costs at the last step. The pass starts with the two of
    // coder.costs; next is always one of them, never now, which may also be
    // a step kept in coder.cycle.
    best_costs* now;
    best_costs* next;
    std::int32_t least_q32 = 0; // of now
    bool fixed = false;
    int last_target = -1;
    const best_choices* last_choices = nullptr;
    std::int64_t kernel_runs = 0; // steps not copied from a fixed point or a cycle
    // The least costs taken off every cost so far, in all, in the 32-bit
    // step's units.
    std::int64_t taken_off = 0;
    // The 16-bit costs, used while narrow, and their step, which takes
    // samples (targets in sixteenths, the 32-bit step's units, with
    // best_objective::targets).
    bool narrow = false;
    best_narrow_costs* narrow_now = nullptr;
    best_narrow_costs* narrow_next = nullptr;
    best_narrow_step narrow_step = nullptr;
    bool narrow_on_samples = true;
    std::int32_t scale = 1;
    std::uint16_t least_q16 = 0; // of narrow_now
    // Cycles, looked for in 32 bits where cycles is set: the targets of the
    // last steps (by steps), for each period p the steps in a row whose
    // target is the one p before, the first of the steps in a row kept in
    // coder.cycle (-1: none), and the cycle the pass is in (period 0: none)
    // from its first step.
    bool cycles = true;
    std::int64_t steps = 0;
    int recent[best_most_period] {};
    int repeats[best_most_period + 1] {};
    std::int64_t kept_from = -1;
    int period = 0;
    std::int64_t cycle_first = 0;

    // Targets repeated this many times in a row, at a period, before the
    // steps are kept to look for a cycle of costs.
    static constexpr int repeats_before_keeping = 2 * best_most_period;
    static constexpr int cycle_slots = best_most_period + 1;

    void step(std::int64_t t, best_choices& choices)
    {
        const int target = reader.target(t);
        const bool again = target == last_target;
        taken_off += narrow ? std::int64_t {least_q16} * scale : least_q32;
        bool keep = false;
        if (cycles) {
            for (int p = 2; p <= best_most_period; ++p)
                repeats[p] = steps >= p && target == recent[(steps - p) % best_most_period] ? repeats[p] + 1 : 0;
            recent[steps % best_most_period] = target;
            for (int p = 2; p <= best_most_period; ++p) keep = keep || repeats[p] >= repeats_before_keeping;
        }
        if (again && fixed) {
            if (last_choices != &choices) std::memcpy(&choices, last_choices, sizeof choices);
            period = 0;
            kept_from = -1;
        } else if (narrow) {
            least_q16 = narrow_step(*narrow_now, least_q16, narrow_on_samples ? target >> 4 : target, *narrow_next,
                                    choices);
            ++kernel_runs;
            fixed = again && std::memcmp(narrow_now, narrow_next, sizeof *narrow_now) == 0;
            std::swap(narrow_now, narrow_next);
        } else if (period > 0 && repeats[period] > 0) {
            // In the cycle: this step as the one a period before.
            best_cycle_step& then = coder.cycle[static_cast<std::size_t>(
                (cycle_first + (steps - cycle_first) % period) % cycle_slots)];
            if (&then.choices != &choices) std::memcpy(&choices, &then.choices, sizeof choices);
            fixed = again && std::memcmp(now, &then.costs, sizeof *now) == 0;
            now = &then.costs;
            least_q32 = then.least;
            ++coder.statistics.cycle_steps;
        } else {
            if (period > 0) kept_from = -1;
            period = 0;
            // Not kept where its slot holds the costs it starts from.
            best_cycle_step* slot =
                keep ? &coder.cycle[static_cast<std::size_t>(steps % cycle_slots)] : nullptr;
            if (slot && &slot->costs == now) slot = nullptr;
            best_costs* into = slot ? &slot->costs : next;
            least_q32 = coder.kernel.step(*now, least_q32, target, *into, choices);
            ++kernel_runs;
            fixed = again && std::memcmp(now, into, sizeof *now) == 0;
            best_costs* const before = now;
            now = into;
            if (!slot) {
                next = is_home(before) ? before : other_home(into);
                kept_from = -1;
            } else {
                std::memcpy(&slot->choices, &choices, sizeof choices);
                slot->least = least_q32;
                if (kept_from < 0) kept_from = steps;
                for (int p = 2; p <= best_most_period && period == 0; ++p)
                    if (repeats[p] >= repeats_before_keeping && steps - p >= kept_from &&
                        std::memcmp(into, &coder.cycle[static_cast<std::size_t>((steps - p) % cycle_slots)].costs,
                                    sizeof *into) == 0) {
                        period = p;
                        cycle_first = steps - p + 1;
                    }
            }
        }
        ++steps;
        last_target = target;
        last_choices = &choices;
        best_count_step(coder);
    }
    // In 32 bits from one live state, or from costs.
    void start_from(int state)
    {
        home();
        best_start_from(*now, state);
        least_q32 = 0;
    }
    void start_from(const best_costs& costs)
    {
        home();
        std::memcpy(now, &costs, sizeof *now);
        least_q32 = best_least_of(costs);
    }
    // Steps before are of no use from here: now one of coder.costs.
    void forget()
    {
        fixed = false;
        last_target = -1;
        steps = 0;
        kept_from = -1;
        period = 0;
        std::fill(std::begin(repeats), std::end(repeats), 0);
    }

private:
    bool is_home(const best_costs* costs) const { return costs == &coder.costs[0] || costs == &coder.costs[1]; }
    best_costs* other_home(const best_costs* costs) const
    {
        return costs == &coder.costs[0] ? &coder.costs[1] : &coder.costs[0];
    }
    void home()
    {
        if (!is_home(now)) now = other_home(next);
        fixed = false;
        kept_from = -1;
        period = 0;
    }
};

// The window driver, the one loop of every pass over the samples (the one
// pass of encode_best.cpp, the 16-bit pass of best_narrow.cpp, a thread's
// slice in best_threads.cpp), which differ only in a policy. It steps
// samples begin .. end - 1 into the ring; every best_merge_test_every
// samples, and when the ring is full since policy.known (the time the
// codes are proven up to), it asks whether the survivors have met since.
// The policy has:
//   known          as above;
//   going()        false to stop before the next step;
//   stepped(t)     after each step;
//   searching()    whether the ring has filled without a meeting since known:
//                  the test then traces back a whole window, so it is run
//                  less often;
//   testing(t)     before each test;
//   skips_stale()  whether a test may be left out where no kernel ran since
//                  one that found nothing (at a fixed point or in a cycle it
//                  could only put a proof off);
//   merge_point(reach, t, state)  best_merge_point over the states it
//                  proves the window over;
//   met(t, merged, state)  the survivors met at merged, in state;
//   unmet(t)       the ring is full without a meeting;
// the last two return the time after which to go on.
template <class policy_type>
void best_drive_window(best_pass& pass, policy_type& policy, std::int64_t begin, std::int64_t end)
{
    best_coder& coder = pass.coder;
    std::int64_t runs_at_test = -1;
    bool met = false;
    for (std::int64_t t = begin; t < end && policy.going(); ++t) {
        pass.step(t, coder.ring[static_cast<std::size_t>(t % coder.window)]);
        policy.stepped(t);
        const bool full = t - policy.known == coder.window;
        const std::int64_t every =
            policy.searching() ? std::max(best_merge_test_every, coder.window / 4) : best_merge_test_every;
        if (!full && t % every != 0) continue;
        policy.testing(t);
        const bool stale = policy.skips_stale() && pass.kernel_runs == runs_at_test && !met;
        if (stale && !full) continue;
        runs_at_test = pass.kernel_runs;
        // Within the ring: the last window's choices.
        const std::int64_t reach = std::max(policy.known, t - coder.window);
        int state = 0;
        const std::int64_t merged = stale ? reach : policy.merge_point(reach, t, state);
        met = merged > reach;
        if (met) t = policy.met(t, merged, state);
        else if (full) t = policy.unmet(t);
    }
}

// Coders on other threads that run jobs side by side, for the pieces of a
// long stretch (best_redo.cpp): run gives each of up to `most` jobs a coder
// of its own and returns once all are done; the coders keep what the jobs
// left in their rings until run is called again.
struct best_helpers {
    int most = 0;
    // The samples every coder's ring holds, at least.
    std::int64_t ring_length = 0;
    void* context = nullptr;
    using job = void (*)(void* argument, int index, best_coder& coder);
    // Each job's coder into coders[index].
    void (*run)(void* context, best_coder& caller, int jobs, job work, void* argument, best_coder** coders) = nullptr;
};

// Emits the codes of samples a + 1 .. b, the best sequence from state from
// at a to state end at b, working it out in pieces where it is longer than
// the window (best_redo.cpp).
void best_redo(best_coder& coder, const best_source& source, best_writer& writer, std::int64_t a, int from,
               std::int64_t b, int end);

// The same where the pass that found the stretch saved the costs at the
// times cuts (in a + 1 .. b - 1, in order) in coder.saved[0 ..]; the
// checkpoints from first_free on are free.
void best_emit_stretch(best_coder& coder, const best_source& source, best_writer& writer, std::int64_t a, int from,
                       const std::vector<std::int64_t>& cuts, std::int64_t b, int end, int first_free);

// Costs saved at times in a stretch, in order, in coder.saved[0 ..], for
// best_emit_stretch: at most `most`, at least `spacing` apart; where they
// are all taken, every other one is dropped and the spacing doubles, so the
// pieces between them stay even at any length of stretch.
struct best_cuts {
    std::vector<std::int64_t> times;
    std::size_t most = 1;
    std::int64_t spacing = 1;

    // Whether costs at t would be kept: none yet, or far enough on.
    bool due(std::int64_t t) const { return times.empty() || t - times.back() >= spacing; }
    // Keeps the costs at t, where due, making room where all are taken.
    void offer(best_coder& coder, std::int64_t t, const best_costs& costs)
    {
        if (!due(t)) return;
        if (times.size() == most) {
            thin(coder);
            spacing *= 2;
            if (!due(t)) return;
        }
        add(coder, t, costs);
    }
    // None, the spacing back to first.
    void clear(std::int64_t first)
    {
        times.clear();
        spacing = first;
    }

    void add(best_coder& coder, std::int64_t t, const best_costs& costs)
    {
        if (times.size() == most) thin(coder);
        std::memcpy(&coder.saved[times.size()], &costs, sizeof costs);
        times.push_back(t);
    }
    // Keeps every other cut, the later of each pair.
    void thin(best_coder& coder)
    {
        for (std::size_t k = 1; k < times.size(); k += 2) {
            std::memcpy(&coder.saved[k / 2], &coder.saved[k], sizeof coder.saved[k]);
            times[k / 2] = times[k];
        }
        times.resize(times.size() / 2);
    }
    // Those before t only.
    void keep_before(std::int64_t t)
    {
        while (!times.empty() && times.back() >= t) times.pop_back();
    }
};

// Writes the codes of samples a + 1 .. b from the choices in the ring, from
// state end at b back to a; returns the state it comes to at a.
int best_trace_codes(best_coder& coder, best_writer& writer, std::int64_t a, std::int64_t b, int end);

// The latest time after a, up to t, at which every state in a list has one
// ancestor, which it puts in state; a when there is none. The ring holds the
// choices of samples a + 1 .. t. The list is the first count states of
// coder.lists[0].
std::int64_t best_merge_point(best_coder& coder, int count, std::int64_t a, std::int64_t t, int& state);

// The same for every live state at t.
std::int64_t best_merge_point(best_coder& coder, const best_costs& costs, std::int64_t a, std::int64_t t, int& state);

// The codes of samples a + 1 .. b from the choices in the ring, from state
// end at b back to a, one a byte, into coder.codes; returns the state it
// comes to at a.
int best_trace(best_coder& coder, std::int64_t a, std::int64_t b, int end);

// The pass over the samples in 16 bits (best_narrow.cpp): true when its
// codes are proven to be the least-squares ones, in coder.narrow_codes;
// false when they are not, or a read failed.
bool best_narrow_pass(best_coder& coder, const best_source& source, std::int64_t n);

// The pass over the samples by slices on threads (best_threads.cpp).
bool encode_best_threads(best_coder& coder, const best_source& source, best_writer& writer);

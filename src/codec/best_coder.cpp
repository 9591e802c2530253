// SPDX-License-Identifier: MIT
// What every pass of the least-squares coder shares: making the coder, the
// merge test (the time at which the survivors have one ancestor), tracing
// codes back through the ring, the least cost and the work foreseen
// (docs/best-coder.md).
// The passes (encode_best.cpp, best_narrow.cpp, best_threads.cpp,
// best_redo.cpp) call these; these call no pass.
#include "codec/best_pass.h"
#include "codec/kernels.h"

best_coder make_best_coder(const best_kernel& kernel, std::int64_t window, int checkpoints)
{
    best_coder coder;
    coder.kernel = kernel;
    coder.window = window;
    coder.checkpoints = checkpoints;
    // Left unset, as every row is written before it is read: a thread's coder
    // takes its pages as it goes, not all at once on the thread that makes it.
    coder.ring = std::make_unique_for_overwrite<best_choices[]>(static_cast<std::size_t>(window));
    // Left unset: a long stretch outside the window, the only user, writes
    // the ones it reads, and most sources never touch them.
    coder.saved = std::make_unique_for_overwrite<best_costs[]>(static_cast<std::size_t>(checkpoints));
    coder.costs = std::make_unique<best_costs[]>(2);
    coder.cycle = std::make_unique<best_cycle_step[]>(best_most_period + 1);
    // Their costs are stepped from: their padding unreachable, as above.
    for (int k = 0; k <= best_most_period; ++k)
        best_start_from(coder.cycle[k].costs, best_state_id(start_predicted, start_step_index));
    if (kernel.narrow) {
        coder.narrow_costs = std::make_unique<best_narrow_costs[]>(2);
        coder.narrow_kept.resize(static_cast<std::size_t>(window / best_merge_test_every + 2));
        coder.narrow_kept_wide.resize(coder.narrow_kept.size());
    }
    // The rows' padding is never written: it stays unreachable.
    best_start_from(coder.costs[0], best_state_id(start_predicted, start_step_index));
    best_start_from(coder.costs[1], best_state_id(start_predicted, start_step_index));
    coder.codes.resize(static_cast<std::size_t>(window));
    coder.marks.resize(state_count);
    for (auto& list : coder.lists) list.resize(state_count);
    return coder;
}

best_coder make_best_coder() { return make_best_coder(chosen_best_kernel()); }

std::int64_t best_merge_point(best_coder& coder, const best_costs& costs, std::int64_t a, std::int64_t t, int& state)
{
    std::uint16_t* list = coder.lists[0].data();
    int count = 0;
    for (int s = 0; s < state_count; ++s)
        if (best_live(costs, s)) list[count++] = static_cast<std::uint16_t>(s);
    return best_merge_point(coder, count, a, t, state);
}

std::int64_t best_merge_point(best_coder& coder, int count, std::int64_t a, std::int64_t t, int& state)
{
    std::uint16_t* list = coder.lists[0].data();
    std::uint16_t* older = coder.lists[1].data();
    for (std::int64_t at = t; at > a; --at) {
        if (count == 1) {
            state = list[0];
            return at;
        }
        if (++coder.mark == 0) {
            std::fill(coder.marks.begin(), coder.marks.end(), 0);
            coder.mark = 1;
        }
        const best_choices& choices = coder.ring[static_cast<std::size_t>(at % coder.window)];
        int older_count = 0;
        for (int k = 0; k < count; ++k) {
            const int source = best_source_of(choices, list[k]);
            if (coder.marks[static_cast<std::size_t>(source)] != coder.mark) {
                coder.marks[static_cast<std::size_t>(source)] = coder.mark;
                older[older_count++] = static_cast<std::uint16_t>(source);
            }
        }
        std::swap(list, older);
        count = older_count;
    }
    return a;
}

std::int32_t best_least_of(const best_costs& costs)
{
    std::int32_t least = best_unreachable;
    for (int i = 0; i < best_step_indexes; ++i)
        for (int p = 0; p <= max_sample; ++p) least = std::min(least, costs.cost[i][best_row_pad + p]);
    return least;
}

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

void best_report(const best_coder& coder)
{
    const best_work& work = coder.work;
    if (work.progress && work.total > 0)
        work.progress->report(work.progress->context,
                              static_cast<double>(work.done) /
                                  static_cast<double>(work.total + work.foreseen + work.ahead));
}

void best_add_work(best_coder& coder, std::int64_t steps)
{
    coder.work.total += steps;
    coder.work.foreseen = std::max<std::int64_t>(0, coder.work.foreseen - steps);
}

std::int64_t best_stretch_work(const best_coder& coder, std::int64_t length)
{
    std::int64_t steps = length <= coder.window * std::max(1, coder.checkpoints / 2) ? length : 2 * length;
    return length <= coder.held_limit ? steps : 2 * steps;
}

void best_foresee(best_coder& coder, std::int64_t known, std::int64_t t, std::int64_t n, bool open)
{
    best_work& work = coder.work;
    double so_far = 0;
    if (open && n - 1 > known) {
        const std::int64_t to_end = n - 1 - known;
        so_far = static_cast<double>(best_stretch_work(coder, to_end)) / static_cast<double>(to_end) *
                 static_cast<double>(t - known);
    }
    work.foreseen = static_cast<std::int64_t>(so_far);
    const double added = static_cast<double>(work.total - work.planned) + so_far;
    const std::int64_t after = std::max<std::int64_t>(0, n - 1 - t);
    work.ahead = static_cast<std::int64_t>(added / static_cast<double>(t + 1) * static_cast<double>(after));
}

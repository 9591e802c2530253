// SPDX-License-Identifier: MIT
// The least-squares coder on threads: the samples are cut into slices, each
// coded on a thread of its own from a guess of the costs at its start, and
// joined in order on the caller's thread, where every guess is checked
// (docs/best-coder.md).
//
// A slice's pass starts a warm-up before the slice from every state at the
// same cost; costs so started soon equal the true ones up to a constant,
// after which every choice is the one the pass over everything makes. Its
// pass finds the states that the best sequence is proven to pass through,
// as the window does, and the codes between them. The join compares the
// slice's starting costs with the true costs at that sample, which the
// slice before ends with: where they differ by more than one constant, the
// slice is coded again from the true costs. The stretches that no slice
// proves (a slice's first samples, before the survivors meet; a ring that
// fills without their meeting) lie between two proven states, and are
// worked out exactly between them (best_redo.cpp), through the costs each
// slice saves a window apart. So the codes are those of one pass, on any
// number of threads.
#include "codec/best_pass.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr std::int64_t warm_up = 1024;
constexpr std::int64_t worker_window = 1024;
constexpr int most_threads = 8;

struct proven {
    std::int64_t time;
    int state;
    bool traced; // the codes from the point before to here are in the slice's codes
};

struct slice_result {
    std::int64_t begin = 0, end = 0; // samples begin .. end - 1
    best_costs start_costs, end_costs; // at begin - 1 and end - 1, least cost 0
    std::vector<proven> points;
    std::vector<std::uint8_t> codes;
    std::int64_t kernel_runs = 0; // steps not copied from a fixed point
    // Costs every so many samples: true ones, once the slice's start is, for
    // the stretches the slices prove nothing in.
    std::vector<std::int64_t> cut_times;
    std::vector<best_costs> cut_costs;
    bool ok = true;
};

void normalise(best_costs& costs)
{
    const std::int32_t least = best_least_of(costs);
    for (auto& row : costs.cost)
        for (int p = 0; p <= max_sample; ++p)
            if (row[best_row_pad + p] < best_unreachable) row[best_row_pad + p] -= least;
}

bool same_costs(const best_costs& a, const best_costs& b)
{
    for (int i = 0; i < best_step_indexes; ++i)
        if (!std::equal(a.cost[i] + best_row_pad, a.cost[i] + best_row_pad + max_sample + 1, b.cost[i] + best_row_pad))
            return false;
    return true;
}

// A slice's policy for the window driver (best_pass.h): it proves points
// as the one pass does, and where the ring fills without a meeting leaves
// what comes next to a redo in the join.
struct slice_pass {
    best_coder& coder;
    best_pass& pass;
    slice_result& slice;
    std::int64_t cut_every;
    std::int64_t known;
    bool have_known = false;
    std::size_t cut_count = 0;

    bool going() const { return true; }
    void stepped(std::int64_t t)
    {
        if ((t + 1 - slice.begin) % cut_every == 0 && t < slice.end - 1) {
            if (slice.cut_costs.size() == cut_count) slice.cut_costs.emplace_back();
            std::memcpy(&slice.cut_costs[cut_count++], pass.now, sizeof *pass.now);
            slice.cut_times.push_back(t);
        }
    }
    bool searching() const { return !have_known; }
    void testing(std::int64_t) {}
    // Steps at a fixed point since a test that found nothing: taken as
    // finding nothing again.
    bool skips_stale() const { return true; }
    std::int64_t merge_point(std::int64_t reach, std::int64_t t, int& state)
    {
        return best_merge_point(coder, *pass.now, reach, t, state);
    }
    std::int64_t met(std::int64_t t, std::int64_t merged, int state)
    {
        prove(merged, state);
        return t;
    }
    // Nothing proven within the ring: what comes next is joined by a redo.
    std::int64_t unmet(std::int64_t t)
    {
        known = t;
        have_known = false;
        return t;
    }
    void prove(std::int64_t time, int state)
    {
        if (have_known) {
            best_trace(coder, known, time, state);
            slice.codes.insert(slice.codes.end(), coder.codes.begin(), coder.codes.begin() + (time - known));
        }
        slice.points.push_back({time, state, have_known});
        known = time;
        have_known = true;
    }
};

// Codes a slice from the true costs at its start, given, or from a warm-up.
void code_slice(best_coder& coder, const best_source& source, slice_result& slice, const best_costs* start,
                bool last, std::int64_t cut_every)
{
    best_reader reader;
    reader.source = &source;
    best_pass pass {coder, reader, &coder.costs[0], &coder.costs[1]};
    slice.points.clear();
    slice.codes.clear();
    slice.cut_times.clear();
    slice_pass policy {coder, pass, slice, cut_every, slice.begin - 1};
    if (start) {
        std::memcpy(pass.now, start, sizeof *pass.now);
    } else if (slice.begin == 0) {
        best_start_from(*pass.now, best_state_id(start_predicted, start_step_index));
        slice.points.push_back({-1, best_state_id(start_predicted, start_step_index), false});
        policy.have_known = true;
    } else {
        for (auto& row : pass.now->cost) std::fill(row + best_row_pad, row + best_row_pad + max_sample + 1, 0);
        for (std::int64_t t = std::max<std::int64_t>(0, slice.begin - warm_up); t < slice.begin; ++t)
            pass.step(t, coder.ring[0]);
    }
    pass.least_q32 = best_least_of(*pass.now);
    slice.start_costs = *pass.now;
    normalise(slice.start_costs);
    best_drive_window(pass, policy, slice.begin, slice.end);
    // The last slice ends in a point, traced or not, even where the window
    // filled without a merge at its very last sample: the join codes up to
    // the last point alone.
    if (last && (slice.points.empty() || slice.points.back().time < slice.end - 1))
        policy.prove(slice.end - 1, best_cheapest(*pass.now));
    slice.end_costs = *pass.now;
    normalise(slice.end_costs);
    slice.kernel_runs = pass.kernel_runs;
    slice.ok = reader.ok;
}

struct shared_work {
    const best_source* source;
    std::vector<slice_result> slots;
    std::vector<char> ready;
    std::int64_t slices = 0, slice_length = 0, n = 0, cut_every = 0;
    std::int64_t next = 0, joined = 0;
    // Slices before this one are for the workers; the join codes the rest
    // itself, where guesses keep missing.
    std::int64_t limit = 0;
    bool stop = false;
    // Jobs on the pieces of a long stretch (best_helpers): while helping,
    // the workers take no slices, and each takes at most one job of a batch,
    // whose coder keeps its ring until the next batch.
    bool helping = false;
    best_helpers::job job = nullptr;
    void* job_argument = nullptr;
    best_coder** job_coders = nullptr;
    int job_count = 0, job_next = 0, job_done = 0;
    std::uint64_t batch = 0;
    std::vector<std::uint64_t> batch_taken; // by each worker: the batch it took a job of
    std::mutex lock;
    std::condition_variable changed;
};

void work_on_slices(shared_work& work, best_coder& coder, int me)
{
    for (;;) {
        std::int64_t k = -1;
        int j = -1;
        {
            std::unique_lock<std::mutex> hold(work.lock);
            auto job_for_me = [&] { return work.job_next < work.job_count && work.batch_taken[me] != work.batch; };
            auto slice_for_me = [&] {
                return !work.helping && work.next < work.slices && work.next < work.limit &&
                       work.next < work.joined + static_cast<std::int64_t>(work.slots.size());
            };
            work.changed.wait(hold, [&] { return work.stop || job_for_me() || slice_for_me(); });
            if (work.stop) return;
            if (job_for_me()) {
                j = work.job_next++;
                work.batch_taken[me] = work.batch;
            } else {
                k = work.next++;
            }
        }
        if (j >= 0) {
            work.job(work.job_argument, j, coder);
            {
                std::lock_guard<std::mutex> hold(work.lock);
                work.job_coders[j] = &coder;
                ++work.job_done;
            }
            work.changed.notify_all();
            continue;
        }
        slice_result& slice = work.slots[static_cast<std::size_t>(k) % work.slots.size()];
        slice.begin = k * work.slice_length;
        slice.end = k + 1 == work.slices ? work.n : slice.begin + work.slice_length;
        code_slice(coder, *work.source, slice, nullptr, k + 1 == work.slices, work.cut_every);
        {
            std::lock_guard<std::mutex> hold(work.lock);
            work.ready[static_cast<std::size_t>(k) % work.slots.size()] = 1;
        }
        work.changed.notify_all();
    }
}

// best_helpers::run: the workers take the jobs, one each, while the caller
// waits (on as many processors as workers, a job of its own would take one
// from them).
void run_jobs(void* context, best_coder&, int jobs, best_helpers::job job, void* argument, best_coder** coders)
{
    auto& work = *static_cast<shared_work*>(context);
    std::unique_lock<std::mutex> hold(work.lock);
    work.job = job;
    work.job_argument = argument;
    work.job_coders = coders;
    work.job_count = jobs;
    work.job_done = work.job_next = 0;
    ++work.batch;
    work.changed.notify_all();
    work.changed.wait(hold, [&] { return work.job_done == work.job_count; });
    work.job_count = work.job_next = 0;
}

} // namespace

int best_thread_count(int processors)
{
    // On two or three processors the one pass, in 16 bits where it
    // proves, is about as fast as the threads' 32-bit slices on speech, and
    // faster where the slices' guesses miss (so few threads cannot share
    // the working out of a stretch, see encode_best_threads).
    return processors <= 3 ? 1 : std::min(processors, most_threads);
}

bool encode_best_threads(best_coder& coder, const best_source& source, best_writer& writer)
{
    shared_work work;
    work.source = &source;
    work.n = source.sample_count & ~std::int64_t {1};
    work.slice_length = coder.slice;
    work.slices = work.n / coder.slice;
    // Pieces of the joining coder's window.
    work.cut_every = coder.window;
    work.slots.resize(static_cast<std::size_t>(2 * coder.threads));
    work.ready.assign(work.slots.size(), 0);

    work.limit = work.slices;
    // The workers' coders, each its own.
    std::vector<best_coder> coders;
    coders.reserve(static_cast<std::size_t>(coder.threads));
    for (int i = 0; i < coder.threads; ++i)
        coders.push_back(make_best_coder(coder.kernel, std::min(worker_window, coder.window), 1));
    work.batch_taken.assign(coders.size(), 0);
    std::vector<std::thread> threads;
    try {
        for (int i = 0; i < coder.threads; ++i)
            threads.emplace_back(work_on_slices, std::ref(work), std::ref(coders[static_cast<std::size_t>(i)]), i);
    } catch (const std::system_error&) {
        // As many threads as could be had; with none, the caller's alone.
    }
    best_helpers helpers;
    helpers.most = static_cast<int>(threads.size());
    helpers.ring_length = std::min(worker_window, coder.window);
    helpers.context = &work;
    helpers.run = run_jobs;
    // The long stretches the join works out, side by side on the workers,
    // where there are enough of them: the longer pieces are stepped twice,
    // once to cut them, which two or three workers only win back.
    auto help = [&](bool on) {
        if (threads.size() < 4) return;
        {
            std::lock_guard<std::mutex> hold(work.lock);
            work.helping = on;
        }
        work.changed.notify_all();
        coder.helpers = on ? &helpers : nullptr;
    };
    if (threads.empty()) {
        work.slots.resize(1);
        work.ready.assign(1, 0);
        work.limit = 0;
    }

    slice_result redone;
    // The true costs at the end of the slice before, which a worker may
    // overwrite in its slot once the slice is joined.
    best_costs before;
    bool have_before = false;
    proven last {-1, best_state_id(start_predicted, start_step_index), false};
    // The true costs at times after last, for the stretch up to the next
    // proven point.
    best_cuts cuts;
    cuts.most = static_cast<std::size_t>(std::max(1, coder.checkpoints / 2));
    cuts.clear(work.cut_every);
    // Where the guesses keep missing (survivors that never meet), the join
    // codes every slice again, and the workers only take processors and
    // memory from it: it codes them alone for a while, and lets the workers
    // try again later, later each time they miss.
    int misses = 0;
    std::int64_t alone_until = -1, alone_for = 2 * std::int64_t {coder.threads};
    // Kernel steps since the last proven point: a stretch of fixed points
    // (digital silence) is worked out faster alone than the workers can be
    // woken for it, batch after batch.
    std::int64_t open_runs = 0;
    bool ok = true;
    for (std::int64_t k = 0; k < work.slices && ok; ++k) {
        const std::size_t slot = static_cast<std::size_t>(k) % work.slots.size();
        slice_result& slice = work.slots[slot];
        const std::int64_t done_before = coder.work.done;
        bool taken;
        {
            std::unique_lock<std::mutex> hold(work.lock);
            if (!threads.empty() && k == alone_until) {
                work.next = k;
                work.limit = work.slices;
                misses = 0;
                work.changed.notify_all();
            }
            taken = k < work.limit;
            if (taken) work.changed.wait(hold, [&] { return work.ready[slot] != 0; });
        }
        const slice_result* used = &slice;
        if (!taken) {
            // Coded here from the true costs at its start.
            redone.begin = k * work.slice_length;
            redone.end = k + 1 == work.slices ? work.n : redone.begin + work.slice_length;
            code_slice(coder, source, redone, have_before ? &before : nullptr, k + 1 == work.slices, work.cut_every);
            used = &redone;
        } else {
            // A guess that missed: the slice again from the true costs, its
            // steps the work of its samples.
            if (have_before && !same_costs(before, slice.start_costs)) {
                redone.begin = slice.begin;
                redone.end = slice.end;
                code_slice(coder, source, redone, &before, k + 1 == work.slices, work.cut_every);
                ++coder.statistics.recoded_slices;
                used = &redone;
                if (++misses >= 2 && k >= alone_until) {
                    std::lock_guard<std::mutex> hold(work.lock);
                    work.limit = work.next;
                    alone_until = work.next + alone_for;
                    alone_for = std::min<std::int64_t>(2 * alone_for, 1024);
                    ++coder.statistics.alone_spells;
                }
            } else {
                // The slice's samples, as the steps of its warm-up are not
                // counted in the work to come.
                coder.work.done = done_before + (slice.end - slice.begin);
                misses = 0;
            }
        }
        ok = used->ok;
        std::size_t at = 0;
        std::int64_t previous = -2; // the point before, in this slice
        // The slice's cuts, up to limit, after the last proven point.
        std::size_t next_cut = 0;
        auto take_cuts = [&](std::int64_t limit) {
            for (; next_cut < used->cut_times.size() && used->cut_times[next_cut] < limit; ++next_cut)
                if (used->cut_times[next_cut] > last.time)
                    cuts.offer(coder, used->cut_times[next_cut], used->cut_costs[next_cut]);
        };
        for (const proven& point : used->points) {
            const std::size_t count = point.traced ? static_cast<std::size_t>(point.time - previous) : 0;
            previous = point.time;
            if (point.time <= last.time) {
                at += count;
                continue;
            }
            if (point.traced && point.time - static_cast<std::int64_t>(count) == last.time) {
                for (std::size_t i = 0; i < count; ++i) writer.code(used->codes[at++]);
                ++coder.statistics.merges;
            } else {
                at += count;
                take_cuts(point.time);
                coder.work.foreseen = best_stretch_work(coder, point.time - last.time);
                help(open_runs >= coder.shared_from && 2 * open_runs >= point.time - last.time);
                if (cuts.times.empty()) best_redo(coder, source, writer, last.time, last.state, point.time, point.state);
                else
                    best_emit_stretch(coder, source, writer, last.time, last.state, cuts.times, point.time, point.state,
                                      static_cast<int>(cuts.most));
                help(false);
                coder.work.foreseen = 0;
            }
            cuts.clear(work.cut_every);
            last = point;
            open_runs = 0;
        }
        take_cuts(INT64_MAX);
        open_runs += used->kernel_runs;
        if (k + 1 < work.slices && used->end - 1 > last.time) cuts.offer(coder, used->end - 1, used->end_costs);
        before = used->end_costs;
        have_before = true;
        // Unproven for over a window: a stretch.
        best_foresee(coder, last.time, used->end - 1, work.n, used->end - 1 - last.time > coder.window);
        if (!writer.ok) ok = false;
        best_report(coder);
        {
            std::lock_guard<std::mutex> hold(work.lock);
            work.ready[slot] = 0;
            work.joined = k + 1;
            if (!ok) work.stop = true;
        }
        work.changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> hold(work.lock);
        work.stop = true;
    }
    work.changed.notify_all();
    for (auto& thread : threads) thread.join();
    return ok;
}

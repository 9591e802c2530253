// SPDX-License-Identifier: MIT
// The least-squares coder's pass over the samples: Viterbi over all 2,560
// states, with the choices of the last `window` samples kept in a ring
// (docs/best-coder.md).
//
// The codes of a sample are final once every state still reachable now
// descends from one state at that sample: whatever comes next, the best
// sequence ends in one of them, and so passes through that state. Every
// 256 samples the set of live states is traced back through the ring,
// duplicates dropped, until it is one state; the codes up to there are
// traced from it and written out. On speech the set is one within a few
// dozen samples. Where it is still more than one when the ring is full,
// the pass goes on without a ring, carrying instead each state's ancestor
// at a recent sample, until all the live states have one; the stretch up to
// there is then redone exactly in pieces (best_redo.cpp), and the window
// starts again from that state.
#include "codec/best_pass.h"
#include "codec/kernels.h"

best_coder make_best_coder(const best_kernel& kernel, std::int64_t window, int checkpoints)
{
    best_coder coder;
    coder.kernel = kernel;
    coder.window = window;
    coder.checkpoints = checkpoints;
    coder.ring.resize(static_cast<std::size_t>(window));
    // Left unset: a long stretch outside the window, the only user, writes
    // the ones it reads, and most sources never touch them.
    coder.saved = std::make_unique_for_overwrite<best_costs[]>(static_cast<std::size_t>(checkpoints));
    coder.costs = std::make_unique<best_costs[]>(2);
    if (kernel.narrow) {
        coder.narrow_costs = std::make_unique<best_narrow_costs[]>(2);
        coder.narrow_kept.resize(static_cast<std::size_t>(window / best_merge_test_every + 2));
    }
    // The rows' padding is never written: it stays unreachable.
    best_start_from(coder.costs[0], best_state_id(start_predicted, start_step_index));
    best_start_from(coder.costs[1], best_state_id(start_predicted, start_step_index));
    coder.codes.resize(static_cast<std::size_t>(window));
    coder.marks.resize(state_count);
    for (auto& list : coder.lists) list.resize(state_count);
    for (auto& label : coder.labels) label.resize(state_count);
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

namespace {

bool read_memory(void* context, std::int64_t first, std::uint8_t* samples, std::int64_t count)
{
    std::memcpy(samples, static_cast<const std::uint8_t*>(context) + first, static_cast<std::size_t>(count));
    return true;
}

bool take_into_memory(void* context, const std::uint8_t* codes, std::size_t count)
{
    auto& out = *static_cast<std::uint8_t**>(context);
    std::memcpy(out, codes, count);
    out += count;
    return true;
}

} // namespace

bool encode_best(best_coder& coder, const best_source& source, const best_sink& sink, const best_progress* progress)
{
    // An odd last sample has no code to store.
    const std::int64_t n = source.sample_count & ~std::int64_t {1};
    best_writer writer;
    writer.sink = &sink;
    coder.work = {progress, 0, n};
    if (coder.threads > 1 && n >= 2 * coder.slice) {
        const bool coded = encode_best_threads(coder, source, writer);
        writer.flush();
        return coded && writer.ok;
    }
    // The 16-bit pass takes whole samples: targets finer than that cost
    // too much for its range, and go to the 32-bit pass.
    if (coder.kernel.narrow && !source.read_targets && n >= 2 && n <= coder.narrow_limit) {
        const bool proven = best_narrow_pass(coder, source, n);
        const bool taken = proven && sink.take(sink.context, coder.narrow_codes.data(), coder.narrow_codes.size());
        // Its codes (up to 16 MiB) are not kept for the 32-bit pass.
        coder.narrow_codes.clear();
        coder.narrow_codes.shrink_to_fit();
        if (proven) {
            if (taken && progress) progress->report(progress->context, 1.0);
            return taken;
        }
        // The whole source again, in 32 bits.
        coder.work.total = coder.work.done + n;
    }
    best_reader reader;
    reader.source = &source;
    best_pass pass {coder, reader, &coder.costs[0], &coder.costs[1]};
    const int start = best_state_id(start_predicted, start_step_index);
    best_start_from(*pass.now, start);

    // Codes up to time known are written; the best sequence is at state
    // known_state there.
    std::int64_t known = -1;
    int known_state = start;
    // Without a ring: each live state's ancestor at time labelled, which
    // moves on every span samples, a span that doubles each time.
    bool windowed = true;
    std::int64_t labelled = 0, span = 0;
    std::vector<std::uint16_t>* label = &coder.labels[0];
    std::vector<std::uint16_t>* next = &coder.labels[1];
    auto label_now = [&](std::int64_t t) {
        labelled = t;
        for (int s = 0; s < state_count; ++s) (*label)[s] = static_cast<std::uint16_t>(s);
    };

    for (std::int64_t t = 0; t < n && writer.ok && reader.ok; ++t) {
        if (windowed) {
            pass.step(t, coder.ring[static_cast<std::size_t>(t % coder.window)]);
            const bool full = t - known == coder.window;
            if (!full && t % best_merge_test_every != 0) continue;
            int state;
            const std::int64_t merged = best_merge_point(coder, *pass.now, known, t, state);
            if (merged > known) {
                ++coder.statistics.merges;
                best_trace_codes(coder, writer, known, merged, state);
                known = merged;
                known_state = state;
            } else if (full) {
                windowed = false;
                span = coder.window;
                label_now(t);
            }
            continue;
        }

        best_choices& choices = coder.ring[0];
        pass.step(t, choices);
        int ancestor = -1;
        for (int s = 0; s < state_count; ++s) {
            if (!best_live(*pass.now, s)) continue;
            (*next)[s] = (*label)[best_source_of(choices, s)];
            if (ancestor == -1) ancestor = (*next)[s];
            else if (ancestor != (*next)[s]) ancestor = -2;
        }
        std::swap(label, next);
        if (ancestor >= 0) {
            // Every live state passes through ancestor at time labelled.
            const std::int64_t merged = labelled;
            best_redo(coder, source, writer, known, known_state, merged, ancestor);
            known = merged;
            known_state = ancestor;
            windowed = true;
            best_start_from(*pass.now, ancestor);
            pass.least = 0;
            // The samples after merged are stepped through again.
            coder.work.total += t - merged;
            t = merged;
        } else if (t - labelled == span) {
            span *= 2;
            label_now(t);
        }
    }
    if (!reader.ok) return false;
    if (windowed) {
        if (n - 1 > known && writer.ok) best_trace_codes(coder, writer, known, n - 1, best_cheapest(*pass.now));
    } else {
        best_redo(coder, source, writer, known, known_state, n - 1, -1);
    }
    writer.flush();
    if (progress) progress->report(progress->context, 1.0);
    return writer.ok;
}

void encode_best(best_coder& coder, std::uint8_t* codes, const std::uint8_t* samples, std::int64_t sample_count)
{
    if (sample_count < 2) return;
    const best_source source {read_memory, const_cast<std::uint8_t*>(samples), sample_count};
    std::uint8_t* out = codes;
    const best_sink sink {take_into_memory, &out};
    encode_best(coder, source, sink);
}

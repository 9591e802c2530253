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
// the pass goes on, the ring still holding the last window's choices and
// the costs saved now and then, until the survivors meet within the ring;
// the stretch up to there is then worked out exactly from its end back
// through the saved costs (best_redo.cpp), and the window starts again
// from the state they met in.
#include "codec/best_pass.h"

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

// The one pass's policy for the window driver (best_pass.h). Codes up to
// time known are written; the best sequence is at state known_state there.
// A stretch longer than the window: the costs are saved at cuts spaced
// apart, a space that doubles, every other cut dropped, where half the
// checkpoints are taken; the other half is for its pieces.
struct one_pass {
    best_coder& coder;
    const best_source& source;
    best_writer& writer;
    best_pass& pass;
    std::int64_t n;
    std::int64_t known = -1;
    int known_state = 0;
    bool stretch = false;
    best_cuts cuts {};

    bool going() const { return writer.ok && pass.reader.ok; }
    void stepped(std::int64_t t)
    {
        if (stretch) cuts.offer(coder, t, *pass.now);
    }
    bool searching() const { return stretch; }
    void testing(std::int64_t t) { best_foresee(coder, known, t, n, stretch); }
    // Steps at a fixed point since the last test leave its answer as it
    // was (silence: every state at the lowest step index that it holds is
    // a survivor of its own).
    bool skips_stale() const { return stretch; }
    std::int64_t merge_point(std::int64_t reach, std::int64_t t, int& state)
    {
        return best_merge_point(coder, *pass.now, reach, t, state);
    }
    std::int64_t met(std::int64_t t, std::int64_t merged, int state)
    {
        ++coder.statistics.merges;
        if (!stretch) {
            best_trace_codes(coder, writer, known, merged, state);
        } else {
            close_stretch(merged, state);
            // Stepped again from the state met in: the ring now holds the
            // stretch's pieces.
            pass.start_from(state);
            coder.work.total += t - merged;
            t = merged;
        }
        known = merged;
        known_state = state;
        return t;
    }
    std::int64_t unmet(std::int64_t t)
    {
        stretch = true;
        cuts.clear(coder.window);
        cuts.offer(coder, t, *pass.now);
        return t;
    }
    // The stretch up to merged, at state, once the survivors have met.
    void close_stretch(std::int64_t merged, int state)
    {
        cuts.keep_before(merged);
        coder.work.foreseen = best_stretch_work(coder, merged - known);
        best_emit_stretch(coder, source, writer, known, known_state, cuts.times, merged, state,
                          static_cast<int>(cuts.most));
        coder.work.foreseen = 0;
        ++coder.statistics.redone_stretches;
        cuts.clear(coder.window);
        stretch = false;
    }
};

} // namespace

bool encode_best(best_coder& coder, const best_source& source, const best_sink& sink, const best_progress* progress)
{
    // An odd last sample has no code to store.
    const std::int64_t n = source.sample_count & ~std::int64_t {1};
    best_writer writer;
    writer.sink = &sink;
    coder.work = {progress, 0, n};
    coder.work.planned = n;
    if (coder.threads > 1 && n >= 2 * coder.slice) {
        const bool coded = encode_best_threads(coder, source, writer);
        writer.flush();
        return coded && writer.ok;
    }
    if (best_narrow_step_for(coder.kernel, source.objective) && n >= 2 && n <= coder.narrow_limit) {
        const bool proven = best_narrow_pass(coder, source, n);
        const bool taken = proven && sink.keep(sink.context, coder.narrow_codes.data(), coder.narrow_codes.size());
        // Its codes (up to 16 MiB) are not kept for the 32-bit pass.
        coder.narrow_codes.clear();
        coder.narrow_codes.shrink_to_fit();
        if (proven) {
            if (taken && progress) progress->report(progress->context, 1.0);
            return taken;
        }
        // The whole source again, in 32 bits.
        coder.work.total = coder.work.done + n;
        coder.work.planned = coder.work.total;
    }
    best_reader reader;
    reader.source = &source;
    best_pass pass {coder, reader, &coder.costs[0], &coder.costs[1]};
    const int start = best_state_id(start_predicted, start_step_index);
    pass.start_from(start);
    one_pass policy {coder, source, writer, pass, n};
    policy.known_state = start;
    policy.cuts.most = static_cast<std::size_t>(std::max(1, coder.checkpoints / 2));
    best_drive_window(pass, policy, 0, n);
    if (!reader.ok) return false;
    if (n - 1 > policy.known && writer.ok) {
        const int end = best_cheapest(*pass.now);
        if (policy.stretch) policy.close_stretch(n - 1, end);
        else best_trace_codes(coder, writer, policy.known, n - 1, end);
    }
    writer.flush();
    if (progress) progress->report(progress->context, 1.0);
    return writer.ok && reader.ok;
}

void encode_best(best_coder& coder, std::uint8_t* codes, const std::uint8_t* samples, std::int64_t sample_count)
{
    if (sample_count < 2) return;
    const best_source source {read_memory, const_cast<std::uint8_t*>(samples), sample_count};
    std::uint8_t* out = codes;
    const best_sink sink {take_into_memory, &out};
    encode_best(coder, source, sink);
}

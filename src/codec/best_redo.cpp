// SPDX-License-Identifier: MIT
// The exact way through a stretch of any length in bounded memory: where
// the survivors have not met within the window (a loud sweep, a square
// wave: two nearly equal sequences side by side for tens of thousands of
// samples), the stretch is cut into pieces at saved costs and worked out
// from its known end back (docs/best-coder.md).
//
// A stretch runs from a state at a, proven to lie on the best sequence, to
// a known state at b, or to the cheapest one. The costs at the cuts between
// its pieces are saved, by the pass that found the stretch or by one pass
// over it. The last piece is stepped again from its saved costs into the
// ring, which gives the very choices of the pass over everything, and is
// traced back from the known end: that gives its codes and the state the
// best sequence is in at its start, the known end of the piece before.
// A piece longer than the window is a stretch of its own, cut again with
// the checkpoints left over. The codes are held until the whole stretch is
// known and then written in order; a stretch too long for that is worked
// out twice, first for the states at its cuts, then piece by piece for the
// codes.
//
// Why a stretch started from its one known state gives the same codes as
// the pass over everything: on the best sequence every state's cost is the
// known state's cost plus the cost from there, and any other move costs at
// least as much from the known state as overall. So the moves tied for
// least from the known state are some of those tied overall, the best
// sequence's among them, and the fixed tie order picks it again.
#include "codec/best_pass.h"

#include <atomic>

namespace {

void copy_costs(best_costs& to, const best_costs& from) { std::memcpy(&to, &from, sizeof to); }

// The codes of a stretch, two to a byte, by time.
struct stretch_codes {
    std::uint8_t* bytes;
    std::int64_t first; // the time of the first code

    void put(std::int64_t t, int code)
    {
        const std::int64_t i = t - first;
        std::uint8_t& byte = bytes[i >> 1];
        // Pieces are worked out from the last back: a byte's other half may
        // be written already.
        byte = static_cast<std::uint8_t>(i & 1 ? (byte & 0xF0) | code : (byte & 0x0F) | code << 4);
    }
    int get(std::int64_t t) const
    {
        const std::int64_t i = t - first;
        return i & 1 ? bytes[i >> 1] & 15 : bytes[i >> 1] >> 4;
    }
};

// Where a pass over a stretch starts: saved costs, or one state.
struct stretch_start {
    const best_costs* costs;
    int state;

    void into(best_pass& pass) const
    {
        if (costs) pass.start_from(*costs);
        else pass.start_from(state);
    }
};

// A pass over a + 1 .. b from start, with its choices in the ring.
void step_into_ring(best_coder& coder, best_reader& reader, const stretch_start& start, std::int64_t a,
                    std::int64_t b)
{
    best_pass pass {coder, reader, &coder.costs[0], &coder.costs[1]};
    start.into(pass);
    best_add_work(coder, b - a);
    for (std::int64_t t = a + 1; t <= b; ++t) pass.step(t, coder.ring[static_cast<std::size_t>(t % coder.window)]);
}

// Traces the ring's choices from end at b back to a, into out; the state
// at a.
int trace_into(best_coder& coder, stretch_codes& out, std::int64_t a, std::int64_t b, int end)
{
    const int state = best_trace(coder, a, b, end);
    for (std::int64_t t = a + 1; t <= b; ++t) out.put(t, coder.codes[static_cast<std::size_t>(t - a - 1)]);
    return state;
}

int resolve(best_coder& coder, best_reader& reader, const stretch_start& start, std::int64_t a, std::int64_t b,
            int end, stretch_codes& out, int first_slot);
std::vector<std::int64_t> even_cuts(std::int64_t a, std::int64_t b, std::int64_t pieces);

// A stretch a + 1 .. b cut at the times cuts, the costs there in
// coder.saved[slot ..]: piece k runs from from(k) + 1 to to(k), from the
// stretch's start or the costs saved at its first time.
struct stretch_pieces {
    best_coder& coder;
    const stretch_start& start;
    std::int64_t a;
    const std::vector<std::int64_t>& cuts;
    int slot;
    std::int64_t b;

    std::size_t count() const { return cuts.size() + 1; }
    std::int64_t from(std::size_t k) const { return k == 0 ? a : cuts[k - 1]; }
    std::int64_t to(std::size_t k) const { return k == cuts.size() ? b : cuts[k]; }
    stretch_start start_of(std::size_t k) const
    {
        return k == 0 ? start : stretch_start {&coder.saved[static_cast<std::size_t>(slot) + k - 1], -1};
    }
};

// A piece of a stretch: samples from + 1 .. to, from start.
struct piece_span {
    std::int64_t from, to;
    stretch_start start;
    std::int64_t length() const { return to - from; }
};

// What the jobs of one run side by side share.
struct side_jobs {
    const best_source* source;
    const piece_span* pieces;
    // For cutting: where piece i's costs go, and its cuts.
    best_costs* const* saved;
    const std::vector<std::int64_t>* cuts;
    std::atomic<bool> failed {false};
};

// Steps piece i into the coder's ring.
void step_job(void* argument, int i, best_coder& coder)
{
    auto& jobs = *static_cast<side_jobs*>(argument);
    best_reader reader;
    reader.source = jobs.source;
    const piece_span& piece = jobs.pieces[i];
    best_pass pass {coder, reader, &coder.costs[0], &coder.costs[1]};
    piece.start.into(pass);
    for (std::int64_t t = piece.from + 1; t <= piece.to; ++t)
        pass.step(t, coder.ring[static_cast<std::size_t>(t % coder.window)]);
    if (!reader.ok) jobs.failed = true;
}

// Steps piece i through, saving the costs at its cuts.
void cut_job(void* argument, int i, best_coder& coder)
{
    auto& jobs = *static_cast<side_jobs*>(argument);
    best_reader reader;
    reader.source = jobs.source;
    const piece_span& piece = jobs.pieces[i];
    const std::vector<std::int64_t>& cuts = jobs.cuts[i];
    best_pass pass {coder, reader, &coder.costs[0], &coder.costs[1]};
    piece.start.into(pass);
    std::size_t k = 0;
    for (std::int64_t t = piece.from + 1; t <= piece.to; ++t) {
        pass.step(t, coder.ring[0]);
        if (k < cuts.size() && t == cuts[k]) copy_costs(jobs.saved[i][k++], *pass.now);
    }
    if (!reader.ok) jobs.failed = true;
}

// Runs a job on pieces first .. first + count - 1 side by side, counting
// their steps as the caller's.
void run_side_by_side(best_coder& coder, best_reader& reader, side_jobs& jobs, best_helpers::job work, int count,
                      best_coder** coders)
{
    std::int64_t steps = 0;
    for (int i = 0; i < count; ++i) steps += jobs.pieces[i].length();
    best_add_work(coder, steps);
    const std::int64_t done = coder.work.done;
    coder.helpers->run(coder.helpers->context, coder, count, work, &jobs, coders);
    ++coder.statistics.side_by_side;
    coder.work.done = done + steps;
    best_report(coder);
    if (jobs.failed) reader.ok = false;
}

// The pieces from the last back, as resolve_pieces, side by side on the
// helpers: pieces that fit a helper's ring are stepped a batch at a time
// and traced in order; longer ones are first cut, a batch at a time, into
// such pieces, with the checkpoints from first_free on.
int resolve_side_by_side(best_coder& coder, best_reader& reader, const std::vector<piece_span>& pieces, int end,
                         stretch_codes& out, int first_free)
{
    best_helpers& helpers = *coder.helpers;
    const std::int64_t ring = helpers.ring_length;
    const std::size_t most = static_cast<std::size_t>(helpers.most);
    std::vector<best_coder*> coders(most);
    side_jobs jobs;
    jobs.source = reader.source;
    for (std::size_t k = pieces.size(); k > 0 && reader.ok;) {
        std::size_t first = k;
        if (pieces[k - 1].length() <= ring) {
            while (first > 0 && k - first < most && pieces[first - 1].length() <= ring) --first;
            jobs.pieces = &pieces[first];
            run_side_by_side(coder, reader, jobs, step_job, static_cast<int>(k - first), coders.data());
            for (std::size_t i = k; i-- > first;)
                end = trace_into(*coders[i - first], out, pieces[i].from, pieces[i].to, end);
            k = first;
            continue;
        }
        // Longer pieces, as many as their cuts have checkpoints.
        const std::int64_t free = coder.checkpoints - first_free;
        std::int64_t taken = 0;
        while (first > 0 && k - first < most && pieces[first - 1].length() > ring) {
            const std::int64_t cuts = (pieces[first - 1].length() + ring - 1) / ring - 1;
            if (taken + cuts > free) break;
            taken += cuts;
            --first;
        }
        if (first == k) {
            // One too long for the checkpoints left: cut in its own pass.
            const piece_span& piece = pieces[k - 1];
            end = resolve(coder, reader, piece.start, piece.from, piece.to, end, out, first_free);
            --k;
            continue;
        }
        std::vector<std::vector<std::int64_t>> cuts(k - first);
        std::vector<best_costs*> saved(k - first);
        std::vector<piece_span> smaller;
        int slot = first_free;
        for (std::size_t i = first; i < k; ++i) {
            const piece_span& piece = pieces[i];
            std::vector<std::int64_t>& at = cuts[i - first];
            at = even_cuts(piece.from, piece.to, (piece.length() + ring - 1) / ring);
            saved[i - first] = &coder.saved[static_cast<std::size_t>(slot)];
            std::int64_t from = piece.from;
            stretch_start start = piece.start;
            for (std::size_t c = 0; c <= at.size(); ++c) {
                const std::int64_t to = c < at.size() ? at[c] : piece.to;
                smaller.push_back({from, to, start});
                if (c < at.size()) start = {&coder.saved[static_cast<std::size_t>(slot) + c], -1};
                from = to;
            }
            slot += static_cast<int>(at.size());
        }
        jobs.pieces = &pieces[first];
        jobs.saved = saved.data();
        jobs.cuts = cuts.data();
        ++coder.statistics.redone_stretches;
        run_side_by_side(coder, reader, jobs, cut_job, static_cast<int>(k - first), coders.data());
        end = resolve_side_by_side(coder, reader, smaller, end, out, slot);
        k = first;
    }
    return end;
}

// The pieces from the last back: each piece's codes into out; the state at
// a. Pieces longer than the window are cut again with the checkpoints from
// first_free on.
int resolve_pieces(best_reader& reader, const stretch_pieces& pieces, int end, stretch_codes& out, int first_free)
{
    if (pieces.coder.helpers) {
        std::vector<piece_span> spans;
        for (std::size_t k = 0; k < pieces.count(); ++k) spans.push_back({pieces.from(k), pieces.to(k), pieces.start_of(k)});
        return resolve_side_by_side(pieces.coder, reader, spans, end, out, first_free);
    }
    for (std::size_t k = pieces.count(); k-- > 0;)
        end = resolve(pieces.coder, reader, pieces.start_of(k), pieces.from(k), pieces.to(k), end, out, first_free);
    return end;
}

// A pass over a + 1 .. b from start that saves the costs at the cuts,
// from coder.saved[slot] on.
void save_cuts(best_coder& coder, best_reader& reader, const stretch_start& start, std::int64_t a,
               const std::vector<std::int64_t>& cuts, int slot, std::int64_t b)
{
    best_pass pass {coder, reader, &coder.costs[0], &coder.costs[1]};
    start.into(pass);
    best_add_work(coder, b - a);
    std::size_t k = 0;
    for (std::int64_t t = a + 1; t <= b; ++t) {
        pass.step(t, coder.ring[0]);
        if (k < cuts.size() && t == cuts[k]) copy_costs(coder.saved[static_cast<std::size_t>(slot) + k++], *pass.now);
    }
}

// Cuts a + 1 .. b into as many pieces as there are, at evenly spread times.
std::vector<std::int64_t> even_cuts(std::int64_t a, std::int64_t b, std::int64_t pieces)
{
    std::vector<std::int64_t> cuts(static_cast<std::size_t>(pieces - 1));
    for (std::int64_t k = 1; k < pieces; ++k) cuts[static_cast<std::size_t>(k - 1)] = a + (b - a) * k / pieces;
    return cuts;
}

// The codes of a + 1 .. b on the best sequence from start that ends in
// state end at b, into out; the state it is in at a. Checkpoints from
// first_slot on are free for it to use.
int resolve(best_coder& coder, best_reader& reader, const stretch_start& start, std::int64_t a, std::int64_t b,
            int end, stretch_codes& out, int first_slot)
{
    const std::int64_t length = b - a, window = coder.window;
    if (length <= window) {
        step_into_ring(coder, reader, start, a, b);
        return trace_into(coder, out, a, b, end);
    }
    const std::int64_t free = coder.checkpoints - first_slot, needed = (length + window - 1) / window;
    if (free < 2 && needed > free + 1) {
        // No checkpoints left: a window at a time from the end back, each
        // pass from the start again.
        for (std::int64_t high = b; high > a;) {
            const std::int64_t low = std::max(a, high - window);
            step_into_ring(coder, reader, start, a, high);
            end = trace_into(coder, out, low, high, end);
            high = low;
        }
        return end;
    }
    // Pieces that fit the window where the checkpoints allow it; else half
    // of the checkpoints for the cuts, and the other half for each piece's.
    const std::int64_t pieces = needed <= free + 1 ? needed : free / 2 + 1;
    const std::vector<std::int64_t> cuts = even_cuts(a, b, pieces);
    ++coder.statistics.redone_stretches;
    save_cuts(coder, reader, start, a, cuts, first_slot, b);
    return resolve_pieces(reader, {coder, start, a, cuts, first_slot, b}, end, out,
                          first_slot + static_cast<int>(cuts.size()));
}

} // namespace

void best_emit_stretch(best_coder& coder, const best_source& source, best_writer& writer, std::int64_t a, int from,
                       const std::vector<std::int64_t>& cuts, std::int64_t b, int end, int first_free)
{
    if (b <= a || !writer.ok) return;
    best_reader reader;
    reader.source = &source;
    const stretch_start start {nullptr, from};
    const stretch_pieces pieces {coder, start, a, cuts, 0, b};
    std::vector<std::uint8_t>& held = coder.stretch_codes;
    if (b - a <= coder.held_limit) {
        held.resize(static_cast<std::size_t>((b - a) / 2 + 1));
        stretch_codes out {held.data(), a + 1};
        resolve_pieces(reader, pieces, end, out, first_free);
        if (!reader.ok) writer.ok = false;
        for (std::int64_t t = a + 1; t <= b && writer.ok; ++t) writer.code(out.get(t));
        return;
    }
    // Too long to hold: the state at each cut first, from the last back,
    // then each piece again, in order, for its codes.
    std::int64_t longest = 0;
    for (std::size_t k = 0; k < pieces.count(); ++k) longest = std::max(longest, pieces.to(k) - pieces.from(k));
    held.resize(static_cast<std::size_t>(longest / 2 + 1));
    std::vector<int> ends(pieces.count() + 1);
    ends[pieces.count()] = end;
    auto resolve_piece = [&](std::size_t k) {
        stretch_codes out {held.data(), pieces.from(k) + 1};
        return resolve(coder, reader, pieces.start_of(k), pieces.from(k), pieces.to(k), ends[k + 1], out, first_free);
    };
    for (std::size_t k = pieces.count(); k-- > 1;) ends[k] = resolve_piece(k);
    for (std::size_t k = 0; k < pieces.count() && reader.ok && writer.ok; ++k) {
        resolve_piece(k);
        const stretch_codes out {held.data(), pieces.from(k) + 1};
        for (std::int64_t t = pieces.from(k) + 1; t <= pieces.to(k) && writer.ok; ++t) writer.code(out.get(t));
    }
    if (!reader.ok) writer.ok = false;
}

void best_redo(best_coder& coder, const best_source& source, best_writer& writer, std::int64_t a, int from,
               std::int64_t b, int end)
{
    const std::int64_t length = b - a;
    if (length <= 0 || !writer.ok) return;
    if (length <= coder.held_limit) {
        best_emit_stretch(coder, source, writer, a, from, {}, b, end, 0);
        return;
    }
    // Cut first, so that each piece's codes can be held.
    best_reader reader;
    reader.source = &source;
    const std::vector<std::int64_t> cuts = even_cuts(a, b, std::max(2, coder.checkpoints / 2 + 1));
    save_cuts(coder, reader, {nullptr, from}, a, cuts, 0, b);
    if (!reader.ok) writer.ok = false;
    best_emit_stretch(coder, source, writer, a, from, cuts, b, end, static_cast<int>(cuts.size()));
}

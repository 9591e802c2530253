// SPDX-License-Identifier: MIT
// Guessed starts in the lanes, and their repairs: the coder's first path.
//
// The idea: coding is a serial recurrence, so a chunk is cut into up to
// lane_count equal segments, coded side by side, one per byte lane of the
// SIMD registers. A lane's true start is where the previous segment ends,
// which is not known until that segment is coded; each lane starts instead
// from a guess, the state after a warm-up over the samples just before its
// segment, run in the lanes too. Tracks that start apart usually meet
// within a few hundred samples (the clamps and the falling step index pull
// them together), so the guess is usually exact.
//
// Why it is exact: where a guess is wrong, the segment is coded again from
// its true start, all such segments side by side, until the new track
// meets the guessed one; from there on the guessed codes are already
// right. Where tracks do not meet, the rest goes to the survivors
// (lane_survivors.cpp) or one sample at a time.
//
// What it gains: tone, speech and noise are coded many times as fast as
// one sample at a time, the one-sample-at-a-time coder's chain of
// dependent steps cut into independent ones (docs/performance.md).
#include "codec/lane_paths.h"

#include <algorithm>
#include <cstring>

namespace {

// Shorter segments than this leave too many guesses wrong and too many
// repairs unfinished; short inputs take fewer lanes instead.
constexpr std::int64_t min_segment_length = 4096;
// Short inputs then take more segments, down to this length, to fill the
// block of lanes that the kernel runs anyway: the same work in fewer steps
// one after another. The warm-up, and with it the share of wrong guesses,
// stays as it is.
constexpr std::int64_t min_filling_segment_length = 3072;
static_assert(min_filling_segment_length <= min_segment_length);
// Warm-up ahead of each segment's guess: a shorter one leaves so many
// guesses wrong on noise that the repairs cost more than the longer
// warm-up. After a chunk with hardly a wrong guess (one segment in
// few_wrong_guesses, as on tones and speech) the next one warms up for
// short_warm_up samples, which on those still leaves hardly any wrong, and
// is faster (docs/constants.md#warm-up).
constexpr std::int64_t warm_up = 2048;
constexpr std::int64_t short_warm_up = 256;
constexpr int few_wrong_guesses = 32;
static_assert(short_warm_up % tile_length == 0);
// By here most repairs on white noise have met their guessed track; where
// most have not (mostly_unmet), the tracks are taken never to meet and
// left to the other paths, rather than followed on in the lanes
// (docs/constants.md#meeting-horizon).
constexpr std::int64_t meeting_horizon = 2048;
static_assert(meeting_horizon % repair_piece == 0);
// Fewer open repairs than this are finished one sample at a time.
constexpr int serial_repairs = 4;
// Where more than unmet_parts in unmet_whole of the repairs finished, and
// least_unmet of them or more, did not meet in a whole segment, the rest
// are taken never to meet.
constexpr int unmet_parts = 3, unmet_whole = 4;
constexpr int least_unmet = 3;

bool mostly_unmet(int unmet, int of) { return unmet_whole * unmet > unmet_parts * of; }

// Everything one chunk's passes share.
struct chunk {
    std::uint8_t* codes;
    const std::uint8_t* samples;
    std::int64_t segment_length;
    int segments;
    segment_guess guess[lane_count];

    const std::uint8_t* segment_samples(int k) const { return samples + k * segment_length; }
    std::uint8_t* segment_codes(int k) const { return codes + k * segment_length / 2; }
};

// The repairs in the lanes: segment k's repair codes go to row k of the
// scratch's candidate codes, track[k] is its state after pos samples, and
// met_at[k] where it met the guessed track, or 0.
struct repairs {
    bool repaired[lane_count] = {};
    std::int64_t met_at[lane_count] = {};
    adpcm_state track[lane_count];
    int open[lane_count];
    int open_count = 0;
    std::int64_t pos = 0;
    bool never_meeting = false;
};

// How many segments to cut sample_count samples into: all the lanes, or
// for short inputs as many as are min_segment_length long, and more, as
// long as they are min_filling_segment_length, up to a whole block of the
// kernel's lanes.
int segment_count(std::int64_t sample_count, const lane_kernels& kernels)
{
    const std::int64_t fewest = std::min<std::int64_t>(lane_count, sample_count / min_segment_length);
    const std::int64_t filled = std::min<std::int64_t>(
        lane_count, (fewest + kernels.lane_block - 1) / kernels.lane_block * kernels.lane_block);
    return static_cast<int>(std::max(fewest, std::min(filled, sample_count / min_filling_segment_length)));
}

// The guessed track of segment k after pos samples (a multiple of
// repair_piece, or the segment's end).
adpcm_state guessed_at(const lane_scratch& scratch, const chunk& c, int k, std::int64_t pos)
{
    if (pos == c.segment_length) return c.guess[k].end;
    const std::int64_t checkpoint = pos / repair_piece - 1;
    return {scratch.guess_predicted[checkpoint][k], scratch.guess_step_index[checkpoint][k]};
}

// Warms up every lane but the first, whose true start is known, and codes
// every segment from its guess, keeping the guessed tracks' checkpoints.
void code_guesses(lane_coder& coder, chunk& c, adpcm_state truth)
{
    lane_scratch& scratch = *coder.scratch;
    const std::int64_t lead_in = std::min(coder.hints.few_wrong_guesses ? short_warm_up : warm_up, c.segment_length);
    lane_job job;
    for (int k = 0; k < lane_count; ++k)
        set_lane(job, k, k == 0 || k >= c.segments ? c.samples : c.segment_samples(k) - lead_in, nullptr, start_state);
    job.length = lead_in;
    job.lanes = c.segments;
    job.checkpoint_every = 0;
    run_lanes(coder, job);

    for (int k = 0; k < lane_count; ++k) {
        if (k < c.segments)
            set_lane(job, k, c.segment_samples(k), c.segment_codes(k), k == 0 ? truth : lane_state(job, k));
        else
            set_lane(job, k, c.samples, scratch.spare_codes(), start_state);
    }
    for (int k = 0; k < c.segments; ++k) c.guess[k].start = lane_state(job, k);
    job.length = c.segment_length;
    job.checkpoint_every = repair_piece;
    job.checkpoint_predicted = scratch.guess_predicted;
    job.checkpoint_step_index = scratch.guess_step_index;
    run_lanes(coder, job);
    for (int k = 0; k < c.segments; ++k) c.guess[k].end = lane_state(job, k);
}

// Repairs, side by side, taking each segment's true start to be the
// previous segment's guessed end: right whenever that segment was right, or
// its repair met its guessed track. They run a piece at a time until few
// are open, or too many have not met by the horizon.
void repair_in_lanes(lane_coder& coder, const chunk& c, repairs& fixes)
{
    lane_scratch& scratch = *coder.scratch;
    for (int k = 1; k < c.segments; ++k)
        if (!(c.guess[k - 1].end == c.guess[k].start)) {
            fixes.repaired[k] = true;
            fixes.track[k] = c.guess[k - 1].end;
            fixes.open[fixes.open_count++] = k;
        }
    const int first_open = fixes.open_count;
    coder.hints.few_wrong_guesses = few_wrong_guesses * first_open <= c.segments;
    while (fixes.open_count >= serial_repairs && fixes.pos < c.segment_length) {
        if (fixes.pos >= meeting_horizon && mostly_unmet(fixes.open_count, first_open)) {
            fixes.never_meeting = true;
            return;
        }
        const std::int64_t piece = std::min(repair_piece, c.segment_length - fixes.pos);
        lane_job fix;
        for (int lane = 0; lane < lane_count; ++lane) {
            if (lane < fixes.open_count) {
                const int k = fixes.open[lane];
                set_lane(fix, lane, c.segment_samples(k) + fixes.pos, scratch.candidate_codes[k] + fixes.pos / 2,
                         fixes.track[k]);
            } else {
                set_lane(fix, lane, c.samples, scratch.spare_codes(), start_state);
            }
        }
        fix.length = piece;
        fix.lanes = fixes.open_count;
        fix.checkpoint_every = 0;
        run_lanes(coder, fix);
        fixes.pos += piece;

        int still_open = 0;
        for (int lane = 0; lane < fixes.open_count; ++lane) {
            const int k = fixes.open[lane];
            fixes.track[k] = lane_state(fix, lane);
            if (fixes.track[k] == guessed_at(scratch, c, k, fixes.pos))
                fixes.met_at[k] = fixes.pos;
            else
                fixes.open[still_open++] = k;
        }
        fixes.open_count = still_open;
    }
}

// Finishes a repair of segment k one sample at a time, from state after pos
// samples, until it meets the guessed track. Returns the true end, and
// whether the tracks met.
adpcm_state finish_repair(lane_coder& coder, const chunk& c, int k, std::int64_t pos, adpcm_state state, bool& met,
                          bool by_table)
{
    while (pos < c.segment_length) {
        const std::int64_t piece = std::min(repair_piece - pos % repair_piece, c.segment_length - pos);
        code_serially(coder, c.segment_codes(k) + pos / 2, c.segment_samples(k) + pos, piece, state, by_table);
        pos += piece;
        if (state == guessed_at(*coder.scratch, c, k, pos)) {
            coder.counts.lanes += c.segment_length - pos;
            met = true;
            return c.guess[k].end;
        }
    }
    met = false;
    return state;
}

// Sets the hints for the chunks after one whose tracks never meet, nor
// could be followed from their survivors: one sample at a time.
void go_serially(lane_hints& hints)
{
    hints.serial_chunks_left = hints.serial_chunks_next;
    hints.serial_chunks_next = std::min(2 * hints.serial_chunks_next, most_serial_chunks);
}

} // namespace

std::int64_t code_guessed_chunk(lane_coder& coder, std::uint8_t* codes, const std::uint8_t* samples,
                                std::int64_t sample_count, adpcm_state& truth)
{
    lane_hints& hints = coder.hints;
    lane_scratch& scratch = *coder.scratch;
    const int segments = segment_count(sample_count, *coder.kernels);
    const std::int64_t length = lane_segment_length(sample_count, segments);
    chunk c = {codes, samples, length, segments, {}};
    code_guesses(coder, c, truth);
    repairs fixes;
    repair_in_lanes(coder, c, fixes);

    // Each segment in turn, from its true start: its guess's codes, its
    // repair's, or the rest of its repair coded one sample at a time. Once
    // tracks are taken never to meet, the rest of the chunk goes to the
    // survivors, or else one sample at a time; unmet < 0 marks that.
    truth = c.guess[0].end;
    coder.counts.lanes += length;
    int unmet = 0, finished = 0;
    for (int k = 1; k < segments; ++k) {
        if (truth == c.guess[k].start) {
            truth = c.guess[k].end;
            coder.counts.lanes += length;
            continue;
        }
        const bool repair_holds = fixes.repaired[k] && truth == c.guess[k - 1].end;
        if (repair_holds && fixes.met_at[k] != 0) {
            std::memcpy(c.segment_codes(k), scratch.candidate_codes[k], static_cast<std::size_t>(fixes.met_at[k] / 2));
            truth = c.guess[k].end;
            coder.counts.repairs += fixes.met_at[k];
            coder.counts.lanes += length - fixes.met_at[k];
            continue;
        }
        if (fixes.never_meeting) {
            fixes.never_meeting = false;
            const std::int64_t rest = lane_segment_length((segments - k) * length);
            const std::int64_t coded =
                rest < tile_length ? 0 : code_from_survivors(coder, c.segment_codes(k), c.segment_samples(k), rest, truth);
            if (coded > 0) {
                hints.survivor_chunks_left = hints.survivor_chunks_next;
                hints.survivor_chunks_next = std::min(2 * hints.survivor_chunks_next, most_survivor_chunks);
                return k * length + coded;
            }
            unmet = finished = -lane_count;
            go_serially(hints);
        }
        // An open repair is carried on from where the lanes left it, any
        // other from the segment's start. Once the rest of a long chunk is
        // left to it, the table pays for filling itself.
        const bool by_table = unmet < 0 ? table_pays(coder, sample_count) : coder.table->used;
        bool met = false;
        if (repair_holds) {
            std::memcpy(c.segment_codes(k), scratch.candidate_codes[k], static_cast<std::size_t>(fixes.pos / 2));
            coder.counts.repairs += fixes.pos;
            truth = finish_repair(coder, c, k, fixes.pos, fixes.track[k], met, by_table);
        } else {
            truth = finish_repair(coder, c, k, 0, truth, met, by_table);
        }
        ++finished;
        if (!met && ++unmet >= least_unmet && mostly_unmet(unmet, finished)) fixes.never_meeting = true;
    }
    hints.survivor_chunks_next = survivor_chunks;
    if (unmet >= 0) hints.serial_chunks_next = 1;
    return segments * length;
}

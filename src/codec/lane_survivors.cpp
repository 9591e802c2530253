// SPDX-License-Identifier: MIT
// Every possible start, for signals on which tracks that start apart never
// meet (a loud tone the coder cannot follow, a square wave of full-scale
// swings), so that no guess can be repaired.
//
// The idea: whatever the state before a warm-up, the state after it is one
// of the states that all 2,560 possible states (256 predicted values, 10
// step indices) reach over it; on such signals they collapse within a few
// dozen samples onto a handful of survivors. The samples are cut into a few
// long segments, each of `parts` lane segments of a last pass. Every
// survivor of each long segment's warm-up is followed to its end in spare
// lanes, without codes, noting its state at each part. The true start of
// the first long segment is known, and the survivor equal to it gives the
// true start of the next, and so on; then the start of every part is
// known, and the last pass codes all parts from their true starts, side by
// side. Exact by construction: the true start is always a survivor.
//
// What it gains: on the loud 2 kHz tone and the square the coder takes
// about half the time it takes without (docs/performance.md).
#include "codec/lane_paths.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Warm-up of the survivors; on signals whose tracks never meet, their
// number no longer falls after a few dozen samples.
constexpr int survivor_warm_up = 64;
// On the dithered loud tone a warm-up now and then leaves a fifth survivor,
// which merges with another within this many samples
// (docs/constants.md#survivors).
constexpr int long_survivor_warm_up = 256;
// Sorting out duplicates costs as much as several steps of a state, and on
// loud signals the distinct states fall fast at first and then slowly, so
// it is done after 8, 16, 32, ... samples (docs/constants.md#survivors).
constexpr int first_sorting = 8;
// Long segments whose number is a multiple of this take one pass, each
// register reading one set of samples.
constexpr int one_pass_segments = 32;

// Keeps one of each distinct state among the first count spread states and
// returns how many there are, in order of step index and predicted value.
int keep_distinct_states(lane_scratch& scratch, int count)
{
    for (int i = 0; i < count; ++i) scratch.seen[scratch.spread_step_index[i] << 8 | scratch.spread_predicted[i]] = 1;
    int kept = 0;
    for (int word = 0; word < state_count; word += 8) {
        std::uint64_t marks;
        std::memcpy(&marks, scratch.seen + word, sizeof marks);
        if (marks == 0) continue;
        std::memset(scratch.seen + word, 0, sizeof marks);
        // Each mark is the lowest bit of its byte.
        for (; marks != 0; marks &= marks - 1) {
            const int byte = std::countr_zero(marks) / 8;
            const int key = word + (std::endian::native == std::endian::little ? byte : 7 - byte);
            scratch.spread_predicted[kept] = static_cast<std::uint8_t>(key & 0xFF);
            scratch.spread_step_index[kept] = static_cast<std::uint8_t>(key >> 8);
            ++kept;
        }
    }
    return kept;
}

adpcm_state survivor(const lane_scratch& scratch, int i)
{
    return {scratch.spread_predicted[i], scratch.spread_step_index[i]};
}

// The candidates of each of `segments` long segments of segment_length:
// the truth for the first, the survivors of its warm-up for each other.
// Returns the most survivors a segment had, past max_survivors where one
// had too many (the candidates are then incomplete).
int gather_candidates(lane_coder& coder, const std::uint8_t* samples, std::int64_t segment_length, int segments,
                      int parts, adpcm_state truth)
{
    lane_scratch& scratch = *coder.scratch;
    const auto warm_up = static_cast<int>(std::min<std::int64_t>(survivor_warm_up, segment_length / parts));
    int count = 0, most = 1;
    for (int j = 0; j < segments; ++j) {
        if (j == 0) {
            scratch.candidates[count++] = {0, truth};
        } else {
            const std::uint8_t* start = samples + j * segment_length;
            int survivors = find_survivors(scratch, start - warm_up, warm_up, *coder.kernels);
            if (survivors > parts && survivors <= max_survivors) {
                // More than the others had: over a longer warm-up, which can
                // only leave fewer, the extra ones have often merged.
                const auto longer = static_cast<int>(std::min<std::int64_t>(long_survivor_warm_up, j * segment_length));
                survivors = find_survivors(scratch, start - longer, longer, *coder.kernels);
            }
            most = std::max(most, survivors);
            if (survivors > max_survivors) break;
            for (int i = 0; i < survivors; ++i) scratch.candidates[count++] = {j, survivor(scratch, i)};
        }
        scratch.segment_end[j] = count;
    }
    return most;
}

int first_candidate(const lane_scratch& scratch, int j) { return j == 0 ? 0 : scratch.segment_end[j - 1]; }

// Sets the lanes of a pass over every long segment's candidates at once,
// candidate i of long segment j in lane i * segments + j (the last one
// repeated where there are fewer): every register then reads the same
// samples, loaded once.
void set_one_pass(lane_scratch& scratch, lane_job& job, const std::uint8_t* samples, std::int64_t segment_length,
                  int segments, int parts)
{
    for (int j = 0; j < segments; ++j) {
        const int first = first_candidate(scratch, j);
        for (int i = 0; i < parts; ++i) {
            const int n = first + std::min(i, scratch.segment_end[j] - first - 1);
            if (n == first + i) scratch.lane_of[n] = i * segments + j;
            set_lane(job, i * segments + j, samples + j * segment_length, nullptr, scratch.candidates[n].start);
        }
    }
    job.lanes = segments * parts;
    job.shared_samples = segments;
}

// Sets the lanes of a pass over the candidates from `taken` on, as many
// whole long segments' as fit; returns the last long segment it takes.
int set_next_pass(lane_scratch& scratch, lane_job& job, const std::uint8_t* samples, std::int64_t segment_length,
                  int segments, int next, int taken)
{
    int last = next;
    while (last + 1 < segments && scratch.segment_end[last + 1] - taken <= lane_count) ++last;
    const int round_size = scratch.segment_end[last] - taken;
    for (int lane = 0; lane < lane_count; ++lane) {
        const candidate& n = scratch.candidates[taken + std::min(lane, round_size - 1)];
        set_lane(job, lane, samples + n.segment * segment_length, nullptr, n.start);
    }
    for (int lane = 0; lane < round_size; ++lane) scratch.lane_of[taken + lane] = lane;
    job.lanes = round_size;
    return last;
}

// Follows every candidate to the end of its long segment, in passes over as
// many whole long segments' candidates as fit, and resolves each long
// segment as soon as its candidates have run: part_start then holds the
// true start of each part, and truth the state at the end. Returns how many
// long segments had all their candidates met by their first part, or -1
// should the truth be no candidate.
int follow_candidates(lane_coder& coder, const std::uint8_t* samples, std::int64_t length, int segments, int parts,
                      int most, adpcm_state& truth)
{
    lane_scratch& scratch = *coder.scratch;
    const std::int64_t segment_length = parts * length;
    int next = 0, taken = 0, meeting = 0;
    while (next < segments) {
        lane_job job;
        int last = segments - 1;
        if (next == 0 && segments % one_pass_segments == 0 && most <= parts)
            set_one_pass(scratch, job, samples, segment_length, segments, parts);
        else
            last = set_next_pass(scratch, job, samples, segment_length, segments, next, taken);
        job.length = segment_length;
        job.checkpoint_every = length;
        job.checkpoint_predicted = scratch.part_predicted;
        job.checkpoint_step_index = scratch.part_step_index;
        run_lanes(coder, job);

        for (; next <= last; ++next) {
            const int first = first_candidate(scratch, next);
            int n = first;
            while (n < scratch.segment_end[next] && !(scratch.candidates[n].start == truth)) ++n;
            if (n == scratch.segment_end[next]) return -1;
            const int lane = scratch.lane_of[n];
            int met = 0;
            for (int other = first; other < scratch.segment_end[next]; ++other)
                met += scratch.part_predicted[0][scratch.lane_of[other]] == scratch.part_predicted[0][lane] &&
                       scratch.part_step_index[0][scratch.lane_of[other]] == scratch.part_step_index[0][lane];
            meeting += met == scratch.segment_end[next] - first;
            for (int part = 0; part < parts; ++part)
                scratch.part_start[next * parts + part] =
                    part == 0 ? truth
                              : adpcm_state {scratch.part_predicted[part - 1][lane], scratch.part_step_index[part - 1][lane]};
            truth = lane_state(job, lane);
        }
        taken = scratch.segment_end[last];
    }
    return meeting;
}

// Codes `used` parts of length samples from their true starts, side by side.
void code_parts(lane_coder& coder, std::uint8_t* codes, const std::uint8_t* samples, std::int64_t length, int used)
{
    lane_scratch& scratch = *coder.scratch;
    lane_job job;
    for (int k = 0; k < lane_count; ++k) {
        if (k < used)
            set_lane(job, k, samples + k * length, codes + k * length / 2, scratch.part_start[k]);
        else
            set_lane(job, k, samples, scratch.spare_codes(), start_state);
    }
    job.length = length;
    job.lanes = used;
    job.checkpoint_every = 0;
    run_lanes(coder, job);
    coder.counts.survivors += used * length;
}

} // namespace

int find_survivors(lane_scratch& scratch, const std::uint8_t* lead_in, int length, const lane_kernels& kernels)
{
    std::memcpy(scratch.spread_predicted, every_state().predicted, state_count);
    std::memcpy(scratch.spread_step_index, every_state().step_index, state_count);
    int count = state_count;
    int i = 0;
    for (; i < length; ++i) {
        // Once they fit in one register, the rest of the warm-up in whole
        // tiles runs in the lanes.
        if (count <= tile_length && (length - i) % tile_length == 0) break;
        const auto padded = static_cast<std::size_t>((count + lane_count - 1) / lane_count * lane_count);
        std::memset(scratch.spread_samples, lead_in[i], padded);
        kernels.step(scratch.spread_predicted, scratch.spread_step_index, scratch.spread_samples, scratch.spread_codes,
                     padded);
        if ((i + 1 >= first_sorting && (i & (i + 1)) == 0) || i + 1 == length) count = keep_distinct_states(scratch, count);
    }
    if (i < length) {
        lane_job job;
        for (int lane = 0; lane < lane_count; ++lane) {
            const int k = std::min(lane, count - 1);
            set_lane(job, lane, lead_in + i, nullptr, survivor(scratch, k));
        }
        job.length = length - i;
        job.lanes = count;
        job.shared_samples = tile_length;
        kernels.code(job);
        std::memcpy(scratch.spread_predicted, job.predicted, static_cast<std::size_t>(count));
        std::memcpy(scratch.spread_step_index, job.step_index, static_cast<std::size_t>(count));
        count = keep_distinct_states(scratch, count);
    }
    return count;
}

std::int64_t code_from_survivors(lane_coder& coder, std::uint8_t* codes, const std::uint8_t* samples,
                                 std::int64_t length, adpcm_state& truth)
{
    lane_hints& hints = coder.hints;
    if (hints.pair_chunks_left > 0) {
        --hints.pair_chunks_left;
    } else {
        const std::int64_t paired = code_from_survivor_pairs(coder, codes, samples, length, truth);
        if (paired == lane_count * length) {
            hints.pair_backoff = pair_chunks;
            return paired;
        }
        hints.pair_chunks_left = hints.pair_backoff;
        hints.pair_backoff = std::min(2 * hints.pair_backoff, most_pair_chunks);
        if (paired > 0) return paired;
    }

    // After too many, look again at one place before giving up.
    const auto warm_up = static_cast<int>(std::min<std::int64_t>(survivor_warm_up, length));
    if (hints.survivors_seen > max_survivors) {
        hints.survivors_seen =
            find_survivors(*coder.scratch, samples + lane_count / 2 * length - warm_up, warm_up, *coder.kernels);
        if (hints.survivors_seen > max_survivors) return 0;
    }
    // About as many candidates as lanes, from the number of survivors last
    // seen; lanes beyond segments * parts idle in the last pass.
    const int parts = hints.survivors_seen;
    const int segments = lane_count / parts;
    const int used = segments * parts;
    const int most = gather_candidates(coder, samples, parts * length, segments, parts, truth);
    hints.survivors_seen = most;
    if (most > max_survivors) return 0;

    const adpcm_state start = truth;
    const int meeting = follow_candidates(coder, samples, length, segments, parts, most, truth);
    if (meeting < 0) {
        // The true start is always a survivor; this only keeps the output
        // exact should that ever fail.
        truth = start;
        code_serially(coder, codes, samples, used * length, truth, false);
        return used * length;
    }
    // Where most long segments' candidates have all met by their first
    // part, tracks do meet after all: the guesses are tried again.
    if (2 * meeting > segments) {
        hints.survivor_chunks_left = 0;
        hints.survivor_chunks_next = survivor_chunks;
    }
    code_parts(coder, codes, samples, length, used);
    return used * length;
}

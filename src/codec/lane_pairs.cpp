// SPDX-License-Identifier: MIT
// Two lanes for all the survivors, where they share one step index and the
// coder cannot keep up with the signal (a full-scale square wave read as
// bytes): they all take the same codes and their predicted values move
// together.
//
// Why it is exact: the code of a sample falls or rises with the predicted
// value on each side of the sample, and saturating add and subtract keep
// the order, so where the lanes from the lowest and the highest survivor
// take the same codes, so does every state between them, and where they end
// as far apart as they started, none of them was clamped. The lowest lane's
// codes are then the true codes, and the true end is the true start moved
// as far as the lowest lane moved. lanes_test checks the order this needs
// on every state and sample.
//
// What it gains: the square takes about two thirds of the time it takes
// from every survivor (docs/performance.md).
#include "codec/lane_paths.h"

#include <algorithm>
#include <cstring>

namespace {

// Segments coded from a pair of lanes each, in one pass: half the lanes
// hide the step's latency nearly as well as all of them, and take half the
// survivor searches (docs/constants.md#pairs).
constexpr int pair_segments = lane_count / 4;
// Warm-up of the survivors at each segment's start.
constexpr int pair_warm_up = 64;
// Samples over which the first pair is tried, one sample at a time, before
// the lanes are set to work on it.
constexpr std::int64_t trial_length = 2048;

// Whether the lowest and the highest of count survivors, which share a
// step index, take the same codes over the first samples of length.
bool pair_holds_at_first(const lane_scratch& scratch, const std::uint8_t* samples, std::int64_t length, int count)
{
    std::uint8_t low_codes[trial_length / 2], high_codes[trial_length / 2];
    adpcm_state low = {scratch.spread_predicted[0], scratch.spread_step_index[0]};
    adpcm_state high = {scratch.spread_predicted[count - 1], scratch.spread_step_index[count - 1]};
    const std::int64_t trial = std::min(trial_length, length);
    encode_serial(low_codes, samples, trial, low);
    encode_serial(high_codes, samples, trial, high);
    return std::memcmp(low_codes, high_codes, static_cast<std::size_t>(trial / 2)) == 0;
}

// The lowest and highest survivor at the start of each paired segment.
struct pair_starts {
    adpcm_state lowest[pair_segments], highest[pair_segments];
};

// Finds each segment's pair; false where the survivors are unlike pairs.
bool find_pairs(lane_coder& coder, pair_starts& pairs, const std::uint8_t* samples, std::int64_t segment_length,
                int warm_up, adpcm_state truth)
{
    lane_scratch& scratch = *coder.scratch;
    for (int j = 0; j < pair_segments; ++j) {
        pairs.lowest[j] = pairs.highest[j] = truth;
        if (j == 0) continue;
        const int count = find_survivors(scratch, samples + j * segment_length - warm_up, warm_up, *coder.kernels);
        if (scratch.spread_step_index[0] != scratch.spread_step_index[count - 1]) return false;
        if (j == 1 && !pair_holds_at_first(scratch, samples + segment_length, segment_length, count)) return false;
        pairs.lowest[j] = {scratch.spread_predicted[0], scratch.spread_step_index[0]};
        pairs.highest[j] = {scratch.spread_predicted[count - 1], scratch.spread_step_index[count - 1]};
    }
    return true;
}

} // namespace

std::int64_t code_from_survivor_pairs(lane_coder& coder, std::uint8_t* codes, const std::uint8_t* samples,
                                      std::int64_t length, adpcm_state& truth)
{
    constexpr int segments = pair_segments;
    constexpr int rows = lane_count / segments;
    const std::int64_t segment_length = rows * length;
    const auto warm_up = static_cast<int>(std::min<std::int64_t>(pair_warm_up, length));
    // The highest lanes' codes, a segment to every `rows` rows of candidate_codes.
    auto* const highcodes = reinterpret_cast<std::uint8_t*>(coder.scratch->candidate_codes);
    constexpr std::size_t highcodes_stride = rows * sizeof lane_scratch::candidate_codes[0];
    static_assert(2 * highcodes_stride >= rows * max_segment_length);

    pair_starts pairs;
    if (!find_pairs(coder, pairs, samples, segment_length, warm_up, truth)) return 0;
    lane_job job;
    for (int j = 0; j < segments; ++j) {
        // The lowest in lane j, the highest in lane segments + j.
        set_lane(job, j, samples + j * segment_length, codes + j * segment_length / 2, pairs.lowest[j]);
        set_lane(job, segments + j, samples + j * segment_length, highcodes + j * highcodes_stride, pairs.highest[j]);
    }
    // Lanes a kernel runs beyond them repeat them, writing the same codes.
    for (int lane = 2 * segments; lane < lane_count; ++lane)
        set_lane(job, lane, job.samples[lane % (2 * segments)], job.codes[lane % (2 * segments)],
                 lane_state(job, lane % (2 * segments)));
    job.length = segment_length;
    job.lanes = 2 * segments;
    job.shared_samples = segments;
    run_lanes(coder, job);

    for (int j = 0; j < segments; ++j) {
        const adpcm_state low = pairs.lowest[j], high = pairs.highest[j];
        const adpcm_state low_end = lane_state(job, j), high_end = lane_state(job, segments + j);
        const bool holds = truth.step_index == low.step_index && truth.predicted >= low.predicted &&
                           truth.predicted <= high.predicted &&
                           high_end.predicted - low_end.predicted == high.predicted - low.predicted &&
                           std::memcmp(codes + j * segment_length / 2, highcodes + j * highcodes_stride,
                                       static_cast<std::size_t>(segment_length / 2)) == 0;
        // Past a segment that does not hold, the caller codes again.
        if (!holds) {
            coder.counts.pairs += j * segment_length;
            return j * segment_length;
        }
        truth = {low_end.predicted + truth.predicted - low.predicted, low_end.step_index};
    }
    coder.counts.pairs += segments * segment_length;
    return segments * segment_length;
}

// The fast coder: the same codes as encode_scalar, bit for bit.
//
// Coding is a serial recurrence, so a chunk of samples is cut into
// lane_count equal segments that are coded side by side, one per byte lane
// of the SIMD registers. A lane's true start state is where the previous
// segment ends, which is not known until that segment is coded; each lane
// starts instead from a guess, the state after a warm-up over the samples
// just before its segment, run in the lanes too. Tracks that start apart
// usually meet within a few hundred samples (the clamps and the falling step
// index pull them together), so the guess is usually exact.
//
// Where a guess is wrong, the segment is coded again from its true start,
// all such segments side by side, until the new track meets the guessed one;
// from there on the guessed codes are already right. On some signals (a
// loud tone the coder cannot follow, a square wave of full-scale swings)
// tracks that start apart never meet, and no guess can be repaired. For
// those the coder uses what is certain instead: whatever the state before
// a warm-up, the state after it is one of the states that all 2,560
// possible states (256 predicted values, 10 step indices) reach over it. On
// such signals they collapse within a few dozen samples onto a handful of
// survivors. Longer segments are followed from each of their survivors side
// by side (survivor i of each long segment in the same place of the i-th
// group of lanes, so that the groups share the samples they read); the true
// start of the first is known, and the survivor equal to
// it gives the true start of the next, and so on. A last pass codes the
// samples from the true starts so found. The output is exact by
// construction.
//
// Where the survivors share one step index and the coder cannot keep up
// with the signal (a full-scale square wave read as bytes), they all take
// the same codes and their predicted values move together. Then two lanes,
// from the lowest and the highest survivor, stand for them all: the code of
// a sample falls or rises with the predicted value on each side of the
// sample, and saturating add and subtract keep the order, so where the two
// lanes take the same codes, so does every state between them, and where
// they end as far apart as they started, none of them was clamped. The
// lowest lane's codes are then the true codes, and the true end is the true
// start moved as far as the lowest lane moved.
#include "codec/lanes.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(ADPCM8_X86_LANES) && __has_include(<sys/platform/x86.h>)
// The header's inline functions return C's _Bool, which clang++ lacks.
#if defined(__clang__)
#define _Bool bool
#endif
#include <sys/platform/x86.h>
#if defined(__clang__)
#undef _Bool
#endif
#endif

extern const lane_kernels portableLaneKernels;
#if defined(ADPCM8_X86_LANES)
extern const lane_kernels sse2LaneKernels;
extern const lane_kernels avx2LaneKernels;
extern const lane_kernels avx512vlLaneKernels;
#endif

namespace {

// Up to this many samples are coded one at a time: the lanes would spend
// most of their work on warm-up.
constexpr std::int64_t scalar_limit = 32'768;
// Shorter segments than this leave too many guesses wrong and too many
// repairs unfinished; short inputs take fewer lanes instead.
constexpr std::int64_t min_segment_length = 4096;
// Short inputs then take more segments, down to this length, to fill the
// block of lanes that the kernel runs anyway: the same work in fewer steps
// one after another. The warm-up, and with it the share of wrong guesses,
// stays as it is.
constexpr std::int64_t min_filling_segment_length = 3072;
// Samples coded in one pass of the lanes; it sizes the scratch below.
constexpr std::int64_t chunk_length = 1 << 20;
constexpr std::int64_t max_segment_length = chunk_length / lane_count;
// Warm-up ahead of each segment's guess. On white noise 1,024 samples leave
// 30% of the guesses wrong, 2,048 samples 14%; the repairs cost more than
// the longer warm-up. After a chunk with hardly a wrong guess (1 in 32, as
// on tones and speech) the next one warms up for 256 samples, which on
// those still leaves 1 guess in 4,096 wrong or none, and is 7-9% faster.
constexpr std::int64_t warm_up = 2048;
constexpr std::int64_t short_warm_up = 256;
// Repairs run side by side in pieces of this many samples, and are checked
// against the guessed track after each piece.
constexpr std::int64_t repair_piece = 512;
// On white noise about two thirds of the repairs have met their guessed
// track by here; where three quarters have not, the tracks are taken never
// to meet.
constexpr std::int64_t meeting_horizon = 2048;
// Fewer open repairs than this are finished one sample at a time.
constexpr int scalar_repairs = 4;
// Warm-up of the survivors; on signals whose tracks never meet, their
// number no longer falls after a few dozen samples.
constexpr int survivor_warm_up = 64;
// On the dithered loud tone one warm-up in 30 leaves a fifth survivor, which
// merges with another within 256 samples.
constexpr int long_survivor_warm_up = 256;
// Filling the parts of the table of the one-at-a-time coder that a signal
// meets takes from 0.25 ms (a loud tone) to 1.3 ms (noise). The chunks that
// come here are those of loud tones, whose tracks never meet; on those the
// table saves that within this many samples (a 200,000-sample sound took
// 17% less time than with twice the threshold).
constexpr std::int64_t table_worth = 1 << 17;

// Whether samples left to be coded one at a time in a chunk of sample_count
// go by table: once it is in use, or where the chunk pays for filling it.
bool table_pays(std::int64_t sample_count) { return sample_count >= table_worth || serial_table_used(); }

// Codes one sample at a time: by table where by_table gives the kernels to
// fill it with, else with encode_scalar.
void code_serially(std::uint8_t* codes, const std::uint8_t* samples, std::int64_t sample_count, adpcm_state& state,
                   const lane_kernels* by_table)
{
    if (by_table)
        encode_by_table(codes, samples, sample_count, state, *by_table);
    else
        encode_scalar(codes, samples, sample_count, state);
}
// Following more survivors than this a segment costs more than coding one
// sample at a time.
constexpr int max_survivors = 16;
static_assert(max_survivors < lane_count / 2, "the survivors need two long segments at least");
// While tracks never meet, every so many chunks try the guesses again, and
// twice as many after each try that fails, up to most_survivor_chunks.
constexpr int survivor_chunks = 8;
constexpr int most_survivor_chunks = 64;

static_assert(chunk_length % lane_count == 0 && scalar_limit >= 2 * lane_count * tile_length && short_warm_up % tile_length == 0 &&
              repair_piece % tile_length == 0 && meeting_horizon % repair_piece == 0);
static_assert(scalar_limit / min_segment_length >= 2, "inputs past the plain loop take two segments at least");
static_assert(min_filling_segment_length <= min_segment_length);
static_assert(state_count % lane_count == 0, "the kernels' step takes whole vectors of states");

// Codes of the repairs, a row per segment, and a last row for lanes with
// nothing to do; the rows are an odd number of 64-byte lines apart, for the
// cache.
alignas(64) std::uint8_t candidatecodes[lane_count + 1][max_segment_length / 2 + 64];
std::uint8_t* const sparecodes = candidatecodes[lane_count];

// The guessed tracks' states after every repair_piece samples.
alignas(64) std::uint8_t guesscheckpredicted[max_segment_length / repair_piece][lane_count];
alignas(64) std::uint8_t guesscheckstepindex[max_segment_length / repair_piece][lane_count];

// Every possible state, stepped together while the survivors are found.
alignas(64) std::uint8_t spreadpredicted[state_count];
alignas(64) std::uint8_t spreadstepindex[state_count];
alignas(64) std::uint8_t spreadsamples[state_count];
alignas(64) std::uint8_t spreadcodes[state_count];

bool operator==(const adpcm_state& a, const adpcm_state& b)
{
    return a.predicted == b.predicted && a.step_index == b.step_index;
}

adpcm_state lane_state(const lane_job& job, int lane) { return {job.predicted[lane], job.step_index[lane]}; }

void set_lane(lane_job& job, int lane, const std::uint8_t* samples, std::uint8_t* codes, adpcm_state state)
{
    job.samples[lane] = samples;
    job.codes[lane] = codes;
    job.predicted[lane] = static_cast<std::uint8_t>(state.predicted);
    job.step_index[lane] = static_cast<std::uint8_t>(state.step_index);
}

// Keeps one of each distinct state among the first count spread states and
// returns how many there are, in order of step index and predicted value.
int keep_distinct_states(int count)
{
    // One byte a state, so that marking is plain stores.
    alignas(8) static std::uint8_t seen[state_count];
    for (int i = 0; i < count; ++i) seen[spreadstepindex[i] << 8 | spreadpredicted[i]] = 1;
    int kept = 0;
    for (int word = 0; word < state_count; word += 8) {
        std::uint64_t marks;
        std::memcpy(&marks, seen + word, sizeof marks);
        if (marks == 0) continue;
        std::memset(seen + word, 0, sizeof marks);
        // Each mark is the lowest bit of its byte.
        for (; marks != 0; marks &= marks - 1) {
            const int byte = std::countr_zero(marks) / 8;
            const int key = word + (std::endian::native == std::endian::little ? byte : 7 - byte);
            spreadpredicted[kept] = static_cast<std::uint8_t>(key & 0xFF);
            spreadstepindex[kept] = static_cast<std::uint8_t>(key >> 8);
            ++kept;
        }
    }
    return kept;
}

// The distinct states that every possible state reaches over the length
// samples at lead_in, left at the start of the spread arrays; returns their
// number.
int find_survivors(const std::uint8_t* lead_in, int length, const lane_kernels& kernels)
{
    std::memcpy(spreadpredicted, every_state().predicted, state_count);
    std::memcpy(spreadstepindex, every_state().step_index, state_count);
    int count = state_count;
    int i = 0;
    for (; i < length; ++i) {
        // Once they fit in one register, the rest of the warm-up in whole
        // tiles runs in the lanes.
        if (count <= tile_length && (length - i) % tile_length == 0) break;
        const auto padded = static_cast<std::size_t>((count + lane_count - 1) / lane_count * lane_count);
        std::memset(spreadsamples, lead_in[i], padded);
        kernels.step(spreadpredicted, spreadstepindex, spreadsamples, spreadcodes, padded);
        // Sorting out duplicates costs about as much as ten steps of a
        // state; on loud signals 2,560 states become about 1,800, 1,300,
        // 700, 400, ... 70 over 8 samples, so it is done after 8, 16, 32,
        // ... samples.
        if ((i >= 7 && (i & (i + 1)) == 0) || i + 1 == length) count = keep_distinct_states(count);
    }
    if (i < length) {
        lane_job job;
        for (int lane = 0; lane < lane_count; ++lane) {
            const int k = std::min(lane, count - 1);
            set_lane(job, lane, lead_in + i, nullptr, {spreadpredicted[k], spreadstepindex[k]});
        }
        job.length = length - i;
        job.lanes = count;
        job.shared_samples = tile_length;
        kernels.code(job);
        std::memcpy(spreadpredicted, job.predicted, static_cast<std::size_t>(count));
        std::memcpy(spreadstepindex, job.step_index, static_cast<std::size_t>(count));
        count = keep_distinct_states(count);
    }
    return count;
}

// One segment's guessed start and the end it leads to.
struct segment_guess {
    adpcm_state start, end;
};

// How the last chunks went, as hints for the next ones; only the speed
// depends on them.
struct lane_hints {
    // Chunks more to code from the survivors, since tracks did not meet,
    // and how many the next such chunk sets.
    int survivor_chunks_left = 0;
    int survivor_chunks_next = survivor_chunks;
    // How many survivors a segment had.
    int survivors_seen = 8;
    // Whether the guesses were nearly all right.
    bool few_wrong_guesses = false;
    // Chunks to code one sample at a time without trying the lanes, since
    // the chunk before them had tracks that never meet and too many
    // survivors to follow; each such chunk in a row doubles the number, up
    // to most_serial_chunks. Where tracks meet again, the rest are dropped.
    int serial_chunks_left = 0;
    int serial_chunks_next = 1;
    // Chunks to pass before the paired lanes are tried again, and how many
    // the next failure skips.
    int pair_chunks_left = 0;
    int pair_backoff = 8;
};
constexpr int most_serial_chunks = 16;
lane_hints hints;

// Before each chunk it would code one sample at a time, the coder looks
// whether tracks meet again, as they do where a loud tone gives way to
// speech or noise: pairs of tracks from two far-apart states, at a few
// places in the chunk, side by side in the lanes. On noise a pair meets
// within 2,048 samples four times in five, on speech and tones always, on
// the drifting loud tone one time in twenty; three pairs of four must meet.
// Looking takes about 16 microseconds, 1% of coding a chunk one sample at a
// time; a kernel that runs all the lanes in one vector would spend a whole
// pass of them on it, and does not look.
constexpr int meeting_probes = 4;
constexpr std::int64_t probe_length = 2048;

bool tracks_meet_again(const std::uint8_t* samples, std::int64_t sample_count, const lane_kernels& kernels)
{
    if (kernels.lane_block >= lane_count || sample_count < meeting_probes * probe_length) return false;
    const adpcm_state far_apart[2] = {start_state, {max_sample, max_step_index}};
    lane_job job;
    for (int lane = 0; lane < lane_count; ++lane) {
        const int probe = lane / 2 % meeting_probes;
        set_lane(job, lane, samples + probe * (sample_count / meeting_probes), nullptr, far_apart[lane % 2]);
    }
    job.length = probe_length;
    job.lanes = 2 * meeting_probes;
    job.checkpoint_every = 0;
    kernels.code(job);
    int met = 0;
    for (int probe = 0; probe < meeting_probes; ++probe)
        met += lane_state(job, 2 * probe) == lane_state(job, 2 * probe + 1);
    return 4 * met >= 3 * meeting_probes;
}

// Segments coded from a pair of lanes each, in one pass: 64 lanes hide the
// step's latency nearly as well as 128, and take half the survivor searches.
constexpr int pair_segments = lane_count / 4;
// The lowest and highest survivor at the start of each paired segment.
adpcm_state lowest[pair_segments], highest[pair_segments];

// Whether the lowest and the highest of count survivors, which share a
// step index, take the same codes over the first samples of length.
bool pair_holds_at_first(const std::uint8_t* samples, std::int64_t length, int count)
{
    constexpr std::int64_t trial_length = 2048;
    std::uint8_t low_codes[trial_length / 2], high_codes[trial_length / 2];
    adpcm_state low = {spreadpredicted[0], spreadstepindex[0]};
    adpcm_state high = {spreadpredicted[count - 1], spreadstepindex[count - 1]};
    const std::int64_t trial = std::min(trial_length, length);
    encode_scalar(low_codes, samples, trial, low);
    encode_scalar(high_codes, samples, trial, high);
    return std::memcmp(low_codes, high_codes, static_cast<std::size_t>(trial / 2)) == 0;
}

// Codes up to lane_count * length samples from truth, which it moves on, in
// pair_segments segments of two lanes each, from the lowest and the highest
// survivor; returns how many samples, from the start, came out exact (truth
// is moved on past them): none where the survivors are unlike that.
std::int64_t code_from_survivor_pairs(std::uint8_t* codes, const std::uint8_t* samples, std::int64_t length,
                                      adpcm_state& truth, const lane_kernels& kernels)
{
    constexpr int segments = pair_segments;
    constexpr int rows = lane_count / segments;
    const std::int64_t segment_length = rows * length;
    const auto survivor_length = static_cast<int>(std::min<std::int64_t>(survivor_warm_up, length));
    // The highest lanes' codes, a segment to every `rows` rows of candidatecodes.
    auto* const highcodes = reinterpret_cast<std::uint8_t*>(candidatecodes);
    constexpr std::size_t highcodes_stride = rows * sizeof candidatecodes[0];
    static_assert(2 * highcodes_stride >= rows * max_segment_length);

    lane_job job;
    for (int j = 0; j < segments; ++j) {
        lowest[j] = highest[j] = truth;
        if (j > 0) {
            const int count = find_survivors(samples + j * segment_length - survivor_length, survivor_length, kernels);
            if (spreadstepindex[0] != spreadstepindex[count - 1]) return 0;
            if (j == 1 && !pair_holds_at_first(samples + segment_length, segment_length, count)) return 0;
            lowest[j] = {spreadpredicted[0], spreadstepindex[0]};
            highest[j] = {spreadpredicted[count - 1], spreadstepindex[count - 1]};
        }
        // The lowest in lane j, the highest in lane segments + j.
        set_lane(job, j, samples + j * segment_length, codes + j * segment_length / 2, lowest[j]);
        set_lane(job, segments + j, samples + j * segment_length, highcodes + j * highcodes_stride, highest[j]);
    }
    // Lanes a kernel runs beyond them repeat them, writing the same codes.
    for (int lane = 2 * segments; lane < lane_count; ++lane)
        set_lane(job, lane, job.samples[lane % (2 * segments)], job.codes[lane % (2 * segments)],
                 lane_state(job, lane % (2 * segments)));
    job.length = segment_length;
    job.lanes = 2 * segments;
    job.shared_samples = segments;
    run_lanes(kernels, job);

    for (int j = 0; j < segments; ++j) {
        const adpcm_state low_end = lane_state(job, j), high_end = lane_state(job, segments + j);
        const bool holds = truth.step_index == lowest[j].step_index && truth.predicted >= lowest[j].predicted &&
                           truth.predicted <= highest[j].predicted &&
                           high_end.predicted - low_end.predicted == highest[j].predicted - lowest[j].predicted &&
                           std::memcmp(codes + j * segment_length / 2, highcodes + j * highcodes_stride,
                                       static_cast<std::size_t>(segment_length / 2)) == 0;
        // Past a segment that does not hold, the caller codes again.
        if (!holds) return j * segment_length;
        truth = {low_end.predicted + truth.predicted - lowest[j].predicted, low_end.step_index};
    }
    return segments * segment_length;
}

// The true state at the start of each of the final pass's segments.
adpcm_state substart[lane_count];
// Every candidate's state at the start of each of its segment's parts.
alignas(64) std::uint8_t partpredicted[max_survivors][lane_count];
alignas(64) std::uint8_t partstepindex[max_survivors][lane_count];

struct candidate {
    int segment;
    adpcm_state start;
};

// Codes up to lane_count * length samples from truth, which it moves on,
// where tracks that start apart never meet, and returns how many: none
// where the survivors are too many to follow (truth is then unchanged).
//
// The samples are cut into a few long segments, each of `parts` lane
// segments of the final pass. Every survivor of each long segment's
// warm-up is followed to its end in spare lanes, without codes, noting its
// state at each part. Once the true start of each long segment is known,
// so is that of every part; the final pass codes all parts from their true
// starts, side by side.
std::int64_t code_from_survivors(std::uint8_t* codes, const std::uint8_t* samples, std::int64_t length,
                                 adpcm_state& truth, const lane_kernels& kernels)
{
    static candidate candidates[lane_count * max_survivors];
    static int segmentEnd[lane_count]; // one past each long segment's candidates
    static int laneOf[lane_count * max_survivors];

    if (hints.pair_chunks_left > 0) {
        --hints.pair_chunks_left;
    } else {
        const std::int64_t paired = code_from_survivor_pairs(codes, samples, length, truth, kernels);
        if (paired == lane_count * length) {
            hints.pair_backoff = 8;
            return paired;
        }
        hints.pair_chunks_left = hints.pair_backoff;
        hints.pair_backoff = std::min(2 * hints.pair_backoff, 64);
        if (paired > 0) return paired;
    }

    const auto survivor_length = static_cast<int>(std::min<std::int64_t>(survivor_warm_up, length));
    // After too many, look again at one place before giving up.
    if (hints.survivors_seen > max_survivors) {
        hints.survivors_seen = find_survivors(samples + lane_count / 2 * length - survivor_length, survivor_length, kernels);
        if (hints.survivors_seen > max_survivors) return 0;
    }
    // About as many candidates as lanes, from the number of survivors last
    // seen; lanes beyond segments * parts idle in the final pass.
    const int parts = hints.survivors_seen;
    const int segments = lane_count / parts;
    const int used = segments * parts;
    const std::int64_t segment_length = parts * length;

    int count = 0, most = 1;
    for (int j = 0; j < segments; ++j) {
        if (j == 0) {
            candidates[count++] = {0, truth};
        } else {
            int survivors = find_survivors(samples + j * segment_length - survivor_length, survivor_length, kernels);
            if (survivors > parts && survivors <= max_survivors) {
                // More than the others had: over a longer warm-up, which can
                // only leave fewer, the extra ones have often merged.
                const auto longer = static_cast<int>(std::min<std::int64_t>(long_survivor_warm_up, j * segment_length));
                survivors = find_survivors(samples + j * segment_length - longer, longer, kernels);
            }
            most = std::max(most, survivors);
            if (survivors > max_survivors) break;
            for (int i = 0; i < survivors; ++i) candidates[count++] = {j, {spreadpredicted[i], spreadstepindex[i]}};
        }
        segmentEnd[j] = count;
    }
    hints.survivors_seen = most;
    if (most > max_survivors) return 0;

    // Passes over as many whole long segments' candidates as fit, resolving
    // each long segment as soon as its candidates have run; laneOf gives
    // each candidate's lane in its pass.
    int next = 0, taken = 0, meeting = 0;
    while (next < segments) {
        int last = next;
        lane_job job;
        if (next == 0 && segments % 32 == 0 && most <= parts) {
            // All in one pass, candidate i of long segment j in lane
            // i * segments + j (the last one repeated where there are fewer):
            // every register then reads the same samples, loaded once.
            last = segments - 1;
            for (int j = 0; j < segments; ++j) {
                const int first = j == 0 ? 0 : segmentEnd[j - 1];
                for (int i = 0; i < parts; ++i) {
                    const int n = first + std::min(i, segmentEnd[j] - first - 1);
                    if (n == first + i) laneOf[n] = i * segments + j;
                    set_lane(job, i * segments + j, samples + j * segment_length, nullptr, candidates[n].start);
                }
            }
            job.lanes = used;
            job.shared_samples = segments;
        } else {
            while (last + 1 < segments && segmentEnd[last + 1] - taken <= lane_count) ++last;
            const int round_size = segmentEnd[last] - taken;
            for (int lane = 0; lane < lane_count; ++lane) {
                const candidate& n = candidates[taken + std::min(lane, round_size - 1)];
                set_lane(job, lane, samples + n.segment * segment_length, nullptr, n.start);
            }
            for (int lane = 0; lane < round_size; ++lane) laneOf[taken + lane] = lane;
            job.lanes = round_size;
        }
        job.length = segment_length;
        job.checkpoint_every = length;
        job.checkpoint_predicted = partpredicted;
        job.checkpoint_step_index = partstepindex;
        run_lanes(kernels, job);

        for (; next <= last; ++next) {
            const int first = next == 0 ? 0 : segmentEnd[next - 1];
            int n = first;
            while (n < segmentEnd[next] && !(candidates[n].start == truth)) ++n;
            if (n == segmentEnd[next]) {
                // The true start is always a survivor; this only keeps the
                // output exact should that ever fail.
                encode_scalar(codes + next * segment_length / 2, samples + next * segment_length,
                              (segments - next) * segment_length, truth);
                return used * length;
            }
            const int lane = laneOf[n];
            // Where all of a segment's candidates have met by its first part,
            // tracks do meet after all.
            int met = 0;
            for (int other = first; other < segmentEnd[next]; ++other)
                met += partpredicted[0][laneOf[other]] == partpredicted[0][lane] &&
                       partstepindex[0][laneOf[other]] == partstepindex[0][lane];
            meeting += met == segmentEnd[next] - first;
            for (int part = 0; part < parts; ++part)
                substart[next * parts + part] =
                    part == 0 ? truth
                              : adpcm_state{partpredicted[part - 1][lane], partstepindex[part - 1][lane]};
            truth = lane_state(job, lane);
        }
        taken = segmentEnd[last];
    }

    if (2 * meeting > segments) {
        hints.survivor_chunks_left = 0;
        hints.survivor_chunks_next = survivor_chunks;
    }

    lane_job job;
    for (int k = 0; k < lane_count; ++k) {
        if (k < used)
            set_lane(job, k, samples + k * length, codes + k * length / 2, substart[k]);
        else
            set_lane(job, k, samples, sparecodes, start_state);
    }
    job.length = length;
    job.lanes = used;
    job.checkpoint_every = 0;
    run_lanes(kernels, job);
    return used * length;
}

// The length of each of `segments` segments of up to sample_count samples.
std::int64_t lane_segment_length(std::int64_t sample_count, int segments = lane_count)
{
    const std::int64_t length = sample_count / segments / tile_length * tile_length;
    // Rows a power of two apart would all fall into the same cache sets.
    return length % 2048 == 0 ? length - tile_length : length;
}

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

// The guessed track of segment k after pos samples (a multiple of
// repair_piece, or the segment's end).
adpcm_state guessed_at(const chunk& c, int k, std::int64_t pos)
{
    if (pos == c.segment_length) return c.guess[k].end;
    const std::int64_t checkpoint = pos / repair_piece - 1;
    return {guesscheckpredicted[checkpoint][k], guesscheckstepindex[checkpoint][k]};
}

// Finishes a repair of segment k one sample at a time, from state after pos
// samples, until it meets the guessed track; by table where by_table is
// given. Returns the true end, and whether the tracks met.
adpcm_state finish_repair(const chunk& c, int k, std::int64_t pos, adpcm_state state, bool& met,
                          const lane_kernels* by_table)
{
    while (pos < c.segment_length) {
        const std::int64_t piece = std::min(repair_piece - pos % repair_piece, c.segment_length - pos);
        code_serially(c.segment_codes(k) + pos / 2, c.segment_samples(k) + pos, piece, state, by_table);
        pos += piece;
        if (state == guessed_at(c, k, pos)) {
            met = true;
            return c.guess[k].end;
        }
    }
    met = false;
    return state;
}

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

// Codes the first segments of the sample_count samples at samples, from
// truth, which it moves on; returns how many samples that is. Short inputs
// take fewer segments, as segment_count gives.
std::int64_t code_chunk(std::uint8_t* codes, const std::uint8_t* samples, std::int64_t sample_count,
                        adpcm_state& truth, const lane_kernels& kernels, lane_path path)
{
    if (hints.serial_chunks_left > 0 && tracks_meet_again(samples, sample_count, kernels)) hints.serial_chunks_left = 0;
    if (hints.serial_chunks_left > 0) {
        --hints.serial_chunks_left;
        const std::int64_t whole_bytes = sample_count / 2 * 2;
        code_serially(codes, samples, whole_bytes, truth, table_pays(sample_count) ? &kernels : nullptr);
        return whole_bytes;
    }
    if (path == lane_path::candidates || hints.survivor_chunks_left > 0) {
        if (hints.survivor_chunks_left > 0) --hints.survivor_chunks_left;
        const std::int64_t coded =
            code_from_survivors(codes, samples, lane_segment_length(sample_count), truth, kernels);
        if (coded > 0) return coded;
        hints.survivor_chunks_left = 0;
        hints.survivor_chunks_next = survivor_chunks;
    }
    const int segments = segment_count(sample_count, kernels);
    const std::int64_t length = lane_segment_length(sample_count, segments);
    chunk c = {codes, samples, length, segments, {}};
    const std::int64_t lead_in = std::min(hints.few_wrong_guesses ? short_warm_up : warm_up, length);

    // Warm-up of every lane but the first, whose true start is known.
    lane_job job;
    for (int k = 0; k < lane_count; ++k)
        set_lane(job, k, k == 0 || k >= segments ? samples : c.segment_samples(k) - lead_in, nullptr, start_state);
    job.length = lead_in;
    job.lanes = segments;
    job.checkpoint_every = 0;
    run_lanes(kernels, job);

    for (int k = 0; k < lane_count; ++k) {
        if (k < segments)
            set_lane(job, k, c.segment_samples(k), c.segment_codes(k), k == 0 ? truth : lane_state(job, k));
        else
            set_lane(job, k, samples, sparecodes, start_state);
    }
    for (int k = 0; k < segments; ++k) c.guess[k].start = lane_state(job, k);
    job.length = length;
    job.checkpoint_every = repair_piece;
    job.checkpoint_predicted = guesscheckpredicted;
    job.checkpoint_step_index = guesscheckstepindex;
    run_lanes(kernels, job);
    for (int k = 0; k < segments; ++k) c.guess[k].end = lane_state(job, k);

    // Repairs, side by side, taking each segment's true start to be the
    // previous segment's guessed end: right whenever that segment was
    // right, or its repair met its guessed track. Segment k's repair codes
    // go to row k; metAt[k] is where it met the guessed track, or 0.
    bool repaired[lane_count] = {};
    std::int64_t metAt[lane_count] = {};
    adpcm_state track[lane_count];
    int open[lane_count];
    int open_count = 0;
    for (int k = 1; k < segments; ++k)
        if (!(c.guess[k - 1].end == c.guess[k].start)) {
            repaired[k] = true;
            track[k] = c.guess[k - 1].end;
            open[open_count++] = k;
        }
    const int first_open = open_count;
    hints.few_wrong_guesses = 32 * first_open <= segments;
    bool never_meeting = false;
    std::int64_t pos = 0;
    while (open_count >= scalar_repairs && pos < length) {
        if (pos >= meeting_horizon && 4 * open_count > 3 * first_open) {
            never_meeting = true;
            break;
        }
        const std::int64_t piece = std::min(repair_piece, length - pos);
        lane_job fix;
        for (int lane = 0; lane < lane_count; ++lane) {
            if (lane < open_count) {
                const int k = open[lane];
                set_lane(fix, lane, c.segment_samples(k) + pos, candidatecodes[k] + pos / 2, track[k]);
            } else {
                set_lane(fix, lane, samples, sparecodes, start_state);
            }
        }
        fix.length = piece;
        fix.lanes = open_count;
        fix.checkpoint_every = 0;
        run_lanes(kernels, fix);
        pos += piece;

        int still_open = 0;
        for (int lane = 0; lane < open_count; ++lane) {
            const int k = open[lane];
            track[k] = lane_state(fix, lane);
            if (track[k] == guessed_at(c, k, pos))
                metAt[k] = pos;
            else
                open[still_open++] = k;
        }
        open_count = still_open;
    }

    truth = c.guess[0].end;
    int unmet = 0, finished = 0;
    for (int k = 1; k < segments; ++k) {
        if (truth == c.guess[k].start) {
            truth = c.guess[k].end;
            continue;
        }
        const bool repair_holds = repaired[k] && truth == c.guess[k - 1].end;
        if (repair_holds && metAt[k] != 0) {
            std::memcpy(c.segment_codes(k), candidatecodes[k], static_cast<std::size_t>(metAt[k] / 2));
            truth = c.guess[k].end;
            continue;
        }
        if (never_meeting) {
            // The rest of the chunk from the survivors, and the next chunks;
            // where they are too many, on one sample at a time.
            never_meeting = false;
            const std::int64_t rest = lane_segment_length((segments - k) * length);
            const std::int64_t coded =
                rest < tile_length ? 0 : code_from_survivors(c.segment_codes(k), c.segment_samples(k), rest, truth, kernels);
            if (coded > 0) {
                hints.survivor_chunks_left = hints.survivor_chunks_next;
                hints.survivor_chunks_next = std::min(2 * hints.survivor_chunks_next, most_survivor_chunks);
                return k * length + coded;
            }
            unmet = finished = -lane_count;
            hints.serial_chunks_left = hints.serial_chunks_next;
            hints.serial_chunks_next = std::min(2 * hints.serial_chunks_next, most_serial_chunks);
        }
        // An open repair is carried on from where the lanes left it, any
        // other from the segment's start. Once the rest of a long chunk is
        // left to it, the table pays for filling itself.
        const bool table = unmet < 0 ? table_pays(sample_count) : serial_table_used();
        const lane_kernels* by_table = table ? &kernels : nullptr;
        bool met = false;
        if (repair_holds) {
            std::memcpy(c.segment_codes(k), candidatecodes[k], static_cast<std::size_t>(pos / 2));
            truth = finish_repair(c, k, pos, track[k], met, by_table);
        } else {
            truth = finish_repair(c, k, 0, truth, met, by_table);
        }
        // Where most tracks, three times or more, did not meet in a whole
        // segment, they are taken never to meet.
        ++finished;
        if (!met && ++unmet >= 3 && 4 * unmet > 3 * finished) never_meeting = true;
    }
    hints.survivor_chunks_next = survivor_chunks;
    if (unmet >= 0) hints.serial_chunks_next = 1;
    return segments * length;
}

#if defined(ADPCM8_X86_LANES)
// Whether the processor and the system allow AVX2, as the C library found
// at start-up. The compiler's own check links in a constructor that asks
// the processor again at every start, a dozen CPUID instructions that each
// trap to the host in a virtual machine: some 60 microseconds, a twentieth
// of converting a short sound.
bool avx2_usable()
{
#if __has_include(<sys/platform/x86.h>)
    return CPU_FEATURE_ACTIVE(AVX2);
#else
    return __builtin_cpu_supports("avx2");
#endif
}

// The AVX-512 kernel's 256-bit registers need VL, its byte operations BW.
bool avx512vl_usable()
{
#if __has_include(<sys/platform/x86.h>)
    return CPU_FEATURE_ACTIVE(AVX512VL) && CPU_FEATURE_ACTIVE(AVX512BW);
#else
    return __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
#endif
}
#endif

const lane_kernels& best_lane_kernels()
{
    static const lane_kernels* const best = available_lane_kernels().kernels[0];
    return *best;
}

} // namespace

void forget_lane_hints()
{
    hints = {};
    forget_serial_table();
}

const state_list& every_state()
{
    static const state_list all = [] {
        state_list list;
        for (int state = 0; state < state_count; ++state) {
            list.predicted[state] = static_cast<std::uint8_t>(state & 0xFF);
            list.step_index[state] = static_cast<std::uint8_t>(state >> 8);
        }
        return list;
    }();
    return all;
}

lane_kernel_list available_lane_kernels()
{
    lane_kernel_list list = {{}, 0};
#if defined(ADPCM8_X86_LANES)
    if (avx2_usable() && avx512vl_usable()) list.kernels[list.count++] = &avx512vlLaneKernels;
    if (avx2_usable()) list.kernels[list.count++] = &avx2LaneKernels;
    list.kernels[list.count++] = &sse2LaneKernels;
#endif
    list.kernels[list.count++] = &portableLaneKernels;
    return list;
}

void encode_lanes_using(std::uint8_t* codes, const std::uint8_t* samples, std::int64_t sample_count,
                        adpcm_state& state, const lane_kernels& kernels, lane_path path)
{
    // Chunks of even size, so that the last is not a short one; each leaves
    // fewer than 8,192 samples, which the next one takes on.
    std::int64_t done = 0;
    while (sample_count - done > scalar_limit) {
        const std::int64_t rest = sample_count - done;
        const std::int64_t chunks = (rest + chunk_length - 1) / chunk_length;
        done += code_chunk(codes + done / 2, samples + done, (rest + chunks - 1) / chunks, state, kernels, path);
    }
    encode_scalar(codes + done / 2, samples + done, sample_count - done, state);
}

void encode_lanes(std::uint8_t* codes, const std::uint8_t* samples, std::int64_t sample_count,
                  adpcm_state& state)
{
    encode_lanes_using(codes, samples, sample_count, state, best_lane_kernels(), lane_path::guess_and_repair);
}

void encode(std::uint8_t* codes, const std::uint8_t* samples, std::int64_t sample_count)
{
    adpcm_state state = start_state;
    encode_lanes(codes, samples, sample_count, state);
}

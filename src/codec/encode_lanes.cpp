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
// the warm-up, the state at a segment's start is one of the states that all
// 2,560 possible states (256 predicted values, 10 step indices) reach over
// that warm-up. On such signals they collapse within a few dozen samples
// onto a handful of survivors. Each segment is coded from each of its
// survivors in spare lanes, and the survivor that turns out to be the true
// start supplies the codes. The output is exact by construction.
#include "codec/lanes.h"

#include <algorithm>
#include <bit>
#include <cstring>

extern const lane_kernels portableLaneKernels;
#if defined(ADPCM8_X86_LANES)
extern const lane_kernels sse2LaneKernels;
extern const lane_kernels avx2LaneKernels;
#endif

namespace {

// Up to this many samples are coded one at a time: the lanes would spend
// most of their work on warm-up.
constexpr std::int64_t scalar_limit = 32'768;
// The lanes need a whole tile in every segment.
constexpr std::int64_t min_lane_samples = lane_count * tile_length;
// Samples coded in one pass of the lanes; it sizes the scratch below.
constexpr std::int64_t chunk_length = 1 << 20;
constexpr std::int64_t max_segment_length = chunk_length / lane_count;
// Warm-up ahead of each segment's guess. On white noise 1,024 samples leave
// about a third of the guesses wrong, and those are repaired.
constexpr std::int64_t warm_up = 1024;
// How far a repair runs before it must have met the guessed track.
constexpr std::int64_t repair_length = 2048;
// Warm-up of the survivors; on signals whose tracks never meet, their
// number no longer falls after a few dozen samples.
constexpr int survivor_warm_up = 64;
constexpr int state_count = (max_sample + 1) * (max_step_index + 1);
// Past this many passes over a chunk's candidates, coding one sample at a
// time is cheaper.
constexpr int max_candidate_rounds = 16;

static_assert(chunk_length % (lane_count * 64) == 0 && warm_up % tile_length == 0 &&
              repair_length % tile_length == 0 && repair_length <= max_segment_length);
static_assert(state_count % 32 == 0, "the kernels' step takes whole vectors of states");

// Codes of the repairs and of the candidates, one row per lane.
alignas(64) std::uint8_t candidatecodes[lane_count][max_segment_length / 2];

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
    std::uint64_t seen[state_count / 64] = {};
    for (int i = 0; i < count; ++i) {
        const int key = spreadstepindex[i] << 8 | spreadpredicted[i];
        seen[key >> 6] |= std::uint64_t{1} << (key & 63);
    }
    int kept = 0;
    for (int word = 0; word < state_count / 64; ++word)
        for (std::uint64_t bits = seen[word]; bits != 0; bits &= bits - 1) {
            const int key = word * 64 + std::countr_zero(bits);
            spreadpredicted[kept] = static_cast<std::uint8_t>(key & 0xFF);
            spreadstepindex[kept] = static_cast<std::uint8_t>(key >> 8);
            ++kept;
        }
    return kept;
}

// The distinct states that every possible state reaches over the length
// samples at lead_in, left at the start of the spread arrays; returns their
// number.
int find_survivors(const std::uint8_t* lead_in, int length, const lane_kernels& kernels)
{
    for (int key = 0; key < state_count; ++key) {
        spreadpredicted[key] = static_cast<std::uint8_t>(key & 0xFF);
        spreadstepindex[key] = static_cast<std::uint8_t>(key >> 8);
    }
    int count = state_count;
    for (int i = 0; i < length; ++i) {
        const auto padded = static_cast<std::size_t>((count + 31) / 32 * 32);
        std::memset(spreadsamples, lead_in[i], padded);
        kernels.step(spreadpredicted, spreadstepindex, spreadsamples, spreadcodes, padded);
        // The number falls fastest at first; sorting out duplicates after
        // 1, 2, 4, 8, ... samples keeps the work near the number of tracks.
        if ((i & (i + 1)) == 0 || i + 1 == length) count = keep_distinct_states(count);
    }
    return count;
}

// One segment's guess, its guessed end, and the guessed track's state where
// a repair must have met it.
struct segment_guess {
    adpcm_state start, end, at_repair_end;
};

struct candidate {
    int segment;
    adpcm_state start;
};

// Everything one chunk's passes share.
struct chunk {
    std::uint8_t* codes;
    const std::uint8_t* samples;
    std::int64_t segment_length;
    const lane_kernels& kernels;
    segment_guess guess[lane_count];

    const std::uint8_t* segment_samples(int k) const { return samples + k * segment_length; }
    std::uint8_t* segment_codes(int k) const { return codes + k * segment_length / 2; }
};

// Codes segments first.. of the chunk from every survivor of their warm-up
// and keeps the codes of the true starts, beginning from truth at segment
// first. Returns the true state at the end of the last segment.
adpcm_state code_from_candidates(const chunk& c, int first, adpcm_state truth)
{
    static candidate candidates[max_candidate_rounds * lane_count];
    static int segmentEnd[lane_count + 1]; // one past each segment's candidates
    const std::int64_t length = c.segment_length;
    const int survivor_length = static_cast<int>(std::min<std::int64_t>(survivor_warm_up, length));

    // The guessed codes are already in place; every other start is a
    // candidate, and the first segment's true start is known.
    int count = 0, rounds = 0, in_round = 0;
    bool too_many = false;
    for (int k = first; k < lane_count && !too_many; ++k) {
        const int begin = count;
        auto add = [&](adpcm_state start) {
            if (start == c.guess[k].start) return;
            if (count == max_candidate_rounds * lane_count) {
                too_many = true;
                return;
            }
            candidates[count++] = {k, start};
        };
        if (k == first) {
            add(truth);
        } else {
            const int survivors = find_survivors(c.segment_samples(k) - survivor_length, survivor_length, c.kernels);
            for (int i = 0; i < survivors; ++i) add({spreadpredicted[i], spreadstepindex[i]});
        }
        // A segment's candidates share one pass, so its codes are all kept
        // until it is resolved.
        const int added = count - begin;
        if (added > lane_count) too_many = true;
        if (in_round + added > lane_count) {
            ++rounds;
            in_round = 0;
        }
        in_round += added;
        segmentEnd[k] = count;
    }
    if (too_many || rounds + 1 > max_candidate_rounds) {
        encode_scalar(c.segment_codes(first), c.segment_samples(first), (lane_count - first) * length, truth);
        return truth;
    }

    int next = first; // the first segment not yet resolved
    int taken = 0;    // candidates coded so far
    while (next < lane_count) {
        // One pass over as many whole segments' candidates as fit.
        int last = next;
        while (last + 1 < lane_count && segmentEnd[last + 1] - taken <= lane_count) ++last;
        const int round_size = segmentEnd[last] - taken;
        lane_job job;
        for (int lane = 0; lane < lane_count; ++lane) {
            if (lane < round_size) {
                const candidate& n = candidates[taken + lane];
                set_lane(job, lane, c.segment_samples(n.segment), candidatecodes[lane], n.start);
            } else {
                set_lane(job, lane, c.samples, candidatecodes[lane], start_state);
            }
        }
        job.length = length;
        job.checkpoint_at = 0;
        if (round_size > 0) c.kernels.code(job);

        for (; next <= last; ++next) {
            if (truth == c.guess[next].start) {
                truth = c.guess[next].end;
                continue;
            }
            int lane = 0;
            while (lane < round_size &&
                   !(candidates[taken + lane].segment == next && candidates[taken + lane].start == truth))
                ++lane;
            if (lane == round_size) {
                // The true start is always a survivor; this only keeps the
                // output exact should that ever fail.
                encode_scalar(c.segment_codes(next), c.segment_samples(next), length, truth);
                continue;
            }
            std::memcpy(c.segment_codes(next), candidatecodes[lane], static_cast<std::size_t>(length / 2));
            truth = lane_state(job, lane);
        }
        taken += round_size;
    }
    return truth;
}

// Codes the first lane_count segments of the sample_count samples at
// samples, from truth, which it moves on; returns how many samples that is.
std::int64_t code_chunk(std::uint8_t* codes, const std::uint8_t* samples, std::int64_t sample_count,
                        adpcm_state& truth, const lane_kernels& kernels, lane_path path)
{
    std::int64_t length = sample_count / lane_count / tile_length * tile_length;
    // Rows a power of two apart would all fall into the same cache sets:
    // keep long segments an odd number of 64-byte lines apart.
    if (length >= 1024) {
        length = length / 64 * 64;
        if (length / 64 % 2 == 0) length -= 64;
    }
    chunk c = {codes, samples, length, kernels, {}};
    const std::int64_t lead_in = std::min(warm_up, length);
    const std::int64_t repair = std::min(repair_length, length);

    // Warm-up of every lane but the first, whose true start is known.
    lane_job job;
    for (int k = 0; k < lane_count; ++k)
        set_lane(job, k, k == 0 ? samples : c.segment_samples(k) - lead_in, nullptr, start_state);
    job.length = lead_in;
    job.checkpoint_at = 0;
    kernels.code(job);

    for (int k = 0; k < lane_count; ++k)
        set_lane(job, k, c.segment_samples(k), c.segment_codes(k), k == 0 ? truth : lane_state(job, k));
    for (int k = 0; k < lane_count; ++k) c.guess[k].start = lane_state(job, k);
    job.length = length;
    job.checkpoint_at = repair;
    kernels.code(job);
    for (int k = 0; k < lane_count; ++k) {
        c.guess[k].end = lane_state(job, k);
        c.guess[k].at_repair_end = {job.checkpoint_predicted[k], job.checkpoint_step_index[k]};
    }

    if (path == lane_path::candidates) {
        truth = code_from_candidates(c, 1, c.guess[0].end);
        return lane_count * length;
    }

    // Repairs, side by side, taking each lane's true start to be the
    // previous lane's guessed end: right whenever that lane was right, or
    // its repair met its guessed track.
    int repairLane[lane_count];
    int repairs = 0;
    lane_job fix;
    for (int k = 1; k < lane_count; ++k) {
        repairLane[k] = -1;
        if (c.guess[k - 1].end == c.guess[k].start) continue;
        repairLane[k] = repairs;
        set_lane(fix, repairs, c.segment_samples(k), candidatecodes[repairs], c.guess[k - 1].end);
        ++repairs;
    }
    if (repairs > 0) {
        for (int lane = repairs; lane < lane_count; ++lane) set_lane(fix, lane, samples, candidatecodes[lane], start_state);
        fix.length = repair;
        fix.checkpoint_at = 0;
        kernels.code(fix);
    }

    truth = c.guess[0].end;
    for (int k = 1; k < lane_count; ++k) {
        if (truth == c.guess[k].start) {
            truth = c.guess[k].end;
            continue;
        }
        const int lane = repairLane[k];
        if (lane >= 0 && truth == c.guess[k - 1].end && lane_state(fix, lane) == c.guess[k].at_repair_end) {
            std::memcpy(c.segment_codes(k), candidatecodes[lane], static_cast<std::size_t>(repair / 2));
            truth = c.guess[k].end;
            continue;
        }
        truth = code_from_candidates(c, k, truth);
        break;
    }
    return lane_count * length;
}

const lane_kernels& best_lane_kernels()
{
    static const lane_kernels* const best = available_lane_kernels().kernels[0];
    return *best;
}

} // namespace

lane_kernel_list available_lane_kernels()
{
    lane_kernel_list list = {{}, 0};
#if defined(ADPCM8_X86_LANES)
    if (__builtin_cpu_supports("avx2")) list.kernels[list.count++] = &avx2LaneKernels;
    list.kernels[list.count++] = &sse2LaneKernels;
#endif
    list.kernels[list.count++] = &portableLaneKernels;
    return list;
}

void encode_lanes_using(std::uint8_t* codes, const std::uint8_t* samples, std::int64_t sample_count,
                        adpcm_state& state, const lane_kernels& kernels, lane_path path)
{
    std::int64_t done = 0;
    if (sample_count > scalar_limit)
        while (sample_count - done >= min_lane_samples)
            done += code_chunk(codes + done / 2, samples + done, std::min(sample_count - done, chunk_length), state,
                               kernels, path);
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

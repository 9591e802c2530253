// The fast coder: the same codes as encode_scalar, bit for bit.
//
// Coding is a serial recurrence, so the samples are cut into lane_count equal
// segments that are coded side by side, one per 16-bit SIMD lane. A lane's
// true start state is where the previous segment ends, which is not known
// until that segment is coded; each lane starts instead from a guess, the
// state after coding the warm_up samples just before its segment. Tracks that
// start apart usually meet within a few hundred samples (the clamps and the
// falling step index pull them together), so the guess is usually exact.
// Where it is not, the lane is coded again from the true state, beside the
// guessed track, until the two meet; from there on the lane's codes are
// already right. On a loud tone the coder cannot follow, tracks may never
// meet: then the whole segment is coded again, and the output stays exact.
#include "codec/adpcm.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int lane_count = 32;
// Samples per lane taken in at a time, transposed so each row is contiguous.
constexpr int tile_length = 64;
constexpr std::int64_t warm_up = 1024;
// How long a repair follows the guessed track in the hope of meeting it; on
// white noise tracks meet after about 1,500 samples, 10,000 at the most seen.
constexpr std::int64_t merge_horizon = 32 * warm_up;
// Below this many samples the plain loop is as good, and the warm-up would
// cover too much of each segment.
constexpr std::int64_t lane_threshold = 4 * lane_count * warm_up;

using lane_int = std::int16_t;

// The step and index adjustment are computed in the lanes, not looked up.
// Conditions are masks: all ones for true, zero for false.
constexpr lane_int lane_mask(bool condition) { return condition ? -1 : 0; }

constexpr lane_int lane_step_size(lane_int step_index)
{
    return static_cast<lane_int>(7 + step_index + (step_index > 7 ? 1 : 0));
}

// -1 for magnitudes 0..3, +1 for 4..6, +2 for 7, from the magnitude bits.
constexpr lane_int lane_index_change(lane_int bit2, lane_int bit1, lane_int bit0)
{
    return static_cast<lane_int>(-1 + (bit2 & (2 + (bit1 & bit0 & 1))));
}

constexpr bool lane_tables_match()
{
    for (int i = 0; i <= max_step_index; ++i)
        if (lane_step_size(static_cast<lane_int>(i)) != stepsizeTable[i]) return false;
    for (int code = 0; code < 16; ++code)
        if (lane_index_change(lane_mask(code & 4), lane_mask(code & 2), lane_mask(code & 1)) != indexTable[code])
            return false;
    return true;
}
static_assert(lane_tables_match(), "lane arithmetic must agree with stepsizeTable and indexTable");
static_assert(lane_threshold >= lane_count * (warm_up + tile_length), "each segment must outlast its warm-up");

// One transposed tile: row t holds sample t of every lane, and row p the
// packed codes of samples 2p and 2p+1 of every lane.
alignas(64) std::uint8_t tilesamples[tile_length][lane_count];
alignas(64) std::uint8_t tilecodes[tile_length / 2][lane_count];

// Codes one sample in every lane: encode_sample without branches. The
// compiler turns the loop into SSE2 or AVX2.
[[gnu::always_inline]] inline void lane_step(lane_int* predicted, lane_int* step_index,
                                             const std::uint8_t* samples, lane_int* codes)
{
    for (int k = 0; k < lane_count; ++k) {
        const lane_int index = step_index[k];
        const lane_int step = lane_step_size(index);
        const lane_int half = static_cast<lane_int>(step >> 1);
        const lane_int quarter = static_cast<lane_int>(step >> 2);

        lane_int diff = static_cast<lane_int>(samples[k] - predicted[k]);
        const lane_int negative = lane_mask(diff < 0);
        diff = static_cast<lane_int>((diff ^ negative) - negative);

        const lane_int bit2 = lane_mask(diff >= step);
        diff = static_cast<lane_int>(diff - (bit2 & step));
        const lane_int bit1 = lane_mask(diff >= half);
        diff = static_cast<lane_int>(diff - (bit1 & half));
        const lane_int bit0 = lane_mask(diff >= quarter);

        const lane_int delta = static_cast<lane_int>((step >> 3) + (bit2 & step) + (bit1 & half) + (bit0 & quarter));
        const lane_int next = static_cast<lane_int>(predicted[k] + ((delta ^ negative) - negative));
        predicted[k] = std::clamp<lane_int>(next, 0, max_sample);

        const lane_int next_index = static_cast<lane_int>(index + lane_index_change(bit2, bit1, bit0));
        step_index[k] = std::clamp<lane_int>(next_index, 0, max_step_index);

        codes[k] = static_cast<lane_int>((negative & 8) | (bit2 & 4) | (bit1 & 2) | (bit0 & 1));
    }
}

// Transposes a 16 x 16 block of bytes: row r of the source, stride apart,
// becomes column r of the destination. Four rounds of interleaving row i
// with row i + 8 each rotate the bits of the (row, column) index by one.
[[gnu::always_inline]] inline void transpose_16x16(std::uint8_t* destination, std::ptrdiff_t destination_stride,
                                                   const std::uint8_t* source, std::ptrdiff_t source_stride)
{
#if defined(__SSE2__)
    __m128i rows[16];
    for (int r = 0; r < 16; ++r)
        rows[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + r * source_stride));
    for (int round = 0; round < 4; ++round) {
        __m128i next[16];
        for (int i = 0; i < 8; ++i) {
            next[2 * i] = _mm_unpacklo_epi8(rows[i], rows[i + 8]);
            next[2 * i + 1] = _mm_unpackhi_epi8(rows[i], rows[i + 8]);
        }
        std::memcpy(rows, next, sizeof rows);
    }
    for (int r = 0; r < 16; ++r)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + r * destination_stride), rows[r]);
#else
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) destination[c * destination_stride + r] = source[r * source_stride + c];
#endif
}

// Codes lane_count segments of segment_length samples side by side, each
// lane from its own state, which it leaves where its segment ends.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
[[gnu::target_clones("avx2", "default")]]
#endif
void encode_segments(std::uint8_t* codes, const std::uint8_t* samples, std::int64_t segment_length,
                     lane_int* lane_predicted, lane_int* lane_step_index)
{
    alignas(64) lane_int predicted[lane_count], step_index[lane_count];
    std::memcpy(predicted, lane_predicted, sizeof predicted);
    std::memcpy(step_index, lane_step_index, sizeof step_index);

    for (std::int64_t start = 0; start < segment_length; start += tile_length) {
        for (int lane = 0; lane < lane_count; lane += 16)
            for (int t = 0; t < tile_length; t += 16)
                transpose_16x16(&tilesamples[t][lane], lane_count, samples + lane * segment_length + start + t,
                                segment_length);

        for (int t = 0; t < tile_length; t += 2) {
            alignas(64) lane_int high[lane_count], low[lane_count];
            lane_step(predicted, step_index, tilesamples[t], high);
            lane_step(predicted, step_index, tilesamples[t + 1], low);
            for (int k = 0; k < lane_count; ++k)
                tilecodes[t / 2][k] = static_cast<std::uint8_t>((high[k] << 4) | low[k]);
        }

        for (int lane = 0; lane < lane_count; lane += 16)
            for (int p = 0; p < tile_length / 2; p += 16)
                transpose_16x16(codes + (lane * segment_length + start) / 2 + p, segment_length / 2,
                                &tilecodes[p][lane], lane_count);
    }

    std::memcpy(lane_predicted, predicted, sizeof predicted);
    std::memcpy(lane_step_index, step_index, sizeof step_index);
}

bool operator==(const adpcm_state& a, const adpcm_state& b)
{
    return a.predicted == b.predicted && a.step_index == b.step_index;
}

// Codes a lane's segment again from its true start state, beside the track
// its guessed start state took, until the two meet at a byte boundary; only
// the codes before that are rewritten. Tracks that have not met after
// merge_horizon samples rarely meet later, so the guessed track is then
// dropped and the rest coded from the true state alone, at half the cost.
// Returns the true state at the end of the segment.
adpcm_state repair_segment(std::uint8_t* codes, const std::uint8_t* samples, std::int64_t length,
                           adpcm_state truth, adpcm_state guess, adpcm_state guessed_end)
{
    const std::int64_t beside = std::min(length, merge_horizon);
    for (std::int64_t i = 0; i < beside; i += 2) {
        const int high = encode_sample(truth, samples[i]);
        const int low = encode_sample(truth, samples[i + 1]);
        codes[i / 2] = static_cast<std::uint8_t>((high << 4) | low);
        encode_sample(guess, samples[i]);
        encode_sample(guess, samples[i + 1]);
        if (truth == guess) return guessed_end;
    }
    encode_scalar(codes + beside / 2, samples + beside, length - beside, truth);
    return truth;
}

} // namespace

void encode_lanes(std::uint8_t* codes, const std::uint8_t* samples, std::int64_t sample_count,
                  adpcm_state& state)
{
    if (sample_count < lane_threshold) {
        encode_scalar(codes, samples, sample_count, state);
        return;
    }
    // Whole tiles per lane; the few samples left over are coded at the end.
    const std::int64_t segment_length = sample_count / lane_count / tile_length * tile_length;

    adpcm_state guess[lane_count];
    guess[0] = state;
    for (int k = 1; k < lane_count; ++k) {
        guess[k] = start_state;
        const std::uint8_t* lead_in = samples + k * segment_length - warm_up;
        for (std::int64_t i = 0; i < warm_up; ++i) encode_sample(guess[k], lead_in[i]);
    }

    lane_int predicted[lane_count], step_index[lane_count];
    for (int k = 0; k < lane_count; ++k) {
        predicted[k] = static_cast<lane_int>(guess[k].predicted);
        step_index[k] = static_cast<lane_int>(guess[k].step_index);
    }
    encode_segments(codes, samples, segment_length, predicted, step_index);

    // Lane 0 started from the true state; each lane's true end is the next
    // lane's true start.
    adpcm_state truth = {predicted[0], step_index[0]};
    for (int k = 1; k < lane_count; ++k) {
        const adpcm_state guessed_end = {predicted[k], step_index[k]};
        if (truth == guess[k]) {
            truth = guessed_end;
            continue;
        }
        const std::int64_t begin = k * segment_length;
        truth = repair_segment(codes + begin / 2, samples + begin, segment_length, truth, guess[k], guessed_end);
    }

    const std::int64_t coded = lane_count * segment_length;
    encode_scalar(codes + coded / 2, samples + coded, sample_count - coded, truth);
    state = truth;
}

void encode(std::uint8_t* codes, const std::uint8_t* samples, std::int64_t sample_count)
{
    adpcm_state state = start_state;
    encode_lanes(codes, samples, sample_count, state);
}

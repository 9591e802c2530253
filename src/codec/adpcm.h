// SPDX-License-Identifier: MIT
// Reduced 4-bit ADPCM of the IMA/DVI family for unsigned 8-bit samples.
//
// Each code is a sign bit (bit 3) and three magnitude bits worth the step,
// half the step and a quarter of the step. Two codes share a byte: the first
// sample's code in bits 7..4, the second's in bits 3..0. The stream carries
// no header and no state; coder and decoder agree on the start state below.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>

// The first ten entries of the IMA ADPCM step-size table.
inline constexpr std::int32_t stepsizeTable[] = {7, 8, 9, 10, 11, 12, 13, 14, 16, 17};

// Step-index adjustment by whole code; the sign bit never changes it.
inline constexpr std::int32_t indexTable[] = {
    -1, -1, -1, -1, +1, +1, +1, +2,
    -1, -1, -1, -1, +1, +1, +1, +2,
};

inline constexpr int max_step_index = static_cast<int>(std::size(stepsizeTable)) - 1;
inline constexpr int max_sample = 255;

// Every state the decoder can be in: 256 predicted values at each step
// index.
inline constexpr int state_count = (max_sample + 1) * (max_step_index + 1);

// What the coder carries from sample to sample. The step is always
// stepsizeTable[step_index], so it is not stored.
struct adpcm_state {
    int predicted;
    int step_index;
};

// Every stream starts here: the silence level of unsigned 8-bit audio and the
// smallest step (7).
inline constexpr int start_predicted = 128;
inline constexpr int start_step_index = 0;
inline constexpr adpcm_state start_state = {start_predicted, start_step_index};

// Moves the state on by one code: the rule a decoder follows to rebuild a
// sample, and the one the coder follows to track it.
inline constexpr void apply_code(adpcm_state& state, int code)
{
    const int step = stepsizeTable[state.step_index];

    // delta approximates (magnitude + 0.5) * step / 4; it starts at step / 8,
    // so even code 0 nudges the prediction upward.
    int delta = step >> 3;
    if (code & 4) delta += step;
    if (code & 2) delta += step >> 1;
    if (code & 1) delta += step >> 2;

    const int predicted = (code & 8) ? state.predicted - delta : state.predicted + delta;
    state.predicted = std::clamp(predicted, 0, max_sample);
    state.step_index = std::clamp(state.step_index + indexTable[code], 0, max_step_index);
}

// Codes one sample against the state, moves the state on and returns the code.
inline int encode_sample(adpcm_state& state, int sample)
{
    int step = stepsizeTable[state.step_index];
    int diff = sample - state.predicted;
    int code = 0;
    if (diff < 0) {
        code = 8;
        diff = -diff;
    }

    // Three-bit successive approximation of |diff| against step, step/2, step/4.
    if (diff >= step) {
        code |= 4;
        diff -= step;
    }
    step >>= 1;
    if (diff >= step) {
        code |= 2;
        diff -= step;
    }
    step >>= 1;
    if (diff >= step) code |= 1;

    apply_code(state, code);
    return code;
}

// Packs the codes of sample_count samples into sample_count / 2 bytes of
// codes, starting from start_state, with a fresh lane coder
// (codec/lane_coder.h): the converter's codes for a whole source. An odd
// last sample is coded but its code is never stored. A count of 0 or less
// writes nothing.
void encode(std::uint8_t* codes, const std::uint8_t* samples, std::int64_t sample_count);

// The serial coder, one sample after another ("serial" is the code's one
// word for it), from state, which it leaves as the last sample left it:
// the reference that every other coder is held to.
void encode_serial(std::uint8_t* codes, const std::uint8_t* samples, std::int64_t sample_count,
                   adpcm_state& state);

// Rebuilds two samples per code byte, high nibble first, from start_state:
// what the device plays. Writes 2 * code_bytes samples; every code is
// decoded, the zero fill at the end of a file included.
void decode(std::uint8_t* samples, const std::uint8_t* codes, std::int64_t code_bytes);

// The same from any state, which it leaves after the last code.
void decode_from(std::uint8_t* samples, const std::uint8_t* codes, std::int64_t code_bytes, adpcm_state& state);

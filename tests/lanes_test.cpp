// The lane coder against the scalar reference: same code bytes, same end
// state, nothing written past the codes.
#include "codec/adpcm.h"
#include "signals.h"
#include "support.h"

#include <gtest/gtest.h>

namespace {

bytes square_wave(std::size_t n, std::size_t period)
{
    bytes samples(n);
    for (std::size_t i = 0; i < n; ++i) samples[i] = (i / (period / 2)) % 2 ? 0 : 255;
    return samples;
}

// A loud 1 kHz tone at 8 kHz: exactly periodic, and in slope overload, so
// tracks that start apart settle on different cycles and never meet. Every
// lane whose guessed start is wrong is repaired over its whole segment.
bytes locked_tone(std::size_t n) { return tone(n, 8.0, 100.0); }

struct signal_case {
    const char* name;
    bytes (*make)(std::size_t);
};

const signal_case signalCases[] = {
    {"silence", [](std::size_t n) { return bytes(n, 128); }},
    {"zeros", [](std::size_t n) { return bytes(n, 0); }},
    {"tone", [](std::size_t n) { return tone(n, 18.18, 100.0); }},
    {"quiet_tone", [](std::size_t n) { return tone(n, 37.0, 3.0); }},
    {"square_wave", [](std::size_t n) { return square_wave(n, 40); }},
    {"speech", [](std::size_t n) { return speech_like(n); }},
    {"noise", [](std::size_t n) { return noise(n); }},
    {"locked_tone", locked_tone},
};

// Short counts take the plain loop; counts from 131,072 on are split into
// 32 segments of whole 64-sample tiles, with a tail of up to 2,047 left over.
const std::int64_t lengthCases[] = {
    0, 1, 2, 3, 101, 4096, 131'071, 131'072, 131'073, 131'074, 131'072 + 2'047, 131'072 + 2'048,
    (1 << 20) + 12'345, 3'000'001,
};

const adpcm_state startCases[] = {start_state, {0, 9}, {255, 0}};

class lanes_match_scalar : public testing::TestWithParam<signal_case> {};

TEST_P(lanes_match_scalar, for_every_length_and_start)
{
    const bytes samples = GetParam().make(static_cast<std::size_t>(lengthCases[std::size(lengthCases) - 1]));
    for (const std::int64_t length : lengthCases) {
        for (const adpcm_state start : startCases) {
            SCOPED_TRACE("length " + std::to_string(length) + ", start " + std::to_string(start.predicted) + "/" +
                         std::to_string(start.step_index));
            const std::size_t code_bytes = static_cast<std::size_t>(length / 2);
            bytes expected(code_bytes + 8, 0xAA), actual(code_bytes + 8, 0xAA);
            adpcm_state scalar_state = start, lane_state = start;
            encode_scalar(expected.data(), samples.data(), length, scalar_state);
            encode_lanes(actual.data(), samples.data(), length, lane_state);

            ASSERT_TRUE(actual == expected) << "codes differ";
            ASSERT_EQ(lane_state.predicted, scalar_state.predicted);
            ASSERT_EQ(lane_state.step_index, scalar_state.step_index);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(signals, lanes_match_scalar, testing::ValuesIn(signalCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(lanes, locked_tone_keeps_tracks_apart)
{
    // The fixture above only exercises the whole-segment repair if tracks
    // from different starts really never meet on this signal.
    const bytes samples = locked_tone(200'000);
    adpcm_state a = start_state, b = {0, 9};
    int apart = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        encode_sample(a, samples[i]);
        encode_sample(b, samples[i]);
        apart += a.predicted != b.predicted || a.step_index != b.step_index;
    }
    EXPECT_EQ(apart, static_cast<int>(samples.size()));
}

TEST(lanes, encode_is_the_lane_coder_from_the_start_state)
{
    const bytes samples = speech_like(500'001);
    bytes expected(250'000), actual(250'000);
    adpcm_state state = start_state;
    encode_scalar(expected.data(), samples.data(), 500'001, state);
    encode(actual.data(), samples.data(), 500'001);
    EXPECT_TRUE(actual == expected);
}

} // namespace

// SPDX-License-Identifier: MIT
#include "codec/adpcm.h"
#include "signals.h"
#include "support.h"

#include <gtest/gtest.h>

namespace {

// Checks the encoder against fixed traces and on broad input. Each row gives a start state and
// samples, with the code bytes and end state they must produce. One parameterized test runs the
// rows through encode_serial with guard bytes after the output, and repeats those that begin at
// start_state through encode. Two further tests cover a negative count and the range of codes and
// state on noise and long extremes.
struct trace_case {
    const char* name;
    adpcm_state start;
    bytes samples;
    // Two codes share a byte, the earlier in the high half: 200 then 10 from 100/5 give 7 and F,
    // so 0x7F.
    bytes codes;
    // Counts every sample, even an odd last one whose code is not written: a fifth sample of 100
    // moves 100/1 on to 101/0.
    adpcm_state end;
};

// Shown by name in the test's output, not as a dump of its bytes.
void PrintTo(const trace_case& c, std::ostream* os) { *os << c.name; }

bytes repeat(std::size_t n, std::uint8_t value) { return bytes(n, value); }

bytes concat(bytes a, const bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Traces worked by hand from the coding rules.
const trace_case traceCases[] = {
    {"rise_fall_rise", {100, 5}, {200, 10, 250}, {0x7F}, {128, 9}},
    {"steady_from_mid_step", {100, 5}, repeat(4, 100), {0x08, 0x08}, {100, 1}},
    {"clamped_at_top", {250, 9}, repeat(4, 255), {0x10, 0x00}, {255, 5}},
    {"clamped_at_bottom", {3, 9}, repeat(4, 0), {0x88, 0x08}, {0, 5}},
    {"settles_to_code_zero", {100, 5}, repeat(40, 100), concat({0x08, 0x08, 0x09}, repeat(17, 0x00)), {100, 0}},
    {"one_sample_writes_nothing", {100, 5}, {200}, {}, {122, 7}},
    {"fifth_code_is_lost", {100, 5}, repeat(5, 100), {0x08, 0x08}, {101, 0}},
    {"no_samples", {100, 5}, {}, {}, {100, 5}},
    {"full_swing_from_start", start_state, {255, 0}, {0x7F}, {123, 4}},
    {"silence_from_start", start_state, repeat(6, 128), repeat(3, 0x00), {128, 0}},
};

class encoder_trace : public testing::TestWithParam<trace_case> {};

TEST_P(encoder_trace, writes_the_codes_and_leaves_the_state)
{
    const trace_case& c = GetParam();
    // Sentinel bytes past the codes show that nothing else is touched.
    bytes buffer(c.codes.size() + 4, 0xAA);
    adpcm_state state = c.start;
    encode_serial(buffer.data(), c.samples.data(), static_cast<std::int64_t>(c.samples.size()), state);

    EXPECT_EQ(bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(c.codes.size())), c.codes);
    EXPECT_EQ(bytes(buffer.end() - 4, buffer.end()), repeat(4, 0xAA));
    EXPECT_EQ(state.predicted, c.end.predicted);
    EXPECT_EQ(state.step_index, c.end.step_index);

    // encode takes no state, so only rows that begin at start_state can be compared with it.
    if (c.start.predicted == start_state.predicted && c.start.step_index == start_state.step_index) {
        bytes from_entry(c.codes.size() + 4, 0xAA);
        encode(from_entry.data(), c.samples.data(), static_cast<std::int64_t>(c.samples.size()));
        EXPECT_EQ(from_entry, buffer);
    }
}

INSTANTIATE_TEST_SUITE_P(traces, encoder_trace, testing::ValuesIn(traceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(encoder, negative_count_writes_nothing)
{
    const std::uint8_t samples[4] = {1, 2, 3, 4};
    std::uint8_t buffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    encode(buffer, samples, -3);
    EXPECT_EQ(bytes(buffer, buffer + 4), repeat(4, 0xAA));
}

TEST(encoder, state_stays_in_range_on_full_scale_noise)
{
    // The zeros come before the 255s, so the last stretch has to climb the whole range from the
    // bottom.
    const bytes samples = concat(noise(20000), concat(repeat(500, 0), repeat(500, 255)));
    adpcm_state state = start_state;
    for (const std::uint8_t sample : samples) {
        // Each call also advances the state, so the checks below see every intermediate state, not
        // just the last.
        const int code = encode_sample(state, sample);
        ASSERT_GE(code, 0);
        ASSERT_LE(code, 15);
        ASSERT_GE(state.predicted, 0);
        ASSERT_LE(state.predicted, 255);
        ASSERT_GE(state.step_index, 0);
        ASSERT_LE(state.step_index, 9);
    }
    // After 500 samples at each extreme the prediction sits on the rail.
    EXPECT_EQ(state.predicted, 255);
}

} // namespace

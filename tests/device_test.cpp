// SPDX-License-Identifier: MIT
// The device decoder against the reference decoder (decode_from): every
// state with every code byte, millions of codes in random pieces through
// both calls, and a .dat from adpcm8 against adpcm8-decode's samples.
// Built once for each build of the decoder.
#include "adpcm8_device.h"
#include "codec/adpcm.h"
#include "reference_decode.h"
#include "signals.h"
#include "support.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

TEST(device_decoder, header_carries_the_project_version)
{
    EXPECT_EQ(ADPCM8_DEVICE_VERSION_MAJOR, PROJECT_MAJOR);
    EXPECT_EQ(ADPCM8_DEVICE_VERSION_MINOR, PROJECT_MINOR);
    EXPECT_EQ(ADPCM8_DEVICE_VERSION_PATCH, PROJECT_PATCH);
    EXPECT_STREQ(ADPCM8_DEVICE_VERSION_STRING, (std::to_string(PROJECT_MAJOR) + "." + std::to_string(PROJECT_MINOR) +
                                                "." + std::to_string(PROJECT_PATCH))
                                                   .c_str());
}

TEST(device_decoder, init_sets_the_start_state)
{
    adpcm8_decoder d = {1, 7};
    adpcm8_decoder_init(&d);
    EXPECT_EQ(d.predicted, start_predicted);
    EXPECT_EQ(d.step_index, start_step_index);
}

// Both codes of every byte from every state: the second sample shows the
// state that the first code left.
TEST(device_decoder, equals_the_reference_from_every_state)
{
    int mismatches = 0;
    for (int predicted = 0; predicted <= max_sample; ++predicted) {
        for (int step_index = 0; step_index <= max_step_index; ++step_index) {
            for (int byte = 0; byte < 256; ++byte) {
                const std::uint8_t code_byte = static_cast<std::uint8_t>(byte);
                adpcm_state state = {predicted, step_index};
                std::uint8_t expected[2];
                decode_from(expected, &code_byte, 1, state);

                const adpcm8_decoder start = {static_cast<std::uint8_t>(predicted),
                                              static_cast<std::uint8_t>(step_index)};
                adpcm8_decoder buffer = start;
                std::uint8_t got[2];
                adpcm8_decode(&buffer, &code_byte, 1, got);
                adpcm8_decoder one = start;
                const std::uint8_t first = adpcm8_decode_code(&one, code_byte >> 4);
                const std::uint8_t second = adpcm8_decode_code(&one, code_byte & 0x0F);

                const bool same = got[0] == expected[0] && got[1] == expected[1] && first == expected[0] &&
                                  second == expected[1] && buffer.predicted == state.predicted &&
                                  buffer.step_index == state.step_index && one.predicted == state.predicted &&
                                  one.step_index == state.step_index;
                if (!same && ++mismatches <= 5)
                    ADD_FAILURE() << "predicted " << predicted << ", step index " << step_index << ", code byte "
                                  << byte;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(device_decoder, ignores_the_high_bits_of_a_single_code)
{
    adpcm8_decoder a = {100, 5}, b = {100, 5};
    EXPECT_EQ(adpcm8_decode_code(&a, 0xF7), adpcm8_decode_code(&b, 0x07));
    EXPECT_EQ(a.step_index, b.step_index);
}

struct stream_case {
    const char* name;
    // Random codes push the step index to its top; small codes (magnitude
    // 0 to 3) pull it to 0; runs of each move it all the way up and down.
    bytes (*make)(std::mt19937&, std::size_t);
};

bytes random_codes(std::mt19937& random, std::size_t n)
{
    bytes codes(n);
    for (auto& code : codes) code = static_cast<std::uint8_t>(random());
    return codes;
}

bytes small_codes(std::mt19937& random, std::size_t n)
{
    bytes codes = random_codes(random, n);
    for (auto& code : codes) code &= 0xBB;
    return codes;
}

bytes runs(std::mt19937& random, std::size_t n)
{
    bytes codes = random_codes(random, n);
    for (std::size_t i = 0; i < n;) {
        const std::size_t run = 1 + random() % 64;
        const bool small = random() & 1;
        for (std::size_t end = std::min(n, i + run); i < end; ++i)
            if (small) codes[i] &= 0xBB;
    }
    return codes;
}

void PrintTo(const stream_case& c, std::ostream* out) { *out << c.name; }

class device_stream : public testing::TestWithParam<stream_case> {};

// Two million code bytes from the start state in pieces of 0 to 1,000
// bytes, each through one of the two calls. Each piece is decoded into a
// buffer with guard bytes on both sides; under the sanitizers its codes
// sit in a buffer of their exact size, so a read past them shows too.
TEST_P(device_stream, equals_the_reference_in_random_pieces)
{
    std::mt19937 random(2024);
    const bytes codes = GetParam().make(random, 2'000'000);
    const bytes expected = reference_decode(codes);

    constexpr std::size_t guard = 16;
    constexpr std::uint8_t guard_byte = 0xA5;
    bytes decoded;
    decoded.reserve(expected.size());
    adpcm8_decoder d;
    adpcm8_decoder_init(&d);
    for (std::size_t at = 0; at < codes.size();) {
        const std::size_t piece = std::min<std::size_t>(random() % 1001, codes.size() - at);
        const bytes piece_codes(codes.begin() + at, codes.begin() + at + piece);
        bytes out(guard + 2 * piece + guard, guard_byte);
        if (random() & 1) {
            adpcm8_decode(&d, piece_codes.data(), piece, out.data() + guard);
        } else {
            for (std::size_t i = 0; i < piece; ++i) {
                out[guard + 2 * i] = adpcm8_decode_code(&d, piece_codes[i] >> 4);
                out[guard + 2 * i + 1] = adpcm8_decode_code(&d, piece_codes[i] & 0x0F);
            }
        }
        for (std::size_t i = 0; i < guard; ++i) {
            ASSERT_EQ(out[i], guard_byte) << "written before the samples, piece at " << at;
            ASSERT_EQ(out[out.size() - 1 - i], guard_byte) << "written past the samples, piece at " << at;
        }
        decoded.insert(decoded.end(), out.begin() + guard, out.end() - guard);
        at += piece;
    }
    EXPECT_TRUE(decoded == expected);
}

INSTANTIATE_TEST_SUITE_P(codes, device_stream,
                         testing::Values(stream_case{"random", random_codes}, stream_case{"small", small_codes},
                                         stream_case{"runs", runs}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(device_decoder, a_call_with_no_codes_writes_nothing)
{
    adpcm8_decoder d = {100, 5};
    std::uint8_t sample = 0xA5;
    adpcm8_decode(&d, nullptr, 0, &sample);
    EXPECT_EQ(sample, 0xA5);
    EXPECT_EQ(d.predicted, 100);
    EXPECT_EQ(d.step_index, 5);
}

// The whole way: adpcm8 codes a generated sound (of an odd length, so its
// last code is lost), adpcm8-decode previews it, and the device decoder
// must play exactly the preview's samples, zero fill included.
TEST(device_decoder, plays_what_adpcm8_decode_previews)
{
    scratch_dir dir;
    bytes source(44, 0xEE);
    const bytes samples = speech_like(30'001);
    source.insert(source.end(), samples.begin(), samples.end());
    write_file(dir / "sound.wav", source);
    ASSERT_EQ(run_program(ADPCM8_PROGRAM, {"sound.wav", "sound"}, dir.path()).status, 0);
    ASSERT_EQ(run_program(ADPCM8_DECODE_PROGRAM, {"sound.dat", "preview.wav"}, dir.path()).status, 0);

    const bytes codes = *read_file(dir / "sound.dat");
    const bytes preview = *read_file(dir / "preview.wav");
    ASSERT_EQ(preview.size(), 44 + 2 * codes.size());

    bytes played(2 * codes.size());
    adpcm8_decoder d;
    adpcm8_decoder_init(&d);
    adpcm8_decode(&d, codes.data(), codes.size(), played.data());
    EXPECT_TRUE(played == bytes(preview.begin() + 44, preview.end()));
}

} // namespace

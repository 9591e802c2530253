// SPDX-License-Identifier: MIT
// --best on the real programs: adpcm8 and adpcm8-embed write the
// least-squares coder's codes, with the zero fill, messages and statuses
// of a conversion without it; the option rules; nothing on standard error.
#include "codec/adpcm.h"
#include "codec/best.h"
#include "embed.h"
#include "preview.h"
#include "signals.h"
#include "support.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

const std::string program = ADPCM8_PROGRAM;
const std::string embed_program = ADPCM8_EMBED_PROGRAM;
constexpr int failed = 255;

bytes wave_of(const bytes& samples)
{
    bytes file(44 + samples.size());
    wave_header(file.data(), 8000, static_cast<std::uint32_t>(samples.size()));
    std::copy(samples.begin(), samples.end(), file.begin() + 44);
    return file;
}

bytes best_output(const bytes& samples)
{
    bytes output((44 + samples.size()) / 2, 0);
    best_coder coder = make_best_coder();
    encode_best(coder, output.data(), samples.data(), static_cast<std::int64_t>(samples.size()));
    return output;
}

bytes greedy_output(const bytes& samples)
{
    bytes output((44 + samples.size()) / 2, 0);
    encode(output.data(), samples.data(), static_cast<std::int64_t>(samples.size()));
    return output;
}

std::string usage()
{
    return program + ":adpcm converter for 16bit mono pcm\n\t" + program +
           " <source file name> <tag name>\n\t output file name : <tag name>.snd\n";
}

struct option_case {
    const char* name;
    std::vector<std::string> args;
    enum { best, greedy, usage_text } gives;
    const char* output; // the file it writes
};

void PrintTo(const option_case& c, std::ostream* os) { *os << c.name; }

class best_option : public testing::TestWithParam<option_case> {};

TEST_P(best_option, follows_the_option_rules)
{
    scratch_dir dir;
    // Odd, so that the last sample is left out, and longer than a window.
    const bytes samples = speech_like(9'001);
    write_file(dir / "in.wav", wave_of(samples));
    write_file(dir / "--best", wave_of(samples));
    const run_result result = run_program(program, GetParam().args, dir.path());
    EXPECT_EQ(result.err, "");
    if (GetParam().gives == option_case::usage_text) {
        EXPECT_EQ(result.status, failed);
        EXPECT_EQ(result.out, usage());
        EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string> {"--best", "in.wav"}));
        return;
    }
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(read_file(dir / GetParam().output),
              GetParam().gives == option_case::best ? best_output(samples) : greedy_output(samples));
}

INSTANTIATE_TEST_SUITE_P(
    calls, best_option,
    testing::Values(option_case {"best", {"--best", "in.wav", "out"}, option_case::best, "out.dat"},
                    option_case {"best_ignored_third", {"--best", "in.wav", "out", "x"}, option_case::best, "out.dat"},
                    option_case {"best_then_end", {"--best", "--", "in.wav", "out"}, option_case::best, "out.dat"},
                    option_case {"end_then_source_named_best", {"--", "--best", "out"}, option_case::greedy, "out.dat"},
                    option_case {"best_as_tag", {"in.wav", "--best"}, option_case::greedy, "--best.dat"},
                    option_case {"best_alone", {"--best"}, option_case::usage_text, ""},
                    option_case {"best_and_source", {"--best", "in.wav"}, option_case::usage_text, ""},
                    option_case {"best_and_four", {"--best", "in.wav", "out", "x", "y"}, option_case::usage_text, ""},
                    // Twice is refused, as adpcm8-embed refuses it, not taken as the source.
                    option_case {"best_twice", {"--best", "--best", "in.wav", "out"}, option_case::usage_text, ""},
                    option_case {"best_twice_and_a_tag", {"--best", "--best", "out"}, option_case::usage_text, ""},
                    option_case {"best_then_end_then_source_named_best", {"--best", "--", "--best", "out"},
                                 option_case::best, "out.dat"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(best_program, is_as_good_as_greedy_or_better_and_fails_alike)
{
    scratch_dir dir;
    const bytes samples = noise(5'000);
    write_file(dir / "in.wav", wave_of(samples));
    ASSERT_EQ(run_program(program, {"--best", "in.wav", "out"}, dir.path()).status, 0);
    ASSERT_EQ(run_program(program, {"in.wav", "greedy"}, dir.path()).status, 0);
    auto error = [&](const bytes& output) {
        bytes decoded(samples.size());
        decode(decoded.data(), output.data(), static_cast<std::int64_t>(samples.size() / 2));
        std::int64_t total = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) total += (decoded[i] - samples[i]) * (decoded[i] - samples[i]);
        return total;
    };
    EXPECT_LT(error(*read_file(dir / "out.dat")), error(*read_file(dir / "greedy.dat")));

    const run_result missing = run_program(program, {"--best", "missing.wav", "out"}, dir.path());
    EXPECT_EQ(missing.status, failed);
    EXPECT_EQ(missing.out, "can't open missing.wav\n");
}

TEST(best_embed, codes_every_sound_with_the_least_squares_coder)
{
    scratch_dir dir;
    const bytes samples = speech_like(3'000);
    write_file(dir / "voice.wav", wave_of(samples));
    const run_result result = run_program(embed_program, {"--best", "--prefix", "v", "v.h", "-", "voice.wav"}, dir.path());
    ASSERT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.err, "");
    const bytes best = best_output(samples);
    std::string expected;
    array_bytes(expected, best.data(), best.size(), 0);
    const bytes header = *read_file(dir / "v.h");
    EXPECT_NE(std::string(header.begin(), header.end()).find(expected), std::string::npos);
}

} // namespace

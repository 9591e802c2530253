// SPDX-License-Identifier: MIT
// The decoder against the encoder's own track, its quality on a tone, and
// the adpcm8-decode program end to end.
#include "codec/adpcm.h"
#include "preview.h"
#include "signals.h"
#include "support.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The prediction the encoder holds after each sample.
bytes encoder_track(const bytes& samples)
{
    // Holds one byte per sample: the encoder's own prediction once that sample has been coded. The
    // decoder has no more than the codes to go by, so this is exactly what it should rebuild.
    bytes track;
    adpcm_state state = start_state;
    for (const std::uint8_t sample : samples) {
        encode_sample(state, sample);
        track.push_back(static_cast<std::uint8_t>(state.predicted));
    }
    return track;
}

// Two samples share one code byte, so this wants an even number of samples: 5,000 samples give
// 2,500 bytes.
bytes encoded(const bytes& samples)
{
    bytes codes(samples.size() / 2);
    encode(codes.data(), samples.data(), static_cast<std::int64_t>(samples.size()));
    return codes;
}

// Undoes encoded(): 2,500 code bytes give 5,000 samples. The last argument of decode counts code
// bytes, while that of encode counts samples.
bytes decoded(const bytes& codes)
{
    bytes samples(2 * codes.size());
    decode(samples.data(), codes.data(), static_cast<std::int64_t>(codes.size()));
    return samples;
}

struct signal_case {
    const char* name;
    bytes samples;
};

// Shown by name in the test's output, not as a dump of its bytes.
void PrintTo(const signal_case& c, std::ostream* os) { *os << c.name; }

class decoder_follows_encoder : public testing::TestWithParam<signal_case> {};

// The encoder codes each sample against its running prediction, so a decoder that strays from that
// prediction carries the difference into later samples. The expected track is built one sample at
// a time, the codes by the bulk encoder, so a disagreement between those two paths fails here as
// well.
TEST_P(decoder_follows_encoder, sample_for_sample)
{
    const bytes& samples = GetParam().samples;
    // Compared inside EXPECT_TRUE because EXPECT_EQ would try to print the 300,000-byte buffers on
    // a mismatch.
    EXPECT_TRUE(decoded(encoded(samples)) == encoder_track(samples));
}

// Long enough that the encoder takes its lane path.
INSTANTIATE_TEST_SUITE_P(signals, decoder_follows_encoder,
                         testing::Values(signal_case{"tone", tone(300'000, 18.18, 60.0)},
                                         signal_case{"speech", speech_like(300'000)},
                                         signal_case{"noise", noise(300'000)}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ratio of signal power to error power in decibels, with 128 as the zero level of unsigned 8-bit
// samples. Both sums run over the same samples, so no division by the length is needed. An error
// sum of 1/1000 of the signal sum gives 30 dB; an exact copy gives infinity. rebuilt must be at
// least as long as original.
double snr_db(const bytes& original, const bytes& rebuilt)
{
    double signal = 0, error = 0;
    for (std::size_t i = 0; i < original.size(); ++i) {
        signal += std::pow(original[i] - 128.0, 2);
        error += std::pow(static_cast<double>(original[i]) - rebuilt[i], 2);
    }
    return 10.0 * std::log10(signal / error);
}

TEST(decoder, rebuilds_a_tone_within_a_known_error)
{
    // 440 Hz at 8 kHz, amplitude 60: the rebuilt tone is 32 dB above its
    // error. A wrong nibble order, sign or step gives noise near 0 dB.
    const bytes samples = tone(80'000, 18.18, 60.0);
    const double snr = snr_db(samples, decoded(encoded(samples)));
    RecordProperty("snr_db", std::to_string(snr));
    // The floor sits 4 dB under the expected figure. At 28 dB the signal has about 630 times the
    // power of the error.
    EXPECT_GT(snr, 28.0);
}

TEST(decoder, zero_fill_decodes_to_a_gentle_ramp)
{
    bytes codes = encoded(tone(20'000, 18.18, 60.0));
    // 22 zero bytes are 44 zero codes. The tone before them leaves the decoder in a state other
    // than the start state, which is what sets this apart from the silence test below.
    codes.insert(codes.end(), 22, 0x00);
    const bytes samples = decoded(codes);
    // The tone takes 20,000 samples and the fill 44, so the loop starts at sample 20,000 and first
    // compares it with the tone's last sample. The join is therefore checked too: each step may
    // rise by 0, 1 or 2 but never fall.
    for (std::size_t i = samples.size() - 44; i < samples.size(); ++i) {
        EXPECT_GE(samples[i], samples[i - 1]);
        EXPECT_LE(samples[i] - samples[i - 1], 2);
    }
}

// In the start state a zero code leaves the prediction where it is, so 100 zero bytes become 200
// samples at the midpoint, 128.
TEST(decoder, silence_from_the_start_state_stays_silent)
{
    EXPECT_EQ(decoded(bytes(100, 0x00)), bytes(200, 128));
}

// ---- adpcm8-decode ----

const std::string program = ADPCM8_DECODE_PROGRAM;
constexpr int failed = 255;

// The usage text names the program by the path it was started with, whereas the unknown-option
// message below has the fixed name adpcm8-decode.
std::string usage()
{
    return program + ":adpcm decoder for previews, writes 8bit mono pcm wave\n\t" + program +
           " <input file name> <output file name> [sample rate]\n\t sample rate : 1 to 384000, default 8000\n";
}

// Every test gets a fresh fixture, so its files live in a scratch directory of its own. codes
// holds 2,500 bytes, which makes a complete output 44 + 5,000 = 5,044 bytes.
class preview : public testing::Test {
protected:
    scratch_dir dir;
    const bytes codes = encoded(speech_like(5'000));

    void SetUp() override { write_file(dir / "in.dat", codes); }

    // Runs in the scratch directory, so bare names such as in.dat resolve there. Messages are
    // expected on standard output, even for failures, and every run made through here also checks
    // that standard error stays empty.
    run_result run(const std::vector<std::string>& args, const run_options& options = {})
    {
        run_result result = run_program(program, args, dir.path(), options);
        EXPECT_EQ(result.err, "") << "nothing may go to standard error";
        return result;
    }
};

TEST_F(preview, writes_a_canonical_wave_header_and_every_code)
{
    ASSERT_EQ(run({"in.dat", "out.wav", "11025"}).status, 0);
    const bytes wave = *read_file(dir / "out.wav");
    ASSERT_EQ(wave.size(), 44 + 5'000u);
    // Spelled out by hand, not built with wave_header, so that the later tests can rely on that
    // function. Numbers are little-endian: 0x13AC is 5,036, the data plus the 36 header bytes
    // after the size field; 0x2B11 is 11,025, given twice because one 8-bit channel uses one byte
    // per sample; 0x1388 is 5,000 data bytes.
    const bytes expected_header = {
        'R', 'I', 'F', 'F', 0xAC, 0x13, 0x00, 0x00, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
        16, 0, 0, 0, 1, 0, 1, 0, 0x11, 0x2B, 0x00, 0x00, 0x11, 0x2B, 0x00, 0x00,
        1, 0, 8, 0, 'd', 'a', 't', 'a', 0x88, 0x13, 0x00, 0x00,
    };
    EXPECT_EQ(bytes(wave.begin(), wave.begin() + 44), expected_header);
    EXPECT_TRUE(bytes(wave.begin() + 44, wave.end()) == decoded(codes));
}

// extra holds the arguments after the two file names. Left empty, it tests the default rate of
// 8000.
struct rate_case {
    std::vector<std::string> extra;
    std::uint32_t rate;
};

void PrintTo(const rate_case& c, std::ostream* os) { *os << "rate_" << c.rate; }

class preview_rate : public preview, public testing::WithParamInterface<rate_case> {};

TEST_P(preview_rate, is_stored_in_the_header)
{
    std::vector<std::string> args = {"in.dat", "out.wav"};
    args.insert(args.end(), GetParam().extra.begin(), GetParam().extra.end());
    ASSERT_EQ(run(args).status, 0);
    const bytes wave = *read_file(dir / "out.wav");
    bytes header(44);
    wave_header(header.data(), GetParam().rate, 5'000);
    EXPECT_EQ(bytes(wave.begin(), wave.begin() + 44), header);
}

INSTANTIATE_TEST_SUITE_P(rates, preview_rate,
                         testing::Values(rate_case{{}, 8000}, rate_case{{"1"}, 1}, rate_case{{"384000"}, 384000},
                                         rate_case{{"22050"}, 22050}));

// -- ends the options, as for adpcm8 and adpcm8-embed: what follows is the
// input, the output and the rate.
struct form_case {
    const char* name;
    std::vector<std::string> args;
    std::uint32_t rate;
};

void PrintTo(const form_case& c, std::ostream* os) { *os << c.name; }

class preview_arguments : public preview, public testing::WithParamInterface<form_case> {};

TEST_P(preview_arguments, decode_the_input)
{
    const run_result result = run(GetParam().args);
    ASSERT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.out, "");
    bytes expected(44);
    wave_header(expected.data(), GetParam().rate, 5'000);
    const bytes samples = decoded(codes);
    expected.insert(expected.end(), samples.begin(), samples.end());
    // A missing output gives an empty result, which compares unequal and fails the check without
    // being dereferenced.
    EXPECT_TRUE(read_file(dir / "out.wav") == expected);
}

INSTANTIATE_TEST_SUITE_P(forms, preview_arguments,
                         testing::Values(form_case{"plain", {"in.dat", "out.wav"}, 8000},
                                         form_case{"after_end_of_options", {"--", "in.dat", "out.wav"}, 8000},
                                         form_case{"after_end_of_options_with_rate",
                                                   {"--", "in.dat", "out.wav", "11025"}, 11025}),
                         [](const auto& info) { return std::string(info.param.name); });

struct bad_case {
    const char* name;
    std::vector<std::string> args;
    std::string message; // empty for the usage text
};

void PrintTo(const bad_case& c, std::ostream* os) { *os << c.name; }

class preview_refuses : public preview, public testing::WithParamInterface<bad_case> {};

TEST_P(preview_refuses, with_one_line_and_no_output)
{
    // Made for every case, though just directory_input names it.
    fs::create_directory(dir / "folder");
    const run_result result = run(GetParam().args);
    EXPECT_EQ(result.status, failed);
    EXPECT_EQ(result.out, GetParam().message.empty() ? usage() : GetParam().message);
    EXPECT_FALSE(fs::exists(dir / "out.wav"));
    // Matters most for output_is_the_input, where opening the output for writing would destroy the
    // codes.
    EXPECT_EQ(read_file(dir / "in.dat"), codes) << "the input is left as it was";
}

// The offending argument follows as typed, so an empty rate leaves the message ending in the colon
// and space.
const std::string badRate = "sample rate must be a whole number from 1 to 384000: ";

// Some cases pin down the order of checks. unknown_option has four arguments, as too_many does,
// yet the option is reported instead of the usage. After the first --, a second one is an input
// name. -8000 in third place is a bad rate, not an option. rate_huge exceeds 64 bits, so a wrapped
// conversion must not slip into range. ./in.dat is spelled differently from in.dat, so comparing
// names as text would miss that they are one file.
INSTANTIATE_TEST_SUITE_P(
    bad_input, preview_refuses,
    testing::Values(bad_case{"no_arguments", {}, ""}, bad_case{"one_argument", {"in.dat"}, ""},
                    bad_case{"too_many", {"in.dat", "out.wav", "8000", "x"}, ""},
                    bad_case{"end_of_options_alone", {"--"}, ""},
                    bad_case{"unknown_option", {"--rate", "8000", "in.dat", "out.wav"},
                             "adpcm8-decode: --rate is not an option\n"},
                    bad_case{"end_of_options_and_too_many", {"--", "in.dat", "out.wav", "8000", "x"}, ""},
                    bad_case{"end_of_options_taken_once", {"--", "--", "out.wav"}, "can't open --\n"},
                    bad_case{"rate_zero", {"in.dat", "out.wav", "0"}, badRate + "0\n"},
                    bad_case{"rate_too_high", {"in.dat", "out.wav", "384001"}, badRate + "384001\n"},
                    bad_case{"rate_negative", {"in.dat", "out.wav", "-8000"}, badRate + "-8000\n"},
                    bad_case{"rate_fraction", {"in.dat", "out.wav", "44.1"}, badRate + "44.1\n"},
                    bad_case{"rate_trailing_text", {"in.dat", "out.wav", "8000Hz"}, badRate + "8000Hz\n"},
                    bad_case{"rate_empty", {"in.dat", "out.wav", ""}, badRate + "\n"},
                    bad_case{"rate_huge", {"in.dat", "out.wav", "99999999999999999999"},
                             badRate + "99999999999999999999\n"},
                    bad_case{"missing_input", {"missing.dat", "out.wav"}, "can't open missing.dat\n"},
                    bad_case{"directory_input", {"folder", "out.wav"}, "can't open folder\n"},
                    bad_case{"unopenable_output", {"in.dat", "nowhere/out.wav"}, "can't open nowhere/out.wav\n"},
                    bad_case{"output_is_the_input", {"in.dat", "./in.dat"}, "./in.dat is the input file\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(preview, failed_writes_leave_no_partial_file_and_keep_an_old_one)
{
#ifdef _WIN32
    GTEST_SKIP() << "needs /dev/full and a file-size limit (POSIX); windows_test covers failed writes";
#endif
    // Writes to /dev/full fail with a full-disk error. The link must survive, so cleaning up after
    // a failure may not remove an output that is no regular file.
    fs::create_symlink("/dev/full", dir / "full.wav");
    const run_result full = run({"in.dat", "full.wav"});
    EXPECT_EQ(full.status, failed);
    EXPECT_EQ(full.out, "can't write full.wav\n");
    EXPECT_TRUE(fs::is_symlink(dir / "full.wav"));

    // The limit of 1,000 bytes is below the 5,044 of a full output, so the write fails partway.
    const run_result cut = run({"in.dat", "out.wav"}, {.file_size_limit = 1'000});
    EXPECT_EQ(cut.status, failed);
    EXPECT_EQ(cut.out, "can't write out.wav\n");
    EXPECT_FALSE(fs::exists(dir / "out.wav"));

    // An earlier preview stays as it was.
    write_file(dir / "old.wav", bytes(100, 7));
    EXPECT_EQ(run({"in.dat", "old.wav"}, {.file_size_limit = 1'000}).status, failed);
    EXPECT_EQ(read_file(dir / "old.wav"), bytes(100, 7));
}

// An output with a second hard link is written in place, through both
// names; a failure empties it and removes the name it was given.
TEST_F(preview, hard_linked_output_is_written_in_place)
{
#ifdef _WIN32
    GTEST_SKIP() << "needs a file-size limit (POSIX)";
#endif
    write_file(dir / "old.wav", bytes(100, 7));
    // Putting a new file in place of old.wav would break the link and leave other.wav with its 100
    // old bytes; the comparison of both names below catches that.
    fs::create_hard_link(dir / "old.wav", dir / "other.wav");
    ASSERT_EQ(run({"in.dat", "old.wav"}).status, 0);
    const auto preview = read_file(dir / "old.wav");
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->size(), 44 + 5'000u);
    EXPECT_EQ(read_file(dir / "other.wav"), preview);

    const run_result cut = run({"in.dat", "old.wav"}, {.file_size_limit = 1'000});
    EXPECT_EQ(cut.status, failed);
    EXPECT_EQ(cut.out, "can't write old.wav\n");
    EXPECT_FALSE(fs::exists(dir / "old.wav"));
    EXPECT_EQ(read_file(dir / "other.wav"), bytes{});
}

TEST_F(preview, unreadable_or_oversized_input_leaves_no_output)
{
    // Samples past 4 GiB don't fit the 32-bit sizes of a RIFF file.
    const fs::path huge = dir / "huge.dat";
    write_file(huge, {});
    // 2^31 code bytes would decode to 2^32 samples, one more than a 32-bit size can hold.
    // Extending the file by resizing avoids writing 2 GiB of data.
    fs::resize_file(huge, std::uintmax_t{1} << 31);
    const run_result too_long = run({"huge.dat", "out.wav"});
    EXPECT_EQ(too_long.status, failed);
    EXPECT_EQ(too_long.out, "huge.dat is too long for a wave file\n");
    EXPECT_FALSE(fs::exists(dir / "out.wav"));

    // A sysfs attribute with a length whose every read fails.
    const std::string failing = "/sys/class/net/lo/speed";
    // Goes on only where the file opens but yields no first byte. The checks on the oversized
    // input have already run by then, so skipping does not lose them.
    if (!std::ifstream(failing).good() || std::ifstream(failing).get() != EOF) GTEST_SKIP() << "no failing file";
    const run_result unreadable = run({failing, "out.wav"});
    EXPECT_EQ(unreadable.status, failed);
    EXPECT_EQ(unreadable.out, "can't read " + failing + "\n");
    EXPECT_FALSE(fs::exists(dir / "out.wav"));
}

TEST_F(preview, sox_reads_it_back)
{
    const std::string soxi = SOXI_PROGRAM;
    if (soxi.empty()) GTEST_SKIP() << "soxi not found when configured";
#ifdef _WIN32
    GTEST_SKIP() << "soxi is the build machine's and reads its paths, not those of Windows";
#endif
    ASSERT_EQ(run({"in.dat", "out.wav", "11025"}).status, 0);
    const std::string wave = (dir / "out.wav").string();
    // Asks soxi for one header field per call and returns its output, newline included. This
    // checks the file with a reader that shares no code with wave_header.
    const auto field = [&](const char* flag) { return run_program(soxi, {flag, wave}, dir.path(), {.host_program = true}).out; };
    EXPECT_EQ(field("-r"), "11025\n");
    EXPECT_EQ(field("-c"), "1\n");
    EXPECT_EQ(field("-b"), "8\n");
    EXPECT_EQ(field("-s"), "5000\n");
    EXPECT_EQ(field("-e"), "Unsigned Integer PCM\n");
}

} // namespace

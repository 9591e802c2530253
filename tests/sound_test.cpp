// SPDX-License-Identifier: MIT
// adpcm8 --rate on sound files of every common format, made here with
// libsndfile: the formats and sample types, channels, rates, the shortest
// sounds, the files it must refuse, and the identity that ties it to the
// 8-bit path (--lowpass off --peak off on a mono source at the rate).
#include "adpcm8/adpcm8.h"
#include "sound_libraries.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string adpcm8 = ADPCM8_PROGRAM;
const std::string embed = ADPCM8_EMBED_PROGRAM;
namespace fs = std::filesystem;

struct libraries_for_test {
    sound_libraries l;
    libraries_for_test() { EXPECT_EQ(open_sound_libraries(l), ""); }
    ~libraries_for_test() { close_sound_libraries(l); }
};

sound_libraries& libs()
{
    static libraries_for_test opened;
    return opened.l;
}

// Writes interleaved frames of channels samples as format at rate.
void write_sound(const fs::path& path, int format, int rate, int channels, const std::vector<float>& frames)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = libs().sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << libs().sf_strerror(nullptr);
    // Floats written to integer formats are clipped, not wrapped.
    libs().sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const auto count = static_cast<sf_count_t>(frames.size() / static_cast<std::size_t>(channels));
    EXPECT_EQ(libs().sf_writef_float(file, frames.data(), count), count);
    libs().sf_close(file);
}

// The mono samples of a file as libsndfile reads them back, channels averaged.
std::vector<float> read_back(const fs::path& path)
{
    SF_INFO info {};
    SNDFILE* file = libs().sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr);
    if (!file) return {};
    std::vector<float> frames(static_cast<std::size_t>(info.frames * info.channels));
    libs().sf_readf_float(file, frames.data(), info.frames);
    libs().sf_close(file);
    std::vector<float> mono(static_cast<std::size_t>(info.frames));
    for (std::size_t i = 0; i < mono.size(); ++i) {
        float sum = 0;
        for (int c = 0; c < info.channels; ++c) sum += frames[i * static_cast<std::size_t>(info.channels) + c];
        mono[i] = info.channels == 1 ? sum : sum / static_cast<float>(info.channels);
    }
    return mono;
}

// The canonical 8-bit mono WAVE file of levels, as the 8-bit path takes it.
bytes eight_bit_wave(const std::vector<std::uint8_t>& levels)
{
    const std::uint8_t header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                     16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0,
                                     1, 0, 8, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
    bytes file(header, header + 44);
    file.resize(44 + levels.size());
    std::copy(levels.begin(), levels.end(), file.begin() + 44);
    const auto size = static_cast<std::uint32_t>(levels.size());
    for (int i = 0; i < 4; ++i) file[40 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<std::uint8_t>((size + 36) >> (8 * i));
    return file;
}

std::vector<std::uint8_t> levels_of(const std::vector<float>& x)
{
    std::vector<std::uint8_t> levels;
    for (float v : x) levels.push_back(static_cast<std::uint8_t>(std::lround(std::clamp(128 + 128.0 * v, 0.0, 255.0))));
    return levels;
}

// A tone with a little of a second one, n samples at rate, at amplitude.
std::vector<float> tone(std::size_t n, int rate, double amplitude = 0.5, double hz = 440)
{
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        x[i] = static_cast<float>(amplitude * (0.8 * std::sin(2 * M_PI * hz * t) + 0.2 * std::sin(2 * M_PI * 3.1 * hz * t)));
    }
    return x;
}

std::vector<float> interleave(const std::vector<float>& mono, int channels)
{
    std::vector<float> frames;
    for (float v : mono)
        for (int c = 0; c < channels; ++c) frames.push_back(v);
    return frames;
}

// The .dat that the 8-bit path gives for levels.
bytes eight_bit_output(const scratch_dir& dir, const std::vector<std::uint8_t>& levels)
{
    write_file(dir / "levels.wav", eight_bit_wave(levels));
    const run_result run = run_program(adpcm8, {"levels.wav", "levels"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.out;
    return read_file(dir / "levels.dat").value_or(bytes {});
}

// Decoded output against the expected targets: SNR in dB.
double snr_of(const bytes& codes, const std::vector<float>& expected, std::size_t skip)
{
    bytes decoded(codes.size() * 2);
    adpcm8::preview(codes, decoded.data());
    double signal = 0, noise = 0;
    for (std::size_t i = skip; i + skip < expected.size() && i < decoded.size(); ++i) {
        const double t = 128 + 128.0 * expected[i];
        signal += (t - 128) * (t - 128);
        noise += (decoded[i] - t) * (decoded[i] - t);
    }
    return 10 * std::log10(signal / std::max(noise, 1e-9));
}

struct format_case {
    const char* name;
    int format;
    int rate;
    bool lossless; // read back exactly as written
};

const format_case formatCases[] = {
    {"wav_u8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8000, true},
    {"wav_16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, true},
    {"wav_24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 8000, true},
    {"wav_32", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 8000, true},
    {"wav_float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, true},
    {"wav_double", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 8000, true},
    {"wav_extensible_16", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 8000, true},
    {"wav_extensible_float", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 8000, true},
    {"flac_16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, true},
    {"flac_24", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 8000, true},
    {"ogg_vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 8000, false},
    {"ogg_opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 8000, false},
    {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 8000, false},
};

void PrintTo(const format_case& c, std::ostream* os) { *os << c.name; }

class formats : public testing::TestWithParam<format_case> {};

// Lossless files give the bytes of the 8-bit path on their samples as read;
// lossy ones a sound close to what was written.
TEST_P(formats, read_as_sound)
{
    const format_case& c = GetParam();
    scratch_dir dir;
    const std::vector<float> x = tone(3001, c.rate);
    write_sound(dir / "source", c.format, c.rate, 1, x);
    const run_result run =
        run_program(adpcm8, {"--rate", std::to_string(c.rate), "--lowpass", "off", "--peak", "off", "source", "out"},
                    dir.path());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    const bytes out = read_file(dir / "out.dat").value();
    const std::vector<float> back = read_back(dir / "source");
    if (c.lossless) {
        EXPECT_EQ(out, eight_bit_output(dir, levels_of(back)));
    } else {
        // The codec's own delay and length are its business; the sound is
        // still the tone.
        EXPECT_EQ(out.size(), (back.size() + 44) / 2);
        EXPECT_GT(snr_of(out, back, 200), 10);
    }
}

INSTANTIATE_TEST_SUITE_P(sound, formats, testing::ValuesIn(formatCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every channel counts the same: the mix is their mean.
class channels : public testing::TestWithParam<int> {};

TEST_P(channels, mixed_to_their_mean)
{
    const int count = GetParam();
    scratch_dir dir;
    const std::vector<float> x = tone(2000, 8000, 0.25);
    // Channel c carries x plus an offset; the offsets cancel in the mean.
    std::vector<float> frames;
    for (float v : x)
        for (int c = 0; c < count; ++c) frames.push_back(v + (count == 1 ? 0.f : (c % 2 ? 0.125f : -0.125f)));
    write_sound(dir / "source.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, count, frames);
    const run_result run =
        run_program(adpcm8, {"--rate", "8000", "--lowpass", "off", "--peak", "off", "source.wav", "out"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(read_file(dir / "out.dat").value(), eight_bit_output(dir, levels_of(x)));
}

INSTANTIATE_TEST_SUITE_P(sound, channels, testing::Values(1, 2, 6),
                         [](const auto& info) { return std::to_string(info.param) + "_channels"; });

struct rate_case {
    const char* name;
    int from, to;
};

const rate_case rateCases[] = {
    {"down_from_44100", 44100, 8000}, {"down_from_48000", 48000, 8000}, {"down_from_11025", 11025, 8000},
    {"down_from_22050", 22050, 8000}, {"up_from_8000", 8000, 16000},
};

void PrintTo(const rate_case& c, std::ostream* os) { *os << c.name; }

class rates : public testing::TestWithParam<rate_case> {};

// Resampled: as many samples as the time at the new rate holds, and the
// tone, at the peak asked for, where it was.
TEST_P(rates, resampled)
{
    const rate_case& c = GetParam();
    scratch_dir dir;
    const std::size_t seconds_tenths = 5;
    write_sound(dir / "source.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, c.from, 2,
                interleave(tone(static_cast<std::size_t>(c.from) * seconds_tenths / 10, c.from, 0.8, 500), 2));
    for (const char* best : {"", "--best"}) {
        std::vector<std::string> args {"--rate", std::to_string(c.to), "--peak", "-9", "source.flac", "out"};
        if (*best) args.insert(args.begin(), best);
        const run_result run = run_program(adpcm8, args, dir.path());
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::size_t n = static_cast<std::size_t>(c.to) * seconds_tenths / 10;
        const bytes out = read_file(dir / "out.dat").value();
        EXPECT_EQ(out.size(), (n + 44) / 2) << best;
        // What the tone becomes: its peak at -9 dBFS.
        std::vector<float> expected = tone(n, c.to, 1, 500);
        double peak = 0;
        for (float v : expected) peak = std::max(peak, std::fabs(static_cast<double>(v)));
        for (float& v : expected) v = static_cast<float>(v * std::pow(10, -9 / 20.0) / peak);
        EXPECT_GT(snr_of(out, expected, n / 10), 12) << best;
    }
}

INSTANTIATE_TEST_SUITE_P(sound, rates, testing::ValuesIn(rateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The shortest sounds have the shape of an 8-bit source of as many samples:
// the codes of whole pairs, then 22 zero bytes.
TEST(sound, zero_to_three_samples)
{
    scratch_dir dir;
    for (std::size_t n = 0; n <= 3; ++n) {
        const std::vector<float> x = {0.5f, -0.25f, 0.75f};
        write_sound(dir / "source.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1,
                    std::vector<float>(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n)));
        const bytes expected = eight_bit_output(dir, levels_of(read_back(dir / "source.wav")));
        ASSERT_EQ(expected.size(), (n + 44) / 2);
        for (const char* best : {"", "--best"}) {
            std::vector<std::string> args {"--rate", "8000", "--lowpass", "off", "--peak", "off", "source.wav", "out"};
            if (*best) args.insert(args.begin(), best);
            const run_result run = run_program(adpcm8, args, dir.path());
            ASSERT_EQ(run.status, 0) << n << best << run.out << run.err;
            // One pair has one best code, which the default coder finds too.
            EXPECT_EQ(read_file(dir / "out.dat").value(), expected) << n << best;
        }
    }
}

// Peaks normalised as asked: the largest decoded swing from the middle is
// near 128 times the peak asked for.
TEST(sound, peak_normalised)
{
    scratch_dir dir;
    write_sound(dir / "quiet.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, tone(8000, 8000, 0.05, 300));
    for (const auto& [peak, db] : {std::pair {"-9", -9.0}, {"-3", -3.0}, {"-20", -20.0}}) {
        std::vector<std::string> args {"--rate", "8000", "--peak", peak, "quiet.wav", "out"};
        const run_result run = run_program(adpcm8, args, dir.path());
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const bytes out = read_file(dir / "out.dat").value();
        bytes decoded(out.size() * 2);
        adpcm8::preview(out, decoded.data());
        int swing = 0;
        for (std::size_t i = 1000; i < 7000; ++i) swing = std::max(swing, std::abs(decoded[i] - 128));
        EXPECT_NEAR(swing, 128 * std::pow(10, db / 20), 6) << peak;
    }
}

struct refused_case {
    const char* name;
    std::function<void(const scratch_dir&)> make;
    const char* reason = nullptr; // on standard error, where it is the program's own
};

// A float WAVE file of a tone with value put at sample 1000 of the channel
// given (of channels).
void float_wave_with(const scratch_dir& dir, int channels, const std::vector<std::pair<int, float>>& values)
{
    std::vector<float> frames = interleave(tone(8000, 8000), channels);
    for (const auto& [channel, value] : values) frames[1000 * static_cast<std::size_t>(channels) + channel] = value;
    write_sound(dir / "source", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, channels, frames);
}

// A FLAC of noise with bytes in its middle overwritten.
void bad_flac(const scratch_dir& dir)
{
    std::vector<float> noise(40000);
    std::uint32_t seed = 1;
    for (float& v : noise) v = static_cast<float>(((seed = seed * 1664525 + 1013904223) >> 8) / 16777216.0 - 0.5);
    write_sound(dir / "source", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 1, noise);
    bytes file = read_file(dir / "source").value();
    for (std::size_t i = file.size() / 2; i < file.size() / 2 + 200; ++i) file[i] = static_cast<std::uint8_t>(i * 7);
    write_file(dir / "source", file);
}

// A file of format, cut to the share of its bytes given (as keep / 8).
void cut_sound(const scratch_dir& dir, int format, std::size_t keep_eighths)
{
    write_sound(dir / "source", format, 8000, 1, tone(24000, 8000));
    bytes file = read_file(dir / "source").value();
    file.resize(file.size() * keep_eighths / 8);
    write_file(dir / "source", file);
}

const refused_case refusedCases[] = {
    {"not_sound", [](const scratch_dir& dir) { write_file(dir / "source", bytes(3000, 'x')); }},
    {"empty", [](const scratch_dir& dir) { write_file(dir / "source", {}); }},
    {"wave_cut_short",
     [](const scratch_dir& dir) {
         write_sound(dir / "source", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, tone(4000, 8000));
         bytes file = read_file(dir / "source").value();
         file.resize(file.size() - 3000);
         write_file(dir / "source", file);
     }},
    {"flac_cut_short",
     [](const scratch_dir& dir) {
         write_sound(dir / "source", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 1, tone(40000, 8000));
         bytes file = read_file(dir / "source").value();
         file.resize(file.size() / 2);
         write_file(dir / "source", file);
     }},
    {"flac_bad_frame", bad_flac},
    // libsndfile knows no length of these: their pages tell the cut.
    {"vorbis_cut_short", [](const scratch_dir& dir) { cut_sound(dir, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 4); },
     "the file ends before its last sample"},
    {"opus_cut_short", [](const scratch_dir& dir) { cut_sound(dir, SF_FORMAT_OGG | SF_FORMAT_OPUS, 4); },
     "the file ends before its last sample"},
    {"ogg_chained",
     [](const scratch_dir& dir) {
         write_sound(dir / "source", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 8000, 1, tone(8000, 8000));
         bytes file = read_file(dir / "source").value();
         const bytes one = file;
         file.insert(file.end(), one.begin(), one.end());
         write_file(dir / "source", file);
     },
     "it holds Ogg streams one after another (a chained file), of which only one would be read"},
    // libmpg123 notes what it finds on standard error; only the reason shows.
    {"mp3_cut_short", [](const scratch_dir& dir) { cut_sound(dir, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 4); },
     "the file ends before its last sample"},
    // Its samples would be read as none, and coded as an empty sound.
    {"wave_data_chunk_says_empty",
     [](const scratch_dir& dir) {
         write_sound(dir / "source", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, tone(16000, 8000));
         bytes file = read_file(dir / "source").value();
         const auto data = std::search(file.begin(), file.end(), std::begin("data"), std::end("data") - 1);
         std::fill(data + 4, data + 8, 0);
         write_file(dir / "source", file);
     },
     "its data chunk says it holds 0 bytes, yet the file goes on with bytes that are no chunk"},
    // Such a sample would code the rest of the sound as silence.
    {"not_a_number", [](const scratch_dir& dir) { float_wave_with(dir, 1, {{0, NAN}}); }, "a sample is not a number"},
    {"infinities_that_mix_to_not_a_number",
     [](const scratch_dir& dir) { float_wave_with(dir, 2, {{0, INFINITY}, {1, -INFINITY}}); },
     "a sample is not a number"},
    {"infinite", [](const scratch_dir& dir) { float_wave_with(dir, 1, {{0, -INFINITY}}); }, "a sample is infinite"},
};

void PrintTo(const refused_case& c, std::ostream* os) { *os << c.name; }

class refused : public testing::TestWithParam<refused_case> {};

// A file that cannot be read whole as sound: "can't read", libsndfile's
// reason on standard error, and the old output left as it was.
TEST_P(refused, cant_read)
{
    scratch_dir dir;
    GetParam().make(dir);
    const bytes old {1, 2, 3};
    write_file(dir / "out.dat", old);
    for (const char* best : {"", "--best"}) {
        std::vector<std::string> args {"--rate", "8000", "source", "out"};
        if (*best) args.insert(args.begin(), best);
        const run_result run = run_program(adpcm8, args, dir.path());
        EXPECT_EQ(run.status, 255) << best;
        EXPECT_EQ(run.out, "can't read source\n") << best;
        EXPECT_EQ(run.err.rfind("adpcm8: source: ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        if (GetParam().reason) {
            EXPECT_EQ(run.err, std::string("adpcm8: source: ") + GetParam().reason + "\n");
        }
        EXPECT_EQ(read_file(dir / "out.dat"), old) << best;
        EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string> {"out.dat", "source"}));
    }
}

INSTANTIATE_TEST_SUITE_P(sound, refused, testing::ValuesIn(refusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Under a limit on the address space (ulimit -v), --best --rate starts as
// many threads as fit: from the least limit under which one processor codes
// the sound, every limit above it codes it on all of them too, to the same
// bytes.
TEST(sound, best_threads_fit_the_address_space)
{
#if ADPCM8_SANITIZER_ADDRESS_SPACE
    GTEST_SKIP() << "the sanitizers reserve far more address space than any limit here";
#endif
    if (programs_run_under_emulator()) GTEST_SKIP() << "a limit on the emulator is not one on the program";
    scratch_dir dir;
    // Nine slices of the threads' length (32,768 samples): eight threads at work.
    write_sound(dir / "long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, tone(9 * 32768 + 1000, 8000, 0.7, 523));
    const std::vector<std::string> args {"--best", "--rate", "8000", "long.wav", "out"};
    ASSERT_EQ(run_program(adpcm8, args, dir.path(), {.one_processor = true}).status, 0);
    const bytes expected = read_file(dir / "out.dat").value();
    constexpr std::uint64_t mib = 1 << 20;
    std::uint64_t least = 0;
    for (std::uint64_t limit = 16; limit <= 512 && least == 0; limit += 4)
        if (run_program(adpcm8, args, dir.path(), {.address_space_limit = limit * mib, .one_processor = true}).status == 0)
            least = limit;
    ASSERT_NE(least, 0u);
    for (std::uint64_t limit = least; limit <= least + 128; limit += 4) {
        fs::remove(dir / "out.dat");
        const run_result run = run_program(adpcm8, args, dir.path(), {.address_space_limit = limit * mib});
        ASSERT_EQ(run.status, 0) << limit << " MiB: " << run.out;
        EXPECT_EQ(read_file(dir / "out.dat"), expected) << limit << " MiB";
    }
}

// A damaged MP3 frame that libmpg123 gets past: coded, with nothing of the
// library's on standard error.
TEST(sound, damaged_mp3_coded_quietly)
{
    scratch_dir dir;
    write_sound(dir / "source", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 8000, 1, tone(24000, 8000));
    bytes file = read_file(dir / "source").value();
    const std::uint8_t sync[] = {0xFF};
    const auto frame =
        std::search(file.begin() + static_cast<std::ptrdiff_t>(file.size() / 2), file.end(), std::begin(sync), std::end(sync));
    ASSERT_NE(frame, file.end());
    std::fill(frame, frame + 4, 0);
    write_file(dir / "source", file);
    for (const char* best : {"", "--best"}) {
        std::vector<std::string> args {"--rate", "8000", "source", "out"};
        if (*best) args.insert(args.begin(), best);
        const run_result run = run_program(adpcm8, args, dir.path());
        EXPECT_EQ(run.status, 0) << best << run.out;
        EXPECT_EQ(run.err, "") << best;
    }
}

// <tag>.dat that is the source under another name, through a symbolic
// link either way: refused as the 8-bit path refuses it, the source untouched.
struct other_name_case {
    const char* name;
    void (*make)(const fs::path& dir); // from source.wav
    const char* source;
    const char* tag;
    const char* kept; // the recording that must stay as it was
};

const other_name_case otherNameCases[] = {
    {"output_links_to_the_source", [](const fs::path& d) { fs::create_symlink("source.wav", d / "x.dat"); },
     "source.wav", "x", "source.wav"},
    {"source_links_to_the_output",
     [](const fs::path& d) {
         fs::copy_file(d / "source.wav", d / "real.dat");
         fs::create_symlink("real.dat", d / "link.wav");
     },
     "link.wav", "real", "real.dat"},
    {"output_is_a_hard_link", [](const fs::path& d) { fs::create_hard_link(d / "source.wav", d / "x.dat"); },
     "source.wav", "x", "source.wav"},
};

void PrintTo(const other_name_case& c, std::ostream* os) { *os << c.name; }

class other_name : public testing::TestWithParam<other_name_case> {};

TEST_P(other_name, of_the_source_is_refused)
{
    const other_name_case& c = GetParam();
    scratch_dir dir;
    write_sound(dir / "source.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, tone(4410, 44100));
    c.make(dir.path());
    const bytes kept = read_file(dir / c.kept).value();
    for (const char* best : {"", "--best"}) {
        std::vector<std::string> args {"--rate", "8000", c.source, c.tag};
        if (*best) args.insert(args.begin(), best);
        const run_result run = run_program(adpcm8, args, dir.path());
        EXPECT_EQ(run.status, 255) << best;
        EXPECT_EQ(run.out, std::string(c.tag) + ".dat is the source file\n") << best;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(read_file(dir / c.kept), kept) << best;
        // adpcm8-embed writing its header there.
        const std::string header = std::string(c.tag) + ".dat";
        std::vector<std::string> embedded {"--rate", "8000", header, "-", c.source};
        if (*best) embedded.insert(embedded.begin(), best);
        const run_result embed_run = run_program(embed, embedded, dir.path());
        EXPECT_EQ(embed_run.status, 255) << best;
        EXPECT_EQ(embed_run.out, header + " is one of the sounds\n") << best;
        EXPECT_EQ(read_file(dir / c.kept), kept) << best;
    }
}

INSTANTIATE_TEST_SUITE_P(sound, other_name, testing::ValuesIn(otherNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder or a device is no sound file: "can't open", as for the 8-bit
// path, with nothing on standard error; a FIFO is read as a stream.
TEST(sound, source_that_is_not_a_file_is_not_opened)
{
    scratch_dir dir;
    fs::create_directory(dir / "folder");
    for (const std::string source : {"folder", "/dev/zero"}) {
        const run_result run = run_program(adpcm8, {"--rate", "8000", source, "out"}, dir.path());
        EXPECT_EQ(run.status, 255) << source;
        EXPECT_EQ(run.out, "can't open " + source + "\n");
        EXPECT_EQ(run.err, "");
        const run_result embedded = run_program(embed, {"--rate", "8000", "s.h", "-", source}, dir.path());
        EXPECT_EQ(embedded.status, 255) << source;
        EXPECT_EQ(embedded.out, "can't open " + source + "\n");
        EXPECT_EQ(embedded.err, "");
    }
    EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string> {"folder"}));

    write_sound(dir / "source.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, tone(3000, 8000));
    ASSERT_EQ(run_program(adpcm8, {"--rate", "8000", "source.wav", "file"}, dir.path()).status, 0);
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    const bytes sound = read_file(dir / "source.wav").value();
    std::thread writer([&] { write_file(dir / "pipe", sound); });
    const run_result run = run_program(adpcm8, {"--rate", "8000", "pipe", "piped"}, dir.path());
    // A program that never read the FIFO leaves the writer waiting for a reader.
    const int reader = open((dir / "pipe").c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (reader >= 0) close(reader);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(read_file(dir / "piped.dat"), read_file(dir / "file.dat"));
}

// TMPDIR for the programs a test starts, while it stands.
struct temporary_folder_set {
    std::optional<std::string> before;
    explicit temporary_folder_set(const fs::path& folder)
    {
        if (const char* old = std::getenv("TMPDIR")) before = old;
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~temporary_folder_set()
    {
        if (before) setenv("TMPDIR", before->c_str(), 1);
        else unsetenv("TMPDIR");
    }
};

// The prepared sound waits in a file in TMPDIR, which leaves nothing there;
// where it can't be made or written, that is what is said, not that the
// source can't be read, and the old output stays.
TEST(sound, temporary_file_in_tmpdir)
{
    scratch_dir dir;
    write_sound(dir / "source.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, tone(20000, 8000));
    fs::create_directory(dir / "tmp");
    const bytes old {1, 2, 3};
    {
        const temporary_folder_set tmp(dir / "tmp");
        const run_result run = run_program(adpcm8, {"--rate", "8000", "source.wav", "made"}, dir.path());
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(read_file(dir / "made.dat").value().size(), 10022u);
        EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    }
    for (const char* best : {"", "--best"}) {
        write_file(dir / "out.dat", old);
        std::vector<std::string> args {"--rate", "8000", "source.wav", "out"};
        if (*best) args.insert(args.begin(), best);
        {
            const temporary_folder_set tmp(dir / "missing");
            const run_result run = run_program(adpcm8, args, dir.path());
            EXPECT_EQ(run.status, 255);
            EXPECT_EQ(run.out, "can't write a temporary file in " + (dir / "missing").string() + "\n");
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(read_file(dir / "out.dat"), old);
            std::vector<std::string> embedded {"--rate", "8000", "s.h", "-", "source.wav"};
            if (*best) embedded.insert(embedded.begin(), best);
            const run_result embed_run = run_program(embed, embedded, dir.path());
            EXPECT_EQ(embed_run.status, 255);
            EXPECT_EQ(embed_run.out, "can't write a temporary file in " + (dir / "missing").string() + "\n");
            EXPECT_FALSE(fs::exists(dir / "s.h"));
        }
        // A limit that the prepared sound's 80,000 bytes go past and the
        // output's 10,022 do not: a full file system, as it shows.
        const temporary_folder_set tmp(dir / "tmp");
        const run_result run = run_program(adpcm8, args, dir.path(), {.file_size_limit = 40000});
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.out, "can't write a temporary file in " + (dir / "tmp").string() + "\n");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(read_file(dir / "out.dat"), old);
        EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    }
}

// A libsoxr cut short, put first on LD_LIBRARY_PATH: the system's loader
// ends the program with SIGBUS as it maps it (as it ends any program that
// opens it), which the man page says; no file is touched before that.
TEST(sound, damaged_library_touches_no_file)
{
    if (programs_run_under_emulator()) GTEST_SKIP() << "the emulator's loader is not the system's";
    Dl_info found {};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(libs().soxr_create), &found), 0);
    scratch_dir dir;
    fs::create_directory(dir / "lib");
    const bytes library = read_file(found.dli_fname).value();
    write_file(dir / "lib" / "libsoxr.so.0", bytes(library.begin(), library.begin() + 20000));
    write_sound(dir / "source.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, tone(4410, 44100));
    const bytes old {1, 2, 3};
    write_file(dir / "out.dat", old);
    const char* before = std::getenv("LD_LIBRARY_PATH");
    const std::string kept = before ? before : "";
    setenv("LD_LIBRARY_PATH", (dir / "lib").c_str(), 1);
    const run_result run = run_program(adpcm8, {"--rate", "8000", "source.wav", "out"}, dir.path());
    if (before) setenv("LD_LIBRARY_PATH", kept.c_str(), 1);
    else unsetenv("LD_LIBRARY_PATH");
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(read_file(dir / "out.dat"), old);
    EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string> {"lib", "out.dat", "source.wav"}));
}

// Options without a value, with one they do not take, or given twice, and
// an option there is not among too many arguments: one line that names the
// option and what it takes, and no file touched.
TEST(sound, bad_options_are_named)
{
    scratch_dir dir;
    write_sound(dir / "source.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, tone(100, 8000));
    const std::string rate = "adpcm8: --rate takes a rate from 1000 to 192000 Hz";
    const std::string peak = "adpcm8: --peak takes a level in dBFS of at most 0, auto or off";
    const std::string lowpass = "adpcm8: --lowpass takes a cut-off above 0 and below half the rate (4000 Hz), or off";
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--rate", "500", "source.wav", "out"}, rate + ", not 500"},
        {{"--rate", "999", "source.wav", "out"}, rate + ", not 999"},
        {{"--rate", "192001", "source.wav", "out"}, rate + ", not 192001"},
        {{"--rate", "8000.5", "source.wav", "out"}, rate + ", not 8000.5"},
        {{"--rate", "8k", "source.wav", "out"}, rate + ", not 8k"},
        {{"--best", "--rate", "fast", "source.wav", "out"}, rate + ", not fast"},
        {{"--rate"}, rate},
        {{"--rate", "8000", "--lowpass", "4000", "source.wav", "out"}, lowpass + ", not 4000"},
        {{"--rate", "8000", "--lowpass", "0", "source.wav", "out"}, lowpass + ", not 0"},
        {{"--rate", "8000", "--peak", "1", "source.wav", "out"}, peak + ", not 1"},
        {{"--rate", "8000", "--peak", "loud", "source.wav", "out"}, peak + ", not loud"},
        {{"--rate", "8000", "--peak"}, peak},
        {{"--rate", "8000", "--rate", "8000", "source.wav", "out"}, "adpcm8: --rate is given twice"},
        {{"--lowpass", "3000", "source.wav", "out"}, "adpcm8: --lowpass goes with --rate, which is not given"},
        {{"--peak", "-3", "source.wav", "out"}, "adpcm8: --peak goes with --rate, which is not given"},
        {{"--prepared", "p.wav", "source.wav", "out"}, "adpcm8: --prepared goes with --rate, which is not given"},
        {{"--rate", "8000", "--prepared", "", "source.wav", "out"}, "adpcm8: --prepared takes a name, not an empty one"},
        {{"--rate", "8000", "--prepared"}, "adpcm8: --prepared takes a name"},
        {{"--rte", "8000", "source.wav", "out"}, "adpcm8: --rte is not an option"},
    };
    for (const auto& [args, message] : cases) {
        const run_result run = run_program(adpcm8, args, dir.path());
        EXPECT_EQ(run.status, 255) << message;
        EXPECT_EQ(run.out, message + "\n");
        EXPECT_EQ(run.err, "");
    }
    // Among two or three arguments, such a word is a file's name, as ever;
    // --best twice and a wrong count give the usage text.
    EXPECT_EQ(run_program(adpcm8, {"--rte", "out"}, dir.path()).out, "can't open --rte\n");
    for (const std::vector<std::string>& args : {std::vector<std::string> {"--best", "--best", "source.wav", "out"},
                                                 {"--rate", "8000", "source.wav"}}) {
        const run_result run = run_program(adpcm8, args, dir.path());
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.out.rfind(adpcm8 + ":adpcm converter for 16bit mono pcm\n", 0), 0u) << run.out;
    }
    EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string> {"source.wav"}));
}

// The limits of the rate are rates.
TEST(sound, lowest_and_highest_rate)
{
    scratch_dir dir;
    write_sound(dir / "source.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, tone(800, 8000));
    for (const auto& [rate, n] : {std::pair {"1000", 100}, {"192000", 19200}}) {
        const run_result run = run_program(adpcm8, {"--rate", rate, "--", "source.wav", "out"}, dir.path());
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(read_file(dir / "out.dat").value().size(), static_cast<std::size_t>(n + 44) / 2) << rate;
    }
}

} // namespace

namespace {

// adpcm8-embed --rate takes FLAC and MP3 as adpcm8 --rate does: the same
// codes, and the rate in the header for the player's timer.
TEST(sound_embed, flac_and_mp3_with_the_rate)
{
    scratch_dir dir;
    write_sound(dir / "voice.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 2, interleave(tone(11025, 22050), 2));
    write_sound(dir / "chime.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1, tone(22050, 44100, 0.5, 880));
    for (const char* best : {"", "--best"}) {
        std::vector<std::string> args {"--rate", "8000", "--prefix", "fx", "fx.h", "-", "voice.flac", "chime.mp3"};
        if (*best) args.insert(args.begin(), best);
        const run_result run = run_program(embed, args, dir.path());
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.err, "");
        const bytes header = read_file(dir / "fx.h").value();
        const std::string text(header.begin(), header.end());
        EXPECT_NE(text.find("\n#define FX_SAMPLE_RATE 8000\n"), std::string::npos);
        for (const char* sound : {"voice.flac", "chime.mp3"}) {
            std::vector<std::string> convert {"--rate", "8000", sound, "alone"};
            if (*best) convert.insert(convert.begin(), best);
            ASSERT_EQ(run_program(adpcm8, convert, dir.path()).status, 0);
            const std::size_t size = read_file(dir / "alone.dat").value().size();
            const std::string name = std::string(sound).substr(0, std::string(sound).find('.'));
            EXPECT_NE(text.find("#define fx_" + name + "_size ((adpcm8_length)" + std::to_string(size) + ")"), std::string::npos)
                << name << best;
        }
    }
}

// More than an Uno holds beside its player, with no board named: a warning
// with the total in bytes and seconds; with a board named, no warning
// where it fits and a refusal where it doesn't; a
// sound past the limit of one array fails with its name and size, and
// leaves nothing.
TEST(sound_embed, too_much_for_an_uno_and_too_big_for_an_array)
{
    scratch_dir dir;
    write_sound(dir / "long.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 1, tone(40000, 8000));
    write_sound(dir / "short.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 1, tone(30000, 8000));
    const run_result warned = run_program(embed, {"--rate", "8000", "s.h", "s.c", "long.flac", "short.flac"}, dir.path());
    EXPECT_EQ(warned.status, 0) << warned.out;
    EXPECT_EQ(warned.err, "adpcm8-embed: warning: the sounds take 35,125 bytes (8.8 s at 8000 Hz), more than the 30,816 "
                          "an Arduino Uno (ATmega328P) holds beside its player\n");
    const run_result mega =
        run_program(embed, {"--rate", "8000", "--board", "mega", "m.h", "m.c", "long.flac", "short.flac"}, dir.path());
    EXPECT_EQ(mega.status, 0) << mega.out;
    EXPECT_EQ(mega.err, "");
    const run_result uno =
        run_program(embed, {"--rate", "8000", "--board", "uno", "u.h", "u.c", "long.flac", "short.flac"}, dir.path());
    EXPECT_EQ(uno.status, 255);
    EXPECT_EQ(uno.err, "");
    EXPECT_EQ(uno.out, "adpcm8-embed: the sounds take 35,125 bytes, more than the 30,816 an Arduino Uno (ATmega328P) "
                       "holds beside its player\n");
    EXPECT_FALSE(fs::exists(dir / "u.h"));
    const run_result refused =
        run_program(embed, {"--rate", "8000", "--array-limit", "20000", "t.h", "t.c", "short.flac", "long.flac"}, dir.path());
    EXPECT_EQ(refused.status, 255);
    EXPECT_EQ(refused.out, "long.flac codes to 20022 bytes, more than the 20000 of one array on this target\n");
    EXPECT_FALSE(fs::exists(dir / "t.h"));
    EXPECT_FALSE(fs::exists(dir / "t.c"));
}

} // namespace

namespace {

// No low-pass unless asked: a tone near the top of the band is kept as a
// low one is. --lowpass 2400 leaves the low tone and takes most of the
// high one away; a lower cut-off takes the low one too.
TEST(sound, lowpass_only_when_asked)
{
    scratch_dir dir;
    auto swing_of = [&](double hz, const std::vector<std::string>& lowpass) {
        std::vector<float> sine(8000);
        for (std::size_t i = 0; i < sine.size(); ++i) sine[i] = static_cast<float>(0.1 * std::sin(2 * M_PI * hz * i / 8000));
        write_sound(dir / "tone.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 1, sine);
        std::vector<std::string> args {"--best", "--rate", "8000", "--peak", "off", "tone.wav", "out"};
        args.insert(args.begin() + 3, lowpass.begin(), lowpass.end());
        EXPECT_EQ(run_program(adpcm8, args, dir.path()).status, 0);
        const bytes out = read_file(dir / "out.dat").value();
        bytes decoded(out.size() * 2);
        adpcm8::preview(out, decoded.data());
        double power = 0;
        for (std::size_t i = 2000; i < 7000; ++i) power += (decoded[i] - 128.0) * (decoded[i] - 128.0);
        return std::sqrt(power / 5000);
    };
    const double low_unfiltered = swing_of(300, {"--lowpass", "off"});
    EXPECT_NEAR(swing_of(300, {}) / low_unfiltered, 1, 0.02);
    EXPECT_NEAR(swing_of(300, {"--lowpass", "2400"}) / low_unfiltered, 1, 0.05);
    const double high_unfiltered = swing_of(3000, {"--lowpass", "off"});
    EXPECT_NEAR(swing_of(3000, {}) / high_unfiltered, 1, 0.02);
    // Two poles: about a third left at 3,000 Hz.
    EXPECT_NEAR(swing_of(3000, {"--lowpass", "2400"}) / high_unfiltered, 0.31, 0.1);
    const double moved = swing_of(300, {"--lowpass", "100"});
    EXPECT_LT(moved / low_unfiltered, 0.5);
}

} // namespace

namespace {

// A sound of speech-like bursts: noise under a slow envelope, with a few
// short peaks well above the rest, at 8000 Hz.
std::vector<float> bursts(std::size_t n)
{
    std::vector<float> x(n);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = static_cast<double>(seed >> 8) / (1 << 24) - 0.5;
        const double envelope = 0.5 + 0.5 * std::sin(2 * M_PI * 3 * static_cast<double>(i) / 8000);
        const double spike = i % 4000 == 100 ? 0.9 : 0;
        x[i] = static_cast<float>(0.3 * envelope * (noise + 0.6 * std::sin(2 * M_PI * 250 * static_cast<double>(i) / 8000)) + spike);
    }
    return x;
}

// --prepared writes what the coders aimed at: coded again with nothing
// more done to it, the file gives the same codes, for both coders, from a
// stereo FLAC at another rate and from a mono WAVE file at the rate.
TEST(sound, prepared_file_codes_the_same)
{
    scratch_dir dir;
    write_sound(dir / "stereo.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, interleave(tone(44100, 44100, 0.7), 2));
    write_sound(dir / "mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, bursts(12000));
    for (const char* source : {"stereo.flac", "mono.wav"}) {
        for (const std::vector<std::string>& options :
             {std::vector<std::string> {}, {"--best"}, {"--peak", "-4"}, {"--lowpass", "2000", "--peak", "off"}}) {
            std::vector<std::string> args {"--rate", "8000", "--prepared", "prepared.wav", source, "first"};
            const bool best = !options.empty() && options[0] == "--best";
            args.insert(best ? args.begin() : args.begin() + 2, options.begin(), options.end());
            const run_result first = run_program(adpcm8, args, dir.path());
            ASSERT_EQ(first.status, 0) << first.out << first.err;
            ASSERT_EQ(first.out, "");
            SF_INFO info {};
            SNDFILE* file = libs().sf_open((dir / "prepared.wav").c_str(), SFM_READ, &info);
            ASSERT_NE(file, nullptr);
            libs().sf_close(file);
            EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
            EXPECT_EQ(info.channels, 1);
            EXPECT_EQ(info.samplerate, 8000);
            std::vector<std::string> again {"--rate", "8000", "--lowpass", "off", "--peak", "off", "prepared.wav", "again"};
            if (best) again.insert(again.begin(), "--best");
            ASSERT_EQ(run_program(adpcm8, again, dir.path()).status, 0);
            EXPECT_EQ(read_file(dir / "again.dat").value(), read_file(dir / "first.dat").value()) << source << args[0];
        }
    }
}

// adpcm8-embed --prepared names a folder, where each sound's prepared file
// is <C name>-prepared.wav; one that cannot be written is refused.
TEST(sound, embed_prepared_folder)
{
    scratch_dir dir;
    write_sound(dir / "Door Bell.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, tone(11025, 22050));
    fs::create_directory(dir / "kept");
    const run_result run =
        run_program(embed, {"--rate", "8000", "--prepared", "kept", "s.h", "-", "Door Bell.wav"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_TRUE(fs::exists(dir / "kept" / "door_bell-prepared.wav"));
    ASSERT_EQ(run_program(adpcm8, {"--rate", "8000", "--lowpass", "off", "--peak", "off", "kept/door_bell-prepared.wav",
                                   "again"}, dir.path()).status, 0);
    ASSERT_EQ(run_program(adpcm8, {"--rate", "8000", "Door Bell.wav", "direct"}, dir.path()).status, 0);
    EXPECT_EQ(read_file(dir / "again.dat").value(), read_file(dir / "direct.dat").value());
    const run_result refused =
        run_program(embed, {"--rate", "8000", "--prepared", "missing", "t.h", "-", "Door Bell.wav"}, dir.path());
    EXPECT_EQ(refused.status, 255);
    EXPECT_EQ(refused.out, "can't write missing/door_bell-prepared.wav\n");
    EXPECT_FALSE(fs::exists(dir / "t.h"));
    const run_result plain = run_program(adpcm8, {"--rate", "8000", "--prepared", "missing/p.wav", "Door Bell.wav", "x"},
                                         dir.path());
    EXPECT_EQ(plain.status, 255);
    EXPECT_EQ(plain.out, "can't write missing/p.wav\n");
    EXPECT_FALSE(fs::exists(dir / "x.dat"));
    // Never over the source it is made from.
    const bytes source = read_file(dir / "Door Bell.wav").value();
    const run_result over = run_program(adpcm8, {"--rate", "8000", "--prepared", "Door Bell.wav", "Door Bell.wav", "x"},
                                        dir.path());
    EXPECT_EQ(over.status, 255);
    EXPECT_EQ(over.out, "can't write Door Bell.wav\n");
    EXPECT_EQ(read_file(dir / "Door Bell.wav").value(), source);
}

// A loud linear sweep from 200 Hz to 3,500 Hz at 8000 Hz, which the coder's
// steps follow better at a lower level.
std::vector<float> sweep(std::size_t n)
{
    std::vector<float> x(n);
    double phase = 0;
    for (std::size_t i = 0; i < n; ++i) {
        phase += 2 * M_PI * (200 + 3300.0 * static_cast<double>(i) / static_cast<double>(n)) / 8000;
        x[i] = static_cast<float>(0.9 * std::sin(phase));
    }
    return x;
}

// Noise and a 250 Hz tone under a slow envelope, with no peak standing
// out: its SNR has a broad top, over which the tolerance decides.
std::vector<float> murmur(std::size_t n)
{
    std::vector<float> x(n);
    std::uint32_t seed = 99;
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = static_cast<double>(seed >> 8) / (1 << 24) - 0.5;
        const double t = static_cast<double>(i) / 8000;
        const double envelope = 0.5 + 0.5 * std::sin(2 * M_PI * 3 * t);
        x[i] = static_cast<float>(0.3 * envelope * (noise + 0.6 * std::sin(2 * M_PI * 250 * t)));
    }
    return x;
}

// --peak auto, the default: the loudest peak, in whole dB from 0 to -30,
// whose SNR under the default coder is within 2.5 dB of the best of them.
// Each fixed peak's SNR is measured here against its own prepared file.
TEST(sound, automatic_peak_is_the_loudest_near_the_best)
{
    scratch_dir dir;
    for (const auto& [name, samples] :
         {std::pair {"bursts", bursts(16000)}, {"sweep", sweep(16000)}, {"murmur", murmur(16000)}}) {
        write_sound(dir / "source.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, samples);
        ASSERT_EQ(run_program(adpcm8, {"--rate", "8000", "source.wav", "chosen"}, dir.path()).status, 0);
        ASSERT_EQ(run_program(adpcm8, {"--rate", "8000", "--peak", "auto", "source.wav", "auto"}, dir.path()).status, 0);
        const bytes chosen = read_file(dir / "chosen.dat").value();
        EXPECT_EQ(read_file(dir / "auto.dat").value(), chosen);
        std::vector<double> snr;
        int chosen_db = 1;
        for (int db = 0; db >= -30; --db) {
            const std::string peak = std::to_string(db);
            ASSERT_EQ(run_program(adpcm8, {"--rate", "8000", "--peak", peak, "--prepared", "p.wav", "source.wav", "fixed"},
                                  dir.path()).status, 0);
            const bytes fixed = read_file(dir / "fixed.dat").value();
            if (fixed == chosen && chosen_db == 1) chosen_db = db;
            const std::vector<float> prepared = read_back(dir / "p.wav");
            bytes decoded(fixed.size() * 2);
            adpcm8::preview(fixed, decoded.data());
            double signal = 0, noise = 0;
            for (std::size_t i = 0; i < prepared.size(); ++i) {
                const double s = 128.0 * prepared[i], e = decoded[i] - 128.0 - s;
                signal += s * s;
                noise += e * e;
            }
            snr.push_back(10 * std::log10(signal / noise));
        }
        ASSERT_LE(chosen_db, 0) << name << ": no fixed peak gives the default's codes";
        const double best = *std::max_element(snr.begin(), snr.end());
        constexpr double tolerance = 2.5;
        EXPECT_GE(snr[static_cast<std::size_t>(-chosen_db)], best - tolerance - 0.01) << name;
        for (int db = 0; db > chosen_db; --db)
            EXPECT_LT(snr[static_cast<std::size_t>(-db)], best - tolerance + 0.01) << name << db;
        // A loud sweep is worth coding well below full scale.
        if (std::string(name) == "sweep") {
            EXPECT_LT(chosen_db, -3);
        }
    }
}

} // namespace

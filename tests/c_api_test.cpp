// SPDX-License-Identifier: MIT
// The C library (adpcm8_c.h) against the real programs: its dats are
// adpcm8's files, with and without --best and on any number of threads,
// from 8-bit samples and, through --rate, from float ones; its preview is
// adpcm8-decode's, its header adpcm8-embed's; a coding stops when its
// progress says so.
#include "adpcm8/adpcm8_c.h"
#include "preview.h"
#include "signals.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

const std::string program = ADPCM8_PROGRAM;
const std::string decode_program = ADPCM8_DECODE_PROGRAM;
const std::string embed_program = ADPCM8_EMBED_PROGRAM;

bytes wave_of(const bytes& samples)
{
    bytes file(header_size + samples.size());
    wave_header(file.data(), 8000, static_cast<std::uint32_t>(samples.size()));
    std::copy(samples.begin(), samples.end(), file.begin() + header_size);
    return file;
}

bytes encoded(const bytes& samples)
{
    bytes dat(adpcm8_dat_size(samples.size()));
    EXPECT_EQ(adpcm8_encode(samples.data(), samples.size(), dat.data()), ADPCM8_OK);
    return dat;
}

bytes best_encoded(const bytes& samples, int threads = 1)
{
    bytes dat(adpcm8_dat_size(samples.size()), 0xAA);
    adpcm8_best* coder = adpcm8_best_new(threads);
    EXPECT_EQ(adpcm8_best_encode(coder, samples.data(), samples.size(), dat.data(), nullptr, nullptr), ADPCM8_OK);
    adpcm8_best_free(coder);
    return dat;
}

// What adpcm8 [--best] writes for a WAVE file of the samples.
bytes program_dat(const bytes& samples, bool best)
{
    scratch_dir dir;
    write_file(dir / "in.wav", wave_of(samples));
    std::vector<std::string> args = {"in.wav", "out"};
    if (best) args.insert(args.begin(), "--best");
    const run_result run = run_program(program, args, dir.path());
    EXPECT_EQ(run.status, 0) << run.out;
    return read_file(dir / "out.dat").value_or(bytes {});
}

bytes float_encoded(const std::vector<float>& x)
{
    bytes dat(adpcm8_dat_size(x.size()), 0xAA);
    EXPECT_EQ(adpcm8_encode_float(x.data(), x.size(), dat.data()), ADPCM8_OK);
    return dat;
}

bytes float_best_encoded(const std::vector<float>& x, int threads = 1)
{
    bytes dat(adpcm8_dat_size(x.size()), 0xAA);
    adpcm8_best* coder = adpcm8_best_new(threads);
    EXPECT_EQ(adpcm8_best_encode_float(coder, x.data(), x.size(), dat.data(), nullptr, nullptr), ADPCM8_OK);
    adpcm8_best_free(coder);
    return dat;
}

// Speech-like float samples, between the 8-bit levels.
std::vector<float> float_speech(std::size_t n, double gain = 1)
{
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 8000;
        x[i] = static_cast<float>(gain * (0.4 * std::sin(2 * 3.14159265 * 190 * t) * std::sin(2 * 3.14159265 * 3 * t) +
                                          0.2 * std::sin(2 * 3.14159265 * 1130 * t + 0.3 * std::sin(7 * t))));
    }
    return x;
}

#if ADPCM8_RATE_TESTS
// A mono 32-bit float WAVE file at rate: the 44-byte header of format 3.
bytes float_wave_of(const std::vector<float>& x, std::uint32_t rate)
{
    const auto data_bytes = static_cast<std::uint32_t>(4 * x.size());
    bytes file(44 + data_bytes);
    auto put = [&](std::size_t at, std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    std::memcpy(file.data(), "RIFF", 4);
    put(4, 36 + data_bytes, 4);
    std::memcpy(file.data() + 8, "WAVEfmt ", 8);
    put(16, 16, 4);
    put(20, 3, 2); // IEEE float
    put(22, 1, 2);
    put(24, rate, 4);
    put(28, 4 * rate, 4);
    put(32, 4, 2);
    put(34, 32, 2);
    std::memcpy(file.data() + 36, "data", 4);
    put(40, data_bytes, 4);
    for (std::size_t i = 0; i < x.size(); ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &x[i], 4);
        put(44 + 4 * i, bits, 4);
    }
    return file;
}

// What adpcm8 [--best] --rate R --lowpass off --peak off writes for a float
// WAVE file of the samples at R.
bytes program_float_dat(const std::vector<float>& x, bool best)
{
    scratch_dir dir;
    write_file(dir / "in.wav", float_wave_of(x, 11025));
    std::vector<std::string> args = {"--rate", "11025", "--lowpass", "off", "--peak", "off", "in.wav", "out"};
    if (best) args.insert(args.begin(), "--best");
    const run_result run = run_program(program, args, dir.path());
    EXPECT_EQ(run.status, 0) << run.out;
    return read_file(dir / "out.dat").value_or(bytes {});
}

// The samples on the roundings' edges: levels and sixteenths at a half,
// full scale, past it on both sides, and the smallest steps off silence.
std::vector<float> float_edges()
{
    std::vector<float> x = {1.0f, -1.0f, 1.5f, -3.0f, 0.0f, -0.0f, 1e-30f, -1e-30f};
    for (int k = -256; k <= 256; ++k) {
        x.push_back(static_cast<float>(k / 256.0));        // levels at a half
        x.push_back(static_cast<float>(k / 4096.0));       // sixteenths at a half
        x.push_back(std::nextafter(static_cast<float>(k / 4096.0), 2.0f));
        x.push_back(std::nextafter(static_cast<float>(k / 4096.0), -2.0f));
    }
    return x;
}

struct float_case {
    const char* name;
    std::vector<float> x;
};
void PrintTo(const float_case& c, std::ostream* os) { *os << c.name; }

class float_dats : public testing::TestWithParam<float_case> {};

TEST_P(float_dats, are_the_files_of_adpcm8_rate)
{
    const std::vector<float>& x = GetParam().x;
    EXPECT_EQ(float_encoded(x), program_float_dat(x, false));
    EXPECT_EQ(float_best_encoded(x), program_float_dat(x, true));
}

INSTANTIATE_TEST_SUITE_P(lengths, float_dats,
                         testing::Values(float_case {"empty", {}}, float_case {"one_sample", {0.3f}},
                                         float_case {"two_samples", {-1.0f, 1.0f}},
                                         float_case {"odd_speech", float_speech(101)},
                                         float_case {"speech", float_speech(20'000)},
                                         float_case {"past_full_scale", float_speech(5'001, 3.0)},
                                         float_case {"rounding_edges", float_edges()}),
                         [](const auto& info) { return std::string(info.param.name); });

// A header of sounds at a rate: adpcm8-embed's from the float WAVE files.
TEST(float_samples, header_at_a_rate_is_adpcm8_embed_rates)
{
    scratch_dir dir;
    adpcm8_header* header = adpcm8_header_new("sounds.h");
    adpcm8_header_set_rate(header, 11025);
    std::vector<std::string> args = {"--best", "--rate", "11025", "--lowpass", "off", "--peak", "off", "sounds.h", "-"};
    for (const auto& [path, length] : {std::pair {"Door Bell.wav", 3'001}, {"beep.wav", 500}}) {
        const std::vector<float> x = float_speech(length);
        write_file(dir / path, float_wave_of(x, 11025));
        const bytes dat = float_best_encoded(x);
        EXPECT_EQ(adpcm8_header_add(header, path, dat.data(), dat.size()), ADPCM8_OK);
        args.push_back(path);
    }
    const run_result run = run_program(embed_program, args, dir.path());
    ASSERT_EQ(run.status, 0) << run.out;
    std::size_t length = 0;
    const char* text = nullptr;
    ASSERT_EQ(adpcm8_header_text(header, &text, &length), ADPCM8_OK);
    ASSERT_NE(text, nullptr);
    const bytes written = read_file(dir / "sounds.h").value_or(bytes {});
    EXPECT_EQ(std::string(text, length), std::string(written.begin(), written.end()));
    EXPECT_NE(std::string(text, length).find("#define SOUND_SAMPLE_RATE 11025\n"), std::string::npos);
    adpcm8_header_free(header);
}
#endif

// The float coders code the samples themselves, not their 8-bit levels:
// the least-squares one finds other codes for samples between the levels,
// the default one the same as for the levels.
TEST(float_samples, best_codes_finer_targets_than_the_levels)
{
    const std::vector<float> x = float_speech(20'000);
    bytes levels(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        levels[i] = static_cast<std::uint8_t>(std::lround(std::clamp(128 + 128.0 * x[i], 0.0, 255.0)));
    EXPECT_EQ(float_encoded(x), encoded(levels));
    EXPECT_NE(float_best_encoded(x), best_encoded(levels));
}

struct dat_case {
    const char* name;
    bytes samples;
};
void PrintTo(const dat_case& c, std::ostream* os) { *os << c.name; }

class dats : public testing::TestWithParam<dat_case> {};

TEST_P(dats, are_the_files_of_adpcm8)
{
    const bytes& samples = GetParam().samples;
    EXPECT_EQ(encoded(samples), program_dat(samples, false));
    EXPECT_EQ(best_encoded(samples), program_dat(samples, true));
}

// The preview decodes the zero fill too, as adpcm8-decode does.
TEST_P(dats, preview_is_adpcm8_decodes)
{
    const bytes dat = best_encoded(GetParam().samples);
    scratch_dir dir;
    write_file(dir / "in.dat", dat);
    ASSERT_EQ(run_program(decode_program, {"in.dat", "out.wav"}, dir.path()).status, 0);
    const bytes wave = read_file(dir / "out.wav").value_or(bytes {});
    bytes preview(2 * dat.size());
    adpcm8_preview(dat.data(), dat.size(), preview.data());
    ASSERT_GE(wave.size(), static_cast<std::size_t>(header_size));
    EXPECT_EQ(preview, bytes(wave.begin() + header_size, wave.end()));
}

INSTANTIATE_TEST_SUITE_P(lengths, dats,
                         testing::Values(dat_case {"empty", {}}, dat_case {"one_sample", {200}},
                                         dat_case {"two_samples", {0, 255}},
                                         dat_case {"odd_speech", speech_like(101)},
                                         dat_case {"speech", speech_like(20'000)},
                                         dat_case {"loud_tone", loud_2khz_tone(5'001)}),
                         [](const auto& info) { return std::string(info.param.name); });

// The threads split a sound in slices of 2^15 samples from two slices on:
// lengths on both sides of where the work first splits, and of a third
// slice. Under an emulator, where the coder's own test reaches these paths
// with short slices, one length and one count only.
TEST(best_threads, give_the_bytes_of_one_thread)
{
    constexpr std::size_t slice = 1 << 15;
#if defined(ADPCM8_EMULATED)
    const std::vector<std::size_t> lengths = {2 * slice + 1};
    const std::vector<int> counts = {3};
#else
    const std::vector<std::size_t> lengths = {2 * slice - 1, 2 * slice, 2 * slice + 1, 3 * slice + 1};
    const std::vector<int> counts = {2, 3, 16};
#endif
    for (const std::size_t length : lengths) {
        const bytes samples = speech_like(length);
        const bytes one = best_encoded(samples, 1);
        for (const int threads : counts) EXPECT_EQ(best_encoded(samples, threads), one) << length << " " << threads;
        const std::vector<float> x = float_speech(length);
        const bytes float_one = float_best_encoded(x, 1);
        for (const int threads : counts)
            EXPECT_EQ(float_best_encoded(x, threads), float_one) << "float " << length << " " << threads;
    }
}

struct stop_after {
    int calls_left;
    int calls = 0;
    double last = -1;
    bool increasing = true;
};

int count_and_stop(void* context, double done)
{
    auto& stop = *static_cast<stop_after*>(context);
    ++stop.calls;
    if (done < stop.last) stop.increasing = false;
    stop.last = done;
    return stop.calls_left-- > 0;
}

// Stopped at once, or part of the way, on one thread and on several; never
// told again after saying stop. Not stopped, it reports up to 1.
TEST(best_progress, stops_the_coding)
{
    const bytes samples = speech_like(200'000);
    const std::vector<float> x = float_speech(200'000);
    // The 8-bit samples or the float ones, of count samples.
    auto code = [&](adpcm8_best* coder, bool floats, std::size_t count, uint8_t* dat, stop_after& stop) -> adpcm8_result {
        return floats ? adpcm8_best_encode_float(coder, x.data(), count, dat, count_and_stop, &stop)
                      : adpcm8_best_encode(coder, samples.data(), count, dat, count_and_stop, &stop);
    };
    for (const bool floats : {false, true}) {
        for (const int threads : {1, 3}) {
            for (const int calls_left : {0, 1}) {
                stop_after stop {calls_left};
                adpcm8_best* coder = adpcm8_best_new(threads);
                bytes dat(adpcm8_dat_size(samples.size()));
                EXPECT_EQ(code(coder, floats, samples.size(), dat.data(), stop), ADPCM8_STOPPED);
                EXPECT_EQ(stop.calls, calls_left + 1) << threads << " " << floats;
                // The coder codes the next sound whole.
                stop_after go_on {1 << 30};
                EXPECT_EQ(code(coder, floats, 10'000, dat.data(), go_on), ADPCM8_OK);
                EXPECT_TRUE(go_on.increasing);
                EXPECT_EQ(go_on.last, 1.0);
                adpcm8_best_free(coder);
            }
        }
    }
}

// A dat is what adpcm8 writes: half the source's length with the header
// counted, and that capped, so no more than 52,428,800 bytes; the samples
// coded are those adpcm8 reads, the first 104,857,600.
TEST(dat_size, is_capped_as_adpcm8_caps_its_output)
{
    constexpr std::size_t cap = 104'857'600;
    const std::pair<std::size_t, std::size_t> sizes[] = {
        {0, 22},           {1, 22},           {2, 23},           {cap - 45, 52'428'799}, {cap - 44, 52'428'800},
        {cap - 43, 52'428'800}, {104'857'558, 52'428'800}, {cap, 52'428'800}, {cap + 1, 52'428'800},
        {SIZE_MAX, 52'428'800},
    };
    for (const auto& [samples, size] : sizes) EXPECT_EQ(adpcm8_dat_size(samples), size) << samples;

    // Past the cap, the codes of the first samples fill the dat, and not a
    // byte is written beyond it.
    bytes samples(cap + 3);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
    bytes dat(52'428'800 + 16, 0xAA);
    ASSERT_EQ(adpcm8_encode(samples.data(), samples.size(), dat.data()), ADPCM8_OK);
    EXPECT_EQ(bytes(dat.end() - 16, dat.end()), bytes(16, 0xAA));
    bytes capped(52'428'800 + 16, 0xAA);
    ASSERT_EQ(adpcm8_encode(samples.data(), cap, capped.data()), ADPCM8_OK);
    EXPECT_TRUE(dat == capped);
}

TEST(name, follows_adpcm8_embeds_rule)
{
    for (const auto& [path, expected] : {std::pair {"Door Bell.mp3", "door_bell"}, {"dir/2nd Take-B.wav", "2nd_take_b"}}) {
        char name[64];
        ASSERT_EQ(adpcm8_name(path, name), ADPCM8_OK);
        EXPECT_STREQ(name, expected);
    }
}

struct header_case {
    const char* name;
    std::vector<std::string> paths;
    bool clashes;
};
void PrintTo(const header_case& c, std::ostream* os) { *os << c.name; }

class headers : public testing::TestWithParam<header_case> {};

// The text, or the message, of adpcm8-embed sounds.h - <paths> run on the
// WAVE files of the same samples.
TEST_P(headers, are_adpcm8_embeds)
{
    const header_case& c = GetParam();
    scratch_dir dir;
    adpcm8_header* header = adpcm8_header_new("sounds.h");
    std::vector<std::string> args = {"sounds.h", "-"};
    std::uint32_t seed = 1;
    for (const std::string& path : c.paths) {
        const bytes samples = speech_like(333 * seed, seed);
        ++seed;
        write_file(dir / path, wave_of(samples));
        const bytes dat = encoded(samples);
        EXPECT_EQ(adpcm8_header_add(header, path.c_str(), dat.data(), dat.size()), ADPCM8_OK);
        args.push_back(path);
    }
    const run_result run = run_program(embed_program, args, dir.path());
    std::size_t length = 99;
    const char* text = "left";
    const adpcm8_result result = adpcm8_header_text(header, &text, &length);
    if (c.clashes) {
        EXPECT_EQ(result, ADPCM8_REFUSED);
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(text, nullptr);
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(std::string(adpcm8_header_message(header)) + "\n", run.out);
    } else {
        ASSERT_EQ(run.status, 0) << run.out;
        ASSERT_EQ(result, ADPCM8_OK);
        ASSERT_NE(text, nullptr);
        const bytes written = read_file(dir / "sounds.h").value_or(bytes {});
        EXPECT_EQ(std::string(text, length), std::string(written.begin(), written.end()));
    }
    adpcm8_header_free(header);
}

INSTANTIATE_TEST_SUITE_P(
    sounds, headers,
    testing::Values(header_case {"one", {"beep.wav"}, false},
                    header_case {"several", {"Door Bell.wav", "beep.wav", "x2.wav"}, false},
                    header_case {"same_name", {"a.wav", "A.WAV"}, true},
                    header_case {"the_table", {"table.wav"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// An allocator under a sanitizer stops the program at a request past the
// memory, where the plain one fails it; so may an emulator's.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ADPCM8_SANITIZED_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(ADPCM8_SANITIZED_ALLOCATOR) || \
    defined(ADPCM8_EMULATED)
constexpr bool allocator_fails = false;
#else
constexpr bool allocator_fails = true;
#endif

// A sound the header can't hold is refused as a want of memory, not let out
// as an exception, and the header goes on without it: more bytes than a
// vector holds, and where no allocator under a sanitizer stops the program,
// more than the memory.
TEST(header, out_of_memory_is_a_result)
{
    std::vector<std::size_t> sizes = {SIZE_MAX, SIZE_MAX / 2 + 1};
    if (sizeof(std::size_t) >= 8 && allocator_fails) sizes.push_back(std::size_t {1} << 50);
    const bytes dat = encoded(speech_like(100));
    adpcm8_header* header = adpcm8_header_new("sounds.h");
    ASSERT_NE(header, nullptr);
    for (const std::size_t size : sizes)
        EXPECT_EQ(adpcm8_header_add(header, "huge.wav", dat.data(), size), ADPCM8_OUT_OF_MEMORY) << size;
    EXPECT_EQ(adpcm8_header_add(header, "beep.wav", dat.data(), dat.size()), ADPCM8_OK);
    const char* text = nullptr;
    std::size_t length = 0;
    ASSERT_EQ(adpcm8_header_text(header, &text, &length), ADPCM8_OK);
    const std::string made(text, length);
    EXPECT_NE(made.find("beep"), std::string::npos);
    EXPECT_EQ(made.find("huge"), std::string::npos);
    adpcm8_header_free(header);
}

#if defined(__linux__)
// Ends the process with code()'s result, its address space first held to
// what it uses now and a little more, so that the coders' scratch can't be
// had.
[[noreturn]] void exit_without_memory(adpcm8_result (*code)())
{
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t most = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (2 << 20);
    const rlimit limit {most, most};
    if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(100);
    _exit(static_cast<int>(code()));
}

// Where the coders' memory can't be had, each says so in its result, and
// no exception ends the program. In a process of its own, started afresh,
// where no memory freed by other tests is left to be had again.
TEST(coders, out_of_memory_is_a_result)
{
    if (!allocator_fails) GTEST_SKIP() << "the allocator stops the program itself";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exit_without_memory([] {
                    static const std::uint8_t samples[100] = {};
                    std::uint8_t dat[100];
                    return adpcm8_encode(samples, 100, dat);
                }),
                testing::ExitedWithCode(ADPCM8_OUT_OF_MEMORY), "");
    // The least-squares coder has its scratch as it is made.
    EXPECT_EXIT(exit_without_memory([] { return adpcm8_best_new(1) ? ADPCM8_OK : ADPCM8_OUT_OF_MEMORY; }),
                testing::ExitedWithCode(ADPCM8_OUT_OF_MEMORY), "");
}
#endif

// The library's version is the header's, the project's, and what adpcm8
// --version prints.
TEST(version, is_the_programs)
{
    EXPECT_EQ(ADPCM8_VERSION_MAJOR, PROJECT_MAJOR);
    EXPECT_EQ(ADPCM8_VERSION_MINOR, PROJECT_MINOR);
    EXPECT_EQ(ADPCM8_VERSION_PATCH, PROJECT_PATCH);
    EXPECT_STREQ(adpcm8_version(), ADPCM8_VERSION_STRING);
    EXPECT_EQ(adpcm8_version_number(), static_cast<unsigned>(PROJECT_MAJOR * 10000 + PROJECT_MINOR * 100 + PROJECT_PATCH));
    scratch_dir dir;
    const run_result run = run_program(program, {"--version"}, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string("adpcm8 ") + adpcm8_version() + "\n");
}

} // namespace

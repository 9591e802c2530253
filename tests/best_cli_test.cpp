// SPDX-License-Identifier: MIT
// --best on the real programs: adpcm8 and adpcm8-embed write the
// least-squares coder's codes, with the zero fill, messages and statuses
// of a conversion without it; the option rules; nothing on standard error.
#include "adpcm8/adpcm8.h"
#include "convert.h"
#include "embed.h"
#include "preview.h"
#include "progress.h"
#include "signals.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Runs the built programs in scratch folders and compares the files they write with codes computed
// in this process by the library coders. The helpers build the WAVE input and the expected output;
// the parameterized test covers how --best and -- are parsed, and the later tests cover coding
// error, a missing source and the embedding program.
const std::string program = ADPCM8_PROGRAM;
const std::string embed_program = ADPCM8_EMBED_PROGRAM;
// The programs end with -1, of which the parent sees the low eight bits: 255.
constexpr int failed = 255;

bytes wave_of(const bytes& samples)
{
    bytes file(44 + samples.size());
    wave_header(file.data(), 8000, static_cast<std::uint32_t>(samples.size()));
    std::copy(samples.begin(), samples.end(), file.begin() + 44);
    return file;
}

// The least-squares coder's dat on one thread: the programs, on every
// processor there is, must give the same bytes.
bytes best_output(const bytes& samples)
{
    bytes output(adpcm8::dat_size(samples.size()));
    adpcm8::best_encoder encoder = adpcm8::make_best_encoder(1);
    EXPECT_TRUE(adpcm8::encode_best(encoder, samples, output.data()));
    return output;
}

bytes greedy_output(const bytes& samples)
{
    bytes output(adpcm8::dat_size(samples.size()));
    adpcm8::encode(samples, output.data());
    return output;
}

std::string usage()
{
    return program + ":adpcm converter for 16bit mono pcm\n\t" + program +
           " <source file name> <tag name>\n\t output file name : <tag name>.snd\n";
}

// For usage_text cases output is empty and is not looked at, since the test returns before reading
// a file.
struct option_case {
    const char* name;
    std::vector<std::string> args;
    enum { best, greedy, usage_text } gives;
    const char* output; // the file it writes
};

// GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const option_case& c, std::ostream* os) { *os << c.name; }

class best_option : public testing::TestWithParam<option_case> {};

TEST_P(best_option, follows_the_option_rules)
{
    scratch_dir dir;
    // Odd, so that the last sample is left out, and longer than a window.
    const bytes samples = speech_like(9'001);
    write_file(dir / "in.wav", wave_of(samples));
    // A source really named --best, so that the case with -- before it has a file to open, and a
    // wrongly parsed option would show as different codes or a failure.
    write_file(dir / "--best", wave_of(samples));
    const run_result result = run_program(program, GetParam().args, dir.path());
    EXPECT_EQ(result.err, "");
    if (GetParam().gives == option_case::usage_text) {
        EXPECT_EQ(result.status, failed);
        EXPECT_EQ(result.out, usage());
        // Only the two inputs remain: a refused call must not create an output.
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
        adpcm8::preview(std::span(output.data(), samples.size() / 2), decoded.data());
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
    // Formats the expected bytes with the embedder's own function, then searches for that text, so
    // the rest of the generated header may change without failing this test.
    array_bytes(expected, best.data(), best.size(), 0);
    const bytes header = *read_file(dir / "v.h");
    EXPECT_NE(std::string(header.begin(), header.end()).find(expected), std::string::npos);
}

// Sources at two slices of the coder on threads, where the window fills
// exactly at the last slice's end on sounds whose survivors never meet:
// every code comes, on all the processors there are, in both programs.
TEST(best_program, codes_every_sample_of_a_source_at_a_slice_end)
{
    scratch_dir dir;
    bytes square(2 << 15);
    for (std::size_t i = 0; i < square.size(); ++i) square[i] = i / 6 % 2 ? 0 : 255;
    for (const auto& [name, samples] : {std::pair {"square", square}, std::pair {"zero", bytes(2 << 15, 0)}}) {
        SCOPED_TRACE(name);
        write_file(dir / "in.wav", wave_of(samples));
        const run_result result = run_program(program, {"--best", "in.wav", "out"}, dir.path());
        ASSERT_EQ(result.status, 0) << result.out;
        const bytes expected = best_output(samples);
        EXPECT_EQ(read_file(dir / "out.dat"), expected);
        ASSERT_EQ(run_program(embed_program, {"--best", "s.h", "-", "in.wav"}, dir.path()).status, 0);
        std::string text;
        const array_cuts cuts{"sound_in", embed_layout::single_header}; // cut into pieces for AVR
        array_bytes(text, expected.data(), samples.size() / 2, 0, &cuts);
        const bytes header = *read_file(dir / "s.h");
        EXPECT_NE(std::string(header.begin(), header.end()).find(text), std::string::npos);
    }
}

// The zero fill follows the codes of every sample, and never stands in for
// codes that did not come.
TEST(best_program, output_is_never_padded_over_missing_codes)
{
    bytes out;
    auto take = [](void* context, const std::uint8_t* bytes_, std::size_t count) {
        auto& to = *static_cast<bytes*>(context);
        to.insert(to.end(), bytes_, bytes_ + count);
        return conversion_result::converted;
    };
    EXPECT_EQ(write_zero_fill(50, 101, 145, take, &out), conversion_result::converted);
    EXPECT_EQ(out, bytes(22, 0));
    out.clear();
    EXPECT_EQ(write_zero_fill(49, 101, 145, take, &out), conversion_result::codes_missing);
    EXPECT_EQ(write_zero_fill(0, 2, 46, take, &out), conversion_result::codes_missing);
    EXPECT_EQ(out, bytes());
}

// The time left follows the pace of late: fast slices on many threads,
// then a stretch redone on one, are not taken for one pace; a fraction that
// falls (more work found) starts the pace again from there.
TEST(best_program, progress_estimates_at_the_pace_of_late)
{
    progress_line line;
    // A tenth a second for four seconds, then a hundredth.
    for (int i = 1; i <= 4; ++i) seconds_left(line, {double(i), 0.1 * i});
    double left = 0;
    for (int i = 1; i <= 8; ++i) left = seconds_left(line, {4.0 + i, 0.4 + 0.01 * i});
    EXPECT_NEAR(left, 52, 1); // 0.52 to go at 0.01 a second
    // The work turns out twice as large: the fraction halves.
    left = seconds_left(line, {13, 0.25});
    EXPECT_NEAR(left, 39, 1); // 0.75 to go at 0.25 in 13 seconds
    EXPECT_NEAR(seconds_left(line, {14, 0.26}), 74, 1);
}

// Conversions own everything they work with: two at once in one process,
// in both modes, on sources of several blocks, give the bytes that two
// fresh processes give.
TEST(best_program, conversions_at_once_in_one_process_give_fresh_processes_bytes)
{
    scratch_dir dir;
    const std::string names[] = {"a", "b"};
    // Two blocks and more; under a sanitizer or an emulator, where a
    // program's run of --best on this much noise takes a minute, just past
    // one.
#if defined(ADPCM8_SANITIZER_ADDRESS_SPACE) || defined(ADPCM8_EMULATED)
    const std::size_t blocks = 1;
#else
    const std::size_t blocks = 2;
#endif
    write_file(dir / "a.wav", wave_of(noise(blocks * 1'044'480 + 777)));
    write_file(dir / "b.wav", wave_of(speech_like(1'044'480 / 2 + 1'001, 3)));
    for (const coder_choice coder : {coder_choice::greedy, coder_choice::least_squares}) {
        const bool best = coder == coder_choice::least_squares;
        SCOPED_TRACE(best ? "--best" : "default");
        bytes fresh[2], together[2];
        for (int i = 0; i < 2; ++i) {
            std::vector<std::string> args = {names[i] + ".wav", names[i]};
            if (best) args.insert(args.begin(), "--best");
            ASSERT_EQ(run_program(program, args, dir.path()).status, 0);
            fresh[i] = *read_file(dir / (names[i] + ".dat"));
        }
        auto take = [](void* context, const std::uint8_t* bytes_, std::size_t count) {
            auto& to = *static_cast<bytes*>(context);
            to.insert(to.end(), bytes_, bytes_ + count);
            return conversion_result::converted;
        };
        conversion_result results[2];
        std::thread second([&] {
            results[1] = code_source((dir / "b.wav").string().c_str(), take, &together[1], coder);
        });
        results[0] = code_source((dir / "a.wav").string().c_str(), take, &together[0], coder);
        second.join();
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(results[i], conversion_result::converted);
            EXPECT_TRUE(together[i] == fresh[i]) << names[i];
        }
    }
}

#ifndef _WIN32
// A source written over in place, at its own length, while --best codes
// it: the coder reads stretches again, so its codes are of neither version.
// The run is traced, to write at the second read of samples.
TEST(best_program, source_written_over_while_coded_fails_as_a_read)
{
    scratch_dir dir;
    const bytes samples = speech_like(300'000);
    write_file(dir / "in.wav", wave_of(samples));
    // Its times in the past, so that the write is seen however coarse the
    // file system's clock.
    const timespec past[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "in.wav").c_str(), past, 0), 0);
    write_file(dir / "out.dat", bytes(300, 0x55));
    int reads = 0;
    const auto result =
        run_traced(program, {"--best", "in.wav", "out"}, dir.path(), {.one_processor = true}, [&](const system_call& call) {
            if (call.number != SYS_pread64 || descriptor_file(call.pid, call.args[0]) != dir / "in.wav" ||
                ++reads != 2)
                return;
            const int fd = open((dir / "in.wav").c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            const bytes other = noise(samples.size());
            ASSERT_EQ(pwrite(fd, other.data(), other.size(), 44), static_cast<ssize_t>(other.size()));
            close(fd);
        });
    if (!result) GTEST_SKIP() << "no tracing of programs here";
    ASSERT_GE(reads, 2) << "the samples were not read twice";
    EXPECT_EQ(result->status, failed);
    EXPECT_EQ(result->out, "can't read in.wav\n");
    EXPECT_EQ(read_file(dir / "out.dat"), bytes(300, 0x55));
    EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string> {"in.wav", "out.dat"}));
}

// The progress line on a terminal is cleared however the run ends: here by
// SIGINT while the line stands. Run on a terminal of its own, a pty.
TEST(best_program, interrupt_clears_the_progress_line)
{
    if (programs_run_under_emulator()) GTEST_SKIP() << "the program runs under an emulator";
    scratch_dir dir;
    // Loud and long: the coder takes well over the second before a line shows.
    bytes samples(2'400'000);
    double phase = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        phase += 2 * 3.14159265358979 * (200.0 + 2800.0 * double(i % 480'000) / 480'000.0) / 8000.0;
        samples[i] = static_cast<std::uint8_t>(128 + 126 * std::sin(phase));
    }
    write_file(dir / "in.wav", wave_of(samples));
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        // Standard output to nowhere, standard error on the terminal.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execl(program.c_str(), program.c_str(), "--best", "in.wav", "out", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string seen;
    auto read_some = [&](int milliseconds) {
        pollfd ready {terminal, POLLIN, 0};
        if (poll(&ready, 1, milliseconds) <= 0) return false;
        char piece[256];
        const ssize_t got = read(terminal, piece, sizeof piece);
        if (got <= 0) return false;
        seen.append(piece, static_cast<std::size_t>(got));
        return true;
    };
    // The line within a minute, however slow the machine.
    for (int waited = 0; seen.find("% done") == std::string::npos && waited < 600; ++waited) read_some(100);
    const bool shown = seen.find("% done") != std::string::npos;
    kill(child, SIGINT);
    while (read_some(5'000)) {}
    int status = 0;
    waitpid(child, &status, 0);
    close(terminal);
    ASSERT_TRUE(shown) << "no progress line came: " << seen;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    // The last thing written blanks the line and returns to its start.
    ASSERT_GE(seen.size(), 32u);
    EXPECT_EQ(seen.substr(seen.size() - 32), "\r" + std::string(30, ' ') + "\r") << seen;
    EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string> {"in.wav"}));
}
#endif

} // namespace

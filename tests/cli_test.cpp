// SPDX-License-Identifier: MIT
// Runs the real adpcm8 in a scratch folder and checks what it prints, its
// exit status and the bytes of <tag>.dat.
#include "adpcm8/adpcm8.h"
#include "buffers.h"
#include "codec/adpcm.h"
#include "preview.h"
#include "signals.h"
#include "support.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string program = ADPCM8_PROGRAM;
const std::string decode_program = ADPCM8_DECODE_PROGRAM;
const std::string embed_program = ADPCM8_EMBED_PROGRAM;
constexpr std::int64_t cap = 104'857'600;
constexpr int failed = 255; // exit(-1) as the shell sees it

// A source of size bytes: the canonical header of an 8-bit mono WAVE file,
// which must never be coded, then a pattern of samples that covers every
// byte value, 0x0A included. Under 44 bytes, a cut-off header.
bytes make_source(std::size_t size)
{
    bytes source(std::max<std::size_t>(size, 44));
    wave_header(source.data(), 8000, static_cast<std::uint32_t>(std::max<std::size_t>(size, 44) - 44));
    for (std::size_t i = 44; i < size; ++i) source[i] = static_cast<std::uint8_t>(i * 7 + (i >> 3));
    source.resize(size);
    return source;
}

// The warning for a source too short to hold the header.
std::string short_source_warning(std::size_t size)
{
    return "adpcm8: warning: in.wav is " + std::to_string(size) +
           " bytes, shorter than a 44-byte header: it has no samples, and its output is " +
           (size < 2 ? "empty\n" : "zeros only\n");
}

// What the output must be for a source: the dat of the samples past the
// header, half the capped source length; a cut-off header gives zeros only.
bytes expected_output(const bytes& source)
{
    const std::size_t length = std::min(source.size(), static_cast<std::size_t>(cap));
    if (length < 44) return bytes(length / 2, 0);
    bytes output(adpcm8::dat_size(length - 44));
    adpcm8::encode(std::span(source.data() + 44, length - 44), output.data());
    return output;
}

std::string usage()
{
    return program + ":adpcm converter for 16bit mono pcm\n\t" + program +
           " <source file name> <tag name>\n\t output file name : <tag name>.snd\n";
}

class cli : public testing::Test {
protected:
    scratch_dir dir;

    // Standard error must hold the warning given, and nothing else.
    run_result run(const std::vector<std::string>& args, const run_options& options = {},
                   const std::string& warning = "")
    {
        run_result result = run_program(program, args, dir.path(), options);
        EXPECT_EQ(result.err, warning);
        return result;
    }
};

struct count_case {
    const char* name;
    std::vector<std::string> args;
    bool converts;
    std::string warning; // on standard error
};

// Shown by name in the test's output, not as a dump of its bytes.
void PrintTo(const count_case& c, std::ostream* os) { *os << c.name; }

class argument_count : public cli, public testing::WithParamInterface<count_case> {};

TEST_P(argument_count, converts_or_prints_usage)
{
    write_file(dir / "in.wav", make_source(100));
    const run_result result = run(GetParam().args, {}, GetParam().warning);
    if (GetParam().converts) {
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(read_file(dir / "out.dat"), expected_output(make_source(100)));
    } else {
        EXPECT_EQ(result.status, failed);
        EXPECT_EQ(result.out, usage());
        EXPECT_FALSE(fs::exists(dir / "out.dat"));
    }
}

// A third argument is ignored; one that looks like an option is named on
// standard error, as it was most likely meant as one.
std::string ignored_warning(const std::string& word)
{
    return "adpcm8: warning: the third argument " + word + " is ignored; options go before the source\n";
}

INSTANTIATE_TEST_SUITE_P(
    counts, argument_count,
    testing::Values(count_case{"args_0", {}, false}, count_case{"args_1", {"in.wav"}, false},
                    count_case{"args_2", {"in.wav", "out"}, true},
                    count_case{"args_3", {"in.wav", "out", "ignored"}, true},
                    count_case{"option_as_third", {"in.wav", "out", "--best"}, true, ignored_warning("--best")},
                    count_case{"dash_as_third", {"in.wav", "out", "-x"}, true, ignored_warning("-x")},
                    count_case{"option_as_fourth", {"in.wav", "out", "x", "--best"}, false},
                    count_case{"args_4", {"in.wav", "out", "x", "y"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct size_case {
    std::size_t source_size;
    std::size_t output_size;
};

void PrintTo(const size_case& c, std::ostream* os) { *os << "bytes_" << c.source_size; }

class source_size : public cli, public testing::WithParamInterface<size_case> {};

TEST_P(source_size, gives_half_the_length_with_zero_fill)
{
    const std::size_t size = GetParam().source_size;
    const bytes source = make_source(size);
    write_file(dir / "in.wav", source);
    const run_result result = run({"in.wav", "out"}, {}, size < 44 ? short_source_warning(size) : "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    const auto output = read_file(dir / "out.dat");
    ASSERT_TRUE(output);
    EXPECT_EQ(output->size(), GetParam().output_size);
    EXPECT_EQ(*output, expected_output(source));
}

// 0 to 10 bytes are all header: no output for 0 or 1, zeros only after that. 144 and 145 give 50 code bytes
// and 22 zeros; the 101st sample's code is never written.
INSTANTIATE_TEST_SUITE_P(sizes, source_size,
                         testing::Values(size_case{0, 0}, size_case{1, 0}, size_case{2, 1}, size_case{10, 5}, size_case{44, 22},
                                         size_case{144, 72}, size_case{145, 72}, size_case{4001, 2000}),
                         [](const auto& info) { return "bytes_" + std::to_string(info.param.source_size); });

TEST_F(cli, zero_fill_is_22_bytes_after_the_codes)
{
    const bytes source = make_source(144);
    write_file(dir / "in.wav", source);
    ASSERT_EQ(run({"in.wav", "out"}).status, 0);
    const bytes output = *read_file(dir / "out.dat");
    bytes dat(adpcm8::dat_size(100));
    adpcm8::encode(std::span(source.data() + 44, 100), dat.data());
    EXPECT_EQ(bytes(output.begin(), output.begin() + 50), bytes(dat.begin(), dat.begin() + 50));
    EXPECT_EQ(bytes(output.begin() + 50, output.end()), bytes(22, 0));
}

struct failure_case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
};

void PrintTo(const failure_case& c, std::ostream* os) { *os << c.name; }

class open_failure : public cli, public testing::WithParamInterface<failure_case> {};

TEST_P(open_failure, names_the_file_and_writes_nothing)
{
    write_file(dir / "in.wav", make_source(200));
    fs::create_directory(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);

    const run_result result = run(GetParam().args);
    EXPECT_EQ(result.status, failed);
    EXPECT_EQ(result.out, GetParam().message);
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().extension(), ".dat") << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    failures, open_failure,
    testing::Values(failure_case{"missing_source", {"missing.wav", "out"}, "can't open missing.wav\n"},
                    failure_case{"unopenable_output", {"in.wav", "nowhere/out"}, "can't open nowhere/out\n"},
                    failure_case{"directory_source", {"folder", "out"}, "can't open folder\n"},
                    failure_case{"fifo_source", {"pipe", "out"}, "can't open pipe\n"},
                    failure_case{"tag_too_long_for_the_system", {"in.wav", std::string(252, 't')},
                                 "can't open " + std::string(252, 't') + "\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Whether pid sleeps opening a FIFO, as /proc shows it; waits up to 30 s.
bool opening_a_fifo(int pid)
{
    const fs::path wchan = "/proc/" + std::to_string(pid) + "/wchan";
    for (int wait = 0; wait < 3000; ++wait) {
        const auto where = read_file(wchan);
        if (!where) return false;
        const std::string name(where->begin(), where->end());
        if (name == "wait_for_partner" || name == "fifo_open") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// An output that is a FIFO with no reader yet is waited for, as opening it
// would; an interrupt then ends the program, and leaves nothing behind.
struct fifo_case {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    std::string fifo;
    int signal_number;
};

void PrintTo(const fifo_case& c, std::ostream* os) { *os << c.name; }

class fifo_output : public cli, public testing::WithParamInterface<fifo_case> {};

TEST_P(fifo_output, waits_for_a_reader_until_an_interrupt)
{
    write_file(dir / "in.wav", make_source(3'000'000));
    write_file(dir / "in.dat", make_source(5000));
    write_file(dir / "s.c", bytes(10, 1));
    ASSERT_EQ(mkfifo((dir / GetParam().fifo).c_str(), 0600), 0);
    const std::vector<std::string> before = folder_names(dir.path());
    const int pid = start_program(GetParam().program, GetParam().args, dir.path());
    // Where /proc can't tell, the signal comes a little later all the same.
    if (!opening_a_fifo(pid)) std::this_thread::sleep_for(std::chrono::seconds(1));
    kill(pid, GetParam().signal_number);
    const std::optional<program_end> end = end_within(pid, std::chrono::seconds(30));
    ASSERT_TRUE(end) << "still waiting for the FIFO 30 s after the signal";
    EXPECT_EQ(end->signal, GetParam().signal_number);
    EXPECT_EQ(folder_names(dir.path()), before);
    EXPECT_EQ(read_file(dir / "s.c"), bytes(10, 1));
    EXPECT_TRUE(fs::is_fifo(dir / GetParam().fifo));
}

INSTANTIATE_TEST_SUITE_P(
    programs, fifo_output,
    testing::Values(fifo_case{"default_sigterm", program, {"in.wav", "out"}, "out.dat", SIGTERM},
                    fifo_case{"default_sigint", program, {"in.wav", "out"}, "out.dat", SIGINT},
                    fifo_case{"best_sigterm", program, {"--best", "in.wav", "out"}, "out.dat", SIGTERM},
                    fifo_case{"embed_header_sighup", embed_program, {"s.h", "s.c", "in.wav"}, "s.h", SIGHUP},
                    fifo_case{"decode_sigterm", decode_program, {"in.dat", "out.wav"}, "out.wav", SIGTERM}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(cli, tag_of_251_characters_works)
{
    const std::string tag(251, 't');
    write_file(dir / "in.wav", make_source(300));
    const run_result result = run({"in.wav", tag});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(dir / (tag + ".dat")), expected_output(make_source(300)));
}

TEST_F(cli, tag_ending_in_dat_still_gets_dat_with_a_warning)
{
    write_file(dir / "in.wav", make_source(300));
    const run_result result =
        run({"in.wav", "out.dat"}, {}, "adpcm8: warning: the tag out.dat already ends in .dat; writing out.dat.dat\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(read_file(dir / "out.dat.dat"), expected_output(make_source(300)));
    EXPECT_FALSE(fs::exists(dir / "out.dat"));
    // Only the suffix counts.
    EXPECT_EQ(run({"in.wav", "dat"}).status, 0);
    EXPECT_TRUE(fs::exists(dir / "dat.dat"));
}

// --help, -h and --version as the only argument, in all three programs, and
// the same words beside other arguments, which keep the meaning they had.
struct lone_option_case {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    std::string out;
    int status;
};

void PrintTo(const lone_option_case& c, std::ostream* os) { *os << c.name; }

std::string decode_usage()
{
    return decode_program + ":adpcm decoder for previews, writes 8bit mono pcm wave\n\t" + decode_program +
           " <input file name> <output file name> [sample rate]\n\t sample rate : 1 to 384000, default 8000\n";
}

std::string embed_usage()
{
    return embed_program + ":adpcm converter to C arrays for firmware\n\t" + embed_program +
           " [--best] [--rate HZ [--lowpass HZ|off] [--peak DB|auto|off] [--prepared DIR]] [--array-limit BYTES]"
           " [--board FQBN|--flash BYTES] [--prefix <prefix>] <header.h> <source.c> <a.wav> [<b.wav> ...]\n"
           "\t source.c - : one header of static const arrays\n"
           "\t --board: arduino:avr:uno arduino:avr:nano:cpu=atmega328 arduino:avr:pro:cpu=16MHzatmega328"
           " arduino:avr:diecimila:cpu=atmega168 arduino:avr:mega:cpu=atmega2560 arduino:avr:mega:cpu=atmega1280"
           " arduino:avr:leonardo arduino:avr:gemma\n";
}

std::string manual(const std::string& page) { return "\t manual page : man " + page + "\n"; }

class lone_option : public cli, public testing::WithParamInterface<lone_option_case> {};

TEST_P(lone_option, is_answered_alone)
{
    const run_result result = run_program(GetParam().program, GetParam().args, dir.path());
    EXPECT_EQ(result.status, GetParam().status);
    EXPECT_EQ(result.out, GetParam().out);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(folder_names(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    options, lone_option,
    testing::Values(
        lone_option_case{"version", program, {"--version"}, "adpcm8 " ADPCM8_VERSION "\n", 0},
        lone_option_case{"help_as_a_source", program, {"--help", "out"}, "can't open --help\n", failed},
        lone_option_case{"version_among_four", program, {"--version", "a", "b", "c"}, usage(), failed},
        lone_option_case{"decode_help", decode_program, {"--help"}, decode_usage() + manual("adpcm8-decode"), 0},
        lone_option_case{"decode_h", decode_program, {"-h"}, decode_usage() + manual("adpcm8-decode"), 0},
        lone_option_case{"decode_version", decode_program, {"--version"}, "adpcm8-decode " ADPCM8_VERSION "\n", 0},
        lone_option_case{"decode_help_as_an_input", decode_program, {"--help", "out.wav"}, "can't open --help\n",
                         failed},
        lone_option_case{"embed_help", embed_program, {"--help"}, embed_usage() + manual("adpcm8-embed"), 0},
        lone_option_case{"embed_h", embed_program, {"-h"}, embed_usage() + manual("adpcm8-embed"), 0},
        lone_option_case{"embed_version", embed_program, {"--version"}, "adpcm8-embed " ADPCM8_VERSION "\n", 0},
        lone_option_case{"embed_help_among_others", embed_program, {"--help", "s.h", "s.c", "a.wav"}, embed_usage(),
                         failed}),
    [](const auto& info) { return std::string(info.param.name); });

// adpcm8's help: the usage, every option, the output, the manual page.
TEST_F(cli, help_names_every_option_and_the_output)
{
    for (const char* option : {"--help", "-h"}) {
        const run_result result = run({option});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out.rfind(usage(), 0), 0u) << result.out;
        for (const char* word : {"--best", "--rate HZ", "--lowpass HZ|off", "--peak DB|auto|off", "--prepared FILE", "\t -- :", "<tag>.dat"})
            EXPECT_NE(result.out.find(word), std::string::npos) << word;
        const std::string page = manual("adpcm8");
        EXPECT_EQ(result.out.substr(result.out.size() - page.size()), page);
    }
}

TEST_F(cli, help_that_cannot_be_printed_fails)
{
    for (const char* option : {"--help", "--version"})
        EXPECT_EQ(run({option}, {.closed_stdout = true}).status, failed) << option;
}

TEST_F(cli, read_error_is_reported_as_such)
{
    // A sysfs attribute with a length whose every read fails.
    const char* failing = "/sys/class/net/lo/speed";
    const int fd = open(failing, O_RDONLY);
    char byte;
    const bool fails = fd >= 0 && read(fd, &byte, 1) < 0;
    if (fd >= 0) close(fd);
    if (!fails) GTEST_SKIP() << "no file here whose reads fail";

    const run_result result = run({failing, "out"});
    EXPECT_EQ(result.status, failed);
    EXPECT_EQ(result.out, std::string("can't read ") + failing + "\n");
    EXPECT_FALSE(fs::exists(dir / "out.dat"));
}

TEST_F(cli, unwritable_device_is_a_write_error_and_is_left_alone)
{
    // The tiny output sits in the stream's buffer until the close.
    write_file(dir / "in.wav", make_source(60));
    fs::create_symlink("/dev/full", dir / "out.dat");
    const run_result result = run({"in.wav", "out"});
    EXPECT_EQ(result.status, failed);
    EXPECT_EQ(result.out, "can't write out\n");
    EXPECT_TRUE(fs::is_symlink(dir / "out.dat"));
    EXPECT_EQ(fs::read_symlink(dir / "out.dat"), "/dev/full");
}

TEST_F(cli, size_limit_is_a_write_error_and_keeps_the_old_output)
{
    // SIGXFSZ is at its default: the program must not die of it. The
    // larger source fails on its second block, while the third is coded.
    const struct {
        std::size_t source_size;
        std::uint64_t limit;
    } sizeCases[] = {{100'000, 10'000}, {3'000'000, 600'000}};
    for (const auto& size_case : sizeCases) {
        SCOPED_TRACE(size_case.source_size);
        write_file(dir / "in.wav", make_source(size_case.source_size));
        write_file(dir / "kept.dat", bytes(300, 0x55));
        const run_result result = run({"in.wav", "kept"}, {.file_size_limit = size_case.limit});
        EXPECT_EQ(result.status, failed);
        EXPECT_EQ(result.out, "can't write kept\n");
        EXPECT_EQ(read_file(dir / "kept.dat"), bytes(300, 0x55));

        const run_result fresh = run({"in.wav", "new"}, {.file_size_limit = size_case.limit});
        EXPECT_EQ(fresh.out, "can't write new\n");
        EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"in.wav", "kept.dat"}));
    }
}

TEST_F(cli, failure_with_standard_output_closed_still_fails)
{
    const run_result result = run({"missing.wav", "out"}, {.closed_stdout = true});
    EXPECT_EQ(result.status, failed);
}

// A sparse source of size bytes whose samples are zero but for a pattern at
// the start of the samples and just before the cap.
bytes sparse_source_and_expected(const fs::path& path, std::int64_t size)
{
    bytes pattern = make_source(5000);
    // The data chunk's size as a writer would give it, all ones past 4 GiB.
    const auto data_size = static_cast<std::uint32_t>(std::min<std::int64_t>(size - 44, 0xFFFF'FFFF));
    for (int i = 0; i < 4; ++i) pattern[40 + i] = static_cast<std::uint8_t>(data_size >> (8 * i));
    const std::int64_t tail = std::min(size, cap + 44) - 5000;
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(ftruncate(fd, size), 0);
    EXPECT_EQ(pwrite(fd, pattern.data(), pattern.size(), 0), 5000);
    EXPECT_EQ(pwrite(fd, pattern.data(), pattern.size(), tail), 5000);
    close(fd);

    bytes samples(static_cast<std::size_t>(cap), 0);
    std::copy(pattern.begin() + 44, pattern.end(), samples.begin());
    std::copy(pattern.begin(), pattern.end(), samples.begin() + (tail - 44));
    const auto sample_count = static_cast<std::size_t>(std::min<std::int64_t>(cap, size - 44));
    bytes output(adpcm8::dat_size(sample_count));
    adpcm8::encode(std::span(samples.data(), sample_count), output.data());
    // The output stops at half the cap, within the zero fill or at its start.
    output.resize(static_cast<std::size_t>(cap / 2));
    return output;
}

struct large_case {
    const char* name;
    std::int64_t source_size;
    std::size_t zero_fill;
};

void PrintTo(const large_case& c, std::ostream* os) { *os << c.name; }

class large_source : public cli, public testing::WithParamInterface<large_case> {};

TEST_P(large_source, is_capped_with_a_64_bit_length)
{
    const bytes expected = sparse_source_and_expected(dir / "big.wav", GetParam().source_size);
    const run_result result = run({"big.wav", "out"});
    EXPECT_EQ(result.status, 0);
    const auto output = read_file(dir / "out.dat");
    ASSERT_TRUE(output);
    ASSERT_EQ(output->size(), static_cast<std::size_t>(cap / 2));
    EXPECT_TRUE(*output == expected);
    // The last coded byte is followed by exactly zero_fill zeros.
    const std::size_t fill = GetParam().zero_fill;
    EXPECT_NE((*output)[output->size() - fill - 1], 0);
    EXPECT_EQ(bytes(output->end() - static_cast<std::ptrdiff_t>(fill), output->end()), bytes(fill, 0));
}

INSTANTIATE_TEST_SUITE_P(sizes, large_source,
                         testing::Values(large_case{"cap_plus_10", cap + 10, 17},
                                         large_case{"over_4_gib", (std::int64_t{1} << 32) + 100, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// What stands at <tag>.dat before the run, and what must stand there after.
struct replacement_case {
    const char* name;
    void (*prepare)(const fs::path& dir);
    // Where the new codes must be found, and which links must remain links.
    std::vector<std::string> written;
    std::vector<std::string> links;
};

void PrintTo(const replacement_case& c, std::ostream* os) { *os << c.name; }

class output_replacement : public cli, public testing::WithParamInterface<replacement_case> {};

TEST_P(output_replacement, writes_the_codes_where_opening_the_name_would)
{
    write_file(dir / "in.wav", make_source(5000));
    GetParam().prepare(dir.path());
    const run_result result = run({"in.wav", "out"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    for (const std::string& name : GetParam().written) EXPECT_EQ(read_file(dir / name), expected_output(make_source(5000))) << name;
    for (const std::string& name : GetParam().links) EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
    // No temporary is left beside the output.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".adpcm8"), std::string::npos) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    shapes, output_replacement,
    testing::Values(
        replacement_case{"new_file", [](const fs::path&) {}, {"out.dat"}, {}},
        replacement_case{"old_file", [](const fs::path& d) { write_file(d / "out.dat", bytes(9000, 1)); }, {"out.dat"}, {}},
        replacement_case{"symlink_to_a_file_elsewhere",
                         [](const fs::path& d) {
                             fs::create_directory(d / "sounds");
                             write_file(d / "sounds" / "real.dat", bytes(10, 1));
                             fs::create_symlink("sounds/real.dat", d / "out.dat");
                         },
                         {"out.dat", "sounds/real.dat"}, {"out.dat"}},
        replacement_case{"dangling_symlink",
                         [](const fs::path& d) { fs::create_symlink("made.dat", d / "out.dat"); },
                         {"made.dat"}, {"out.dat"}},
        replacement_case{"chain_of_symlinks",
                         [](const fs::path& d) {
                             write_file(d / "real.dat", bytes(10, 1));
                             fs::create_symlink("real.dat", d / "middle.dat");
                             fs::create_symlink("middle.dat", d / "out.dat");
                         },
                         {"real.dat"}, {"out.dat", "middle.dat"}},
        replacement_case{"hard_link_shared_with_another_name",
                         [](const fs::path& d) {
                             write_file(d / "out.dat", bytes(10, 1));
                             fs::create_hard_link(d / "out.dat", d / "other.dat");
                         },
                         {"out.dat", "other.dat"}, {}},
        replacement_case{"symlink_to_dev_null", [](const fs::path& d) { fs::create_symlink("/dev/null", d / "out.dat"); },
                         {}, {"out.dat"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(cli, replacement_keeps_the_permission_bits)
{
    write_file(dir / "in.wav", make_source(500));
    write_file(dir / "old.dat", bytes(10, 1));
    fs::permissions(dir / "old.dat", fs::perms(0640));
    ASSERT_EQ(run({"in.wav", "old"}).status, 0);
    EXPECT_EQ(fs::status(dir / "old.dat").permissions(), fs::perms(0640));

    // A new file gets the usual mode under the umask.
    const mode_t mask = umask(0);
    umask(mask);
    ASSERT_EQ(run({"in.wav", "new"}).status, 0);
    EXPECT_EQ(fs::status(dir / "new.dat").permissions(), fs::perms(0666 & ~mask));
}

struct same_file_case {
    const char* name;
    void (*prepare)(const fs::path& dir);
    std::string source;
};

void PrintTo(const same_file_case& c, std::ostream* os) { *os << c.name; }

class output_is_the_source : public cli, public testing::WithParamInterface<same_file_case> {};

TEST_P(output_is_the_source, by_another_name_is_refused_untouched)
{
    write_file(dir / "in.wav", make_source(3000));
    GetParam().prepare(dir.path());
    const run_result result = run({GetParam().source, "out"});
    EXPECT_EQ(result.status, failed);
    EXPECT_EQ(result.out, "out.dat is the source file\n");
    EXPECT_EQ(read_file(dir / "in.wav"), make_source(3000));
}

INSTANTIATE_TEST_SUITE_P(
    links, output_is_the_source,
    testing::Values(
        same_file_case{"output_symlink", [](const fs::path& d) { fs::create_symlink("in.wav", d / "out.dat"); }, "in.wav"},
        same_file_case{"output_hard_link", [](const fs::path& d) { fs::create_hard_link(d / "in.wav", d / "out.dat"); },
                       "in.wav"},
        same_file_case{"source_symlink",
                       [](const fs::path& d) {
                           fs::rename(d / "in.wav", d / "out.dat");
                           fs::create_symlink("out.dat", d / "link.wav");
                           fs::copy_file(d / "out.dat", d / "in.wav");
                       },
                       "link.wav"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(cli, source_coded_over_itself_by_its_own_name)
{
    // The plain case works as it always did: read in full, then replaced.
    const bytes source = make_source(3'000'000);
    write_file(dir / "self.dat", source);
    ASSERT_EQ(run({"self.dat", "self"}).status, 0);
    EXPECT_TRUE(read_file(dir / "self.dat") == expected_output(source));
}

// Sample counts just below, on and above the block size and the sizes where
// the coder changes method, against the serial coder over the whole;
// with blocks coded on a second thread, and in turn on one processor.
TEST_F(cli, block_boundaries_code_as_one_pass)
{
    const std::int64_t sampleCounts[] = {32'767, 32'768, 32'769, 131'071, 131'072, 131'073,
                                         block_samples - 1, block_samples, block_samples + 1,
                                         2 * block_samples + 3, (slot_count + 1) * block_samples + 1};
    const bytes whole = make_source(static_cast<std::size_t>(44 + (slot_count + 1) * block_samples + 1));
    for (const std::int64_t sample_count : sampleCounts) {
        SCOPED_TRACE(sample_count);
        const bytes source(whole.begin(), whole.begin() + 44 + sample_count);
        write_file(dir / "in.wav", source);
        bytes expected(source.size() / 2, 0);
        adpcm_state state = start_state;
        encode_serial(expected.data(), source.data() + 44, sample_count, state);
        for (const bool one_processor : {false, true}) {
            ASSERT_EQ(run({"in.wav", "out"}, {.one_processor = one_processor}).status, 0);
            EXPECT_TRUE(read_file(dir / "out.dat") == expected) << "one processor: " << one_processor;
        }
    }
}

// The sanitizers reserve far more address space than this.
#if !defined(ADPCM8_SANITIZER_ADDRESS_SPACE)
TEST_F(cli, runs_in_a_small_address_space)
{
    const bytes source = make_source(6'000'000);
    write_file(dir / "in.wav", source);
    const run_result result = run({"in.wav", "out"}, {.address_space_limit = 50'000 * 1024});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(read_file(dir / "out.dat") == expected_output(source));
}
#endif

// Each program under address-space limits below what its run needs: from
// the least that it needs, found by halving, down to where the C library
// itself can't start. Every run short of memory says so on one line and
// fails, leaving the old outputs as they were and nothing else behind; a few
// more threads' stacks fitting may let a run below the least one through.
struct memory_case {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    std::size_t source_size;
};

void PrintTo(const memory_case& c, std::ostream* os) { *os << c.name; }

class short_of_memory : public cli, public testing::WithParamInterface<memory_case> {};

TEST_P(short_of_memory, says_so_and_keeps_the_old_output)
{
#if defined(ADPCM8_SANITIZER_ADDRESS_SPACE)
    GTEST_SKIP() << "the sanitizers reserve far more address space than any limit here";
#endif
    if (programs_run_under_emulator()) GTEST_SKIP() << "a limit on the emulator is not one on the program";
    write_file(dir / "in.wav", make_source(GetParam().source_size));
    write_file(dir / "in.dat", make_source(5000));
    const std::vector<std::string> outputs = {"out.dat", "out.wav", "s.c", "s.h"};
    const auto put_old_outputs = [&] {
        for (const std::string& name : outputs) write_file(dir / name, bytes(10, 1));
    };
    put_old_outputs();
    const std::vector<std::string> before = folder_names(dir.path());
    const auto run_under = [&](std::uint64_t limit) {
        return run_program(GetParam().program, GetParam().args, dir.path(), {.address_space_limit = limit});
    };

    constexpr std::uint64_t step = 64 * 1024;
    std::uint64_t short_of = 1 << 20, enough = std::uint64_t {1} << 31;
    ASSERT_EQ(run_under(enough).status, 0) << "the run fails with memory to spare";
    while (enough - short_of > step) {
        const std::uint64_t limit = (short_of + enough) / 2 / step * step;
        if (run_under(limit).status == 0) enough = limit;
        else short_of = limit;
        put_old_outputs();
    }

    int said_so = 0;
    for (std::uint64_t limit = enough - step; limit > step && said_so < 32; limit -= step) {
        SCOPED_TRACE(std::to_string(limit / 1024) + " KiB");
        const run_result result = run_under(limit);
        // The C library's start: a static one faults, the dynamic loader
        // cannot map the library or, just above that, the first thread's
        // TLS.
        if (result.signal == SIGSEGV && result.out.empty() && result.err.empty()) break;
        if (result.status == 127 && (result.err.find("error while loading shared libraries") != std::string::npos ||
                                     result.err.find("cannot allocate TLS data structures") != std::string::npos))
            break;
        if (result.status == 0) {
            put_old_outputs();
            continue;
        }
        ASSERT_EQ(result.status, failed) << "signal " << result.signal << ", " << result.err;
        ASSERT_EQ(result.out, "out of memory\n");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(folder_names(dir.path()), before);
        for (const std::string& name : outputs) EXPECT_EQ(read_file(dir / name), bytes(10, 1)) << name;
        ++said_so;
    }
    EXPECT_GT(said_so, 0) << "no limit left the run short of memory";
}

// adpcm8-decode needs little beyond what starting takes; a sample rate with
// a long run of leading zeros is one more copy for it to make.
INSTANTIATE_TEST_SUITE_P(
    programs, short_of_memory,
    testing::Values(memory_case{"default", program, {"in.wav", "out"}, 3'000'000},
                    memory_case{"best", program, {"--best", "in.wav", "out"}, 200'000},
                    memory_case{"embed", embed_program, {"s.h", "s.c", "in.wav"}, 3'000'000},
                    memory_case{"embed_best", embed_program, {"--best", "s.h", "-", "in.wav"}, 200'000},
                    memory_case{"decode", decode_program, {"in.dat", "out.wav", std::string(120'000, '0') + "8000"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A conversion over an existing, different output is stopped at moments
// spread over its run: <tag>.dat is the old file or the whole new one, never
// anything else, and an interrupt leaves nothing else behind.
TEST_F(cli, interrupted_conversion_leaves_the_old_or_the_new_output)
{
    const bytes source = make_source(40 * 1'048'576);
    write_file(dir / "in.wav", source);
    const bytes old_output(1000, 0x55);
    const bytes new_output = expected_output(source);

    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(finish_program(start_program(program, {"in.wav", "timed"}, dir.path())), 0);
    const auto run_time = std::chrono::steady_clock::now() - started;
    fs::remove(dir / "timed.dat");

    int old_seen = 0, new_seen = 0;
    for (const int signal_number : {SIGKILL, SIGTERM, SIGINT, SIGHUP}) {
        for (int moment = 0; moment < 10; ++moment) {
            SCOPED_TRACE(std::to_string(signal_number) + " at " + std::to_string(moment));
            write_file(dir / "out.dat", old_output);
            const int pid = start_program(program, {"in.wav", "out"}, dir.path());
            std::this_thread::sleep_for(run_time * moment / 8);
            kill(pid, signal_number);
            finish_program(pid);
            const auto output = read_file(dir / "out.dat");
            ASSERT_TRUE(output);
            const bool is_old = *output == old_output, is_new = *output == new_output;
            EXPECT_TRUE(is_old || is_new) << output->size() << " bytes";
            old_seen += is_old;
            new_seen += is_new;
            if (signal_number != SIGKILL) {
                EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"in.wav", "out.dat"}));
            }
        }
        // A kill, which nothing can hold off, between naming the new file
        // and renaming it over the old one leaves it under its hidden name;
        // the next whole run to the tag removes it.
        if (signal_number == SIGKILL) {
            EXPECT_EQ(run({"in.wav", "out"}).status, 0);
            EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"in.wav", "out.dat"}));
        }
    }
    std::printf("old output kept %d times, new output in place %d times\n", old_seen, new_seen);
}

// The source cut short at moments spread over its conversion: the
// conversion finished first, or saw the short file from the start, or
// fails as a read does, keeping the old output; the cut never kills it.
TEST_F(cli, source_cut_short_during_conversion_fails_as_a_read_would)
{
    const bytes source = make_source(40 * 1'048'576);
    constexpr std::size_t cut_length = 3'000'000;
    const bytes old_output(1000, 0x55);
    const bytes whole_output = expected_output(source);
    const bytes cut_output = expected_output(bytes(source.begin(), source.begin() + cut_length));
    write_file(dir / "in.wav", source);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(finish_program(start_program(program, {"in.wav", "timed"}, dir.path())), 0);
    const auto run_time = std::chrono::steady_clock::now() - started;

    int cut_seen = 0;
    for (int moment = 0; moment < 10; ++moment) {
        SCOPED_TRACE("cut at " + std::to_string(moment));
        write_file(dir / "in.wav", source);
        write_file(dir / "out.dat", old_output);
        std::thread cutter([&] {
            std::this_thread::sleep_for(run_time * moment / 8);
            ASSERT_EQ(truncate((dir / "in.wav").c_str(), cut_length), 0);
        });
        const run_result result = run({"in.wav", "out"});
        cutter.join();
        if (result.status == 0) {
            const auto output = read_file(dir / "out.dat");
            ASSERT_TRUE(output);
            EXPECT_TRUE(*output == whole_output || *output == cut_output);
        } else {
            EXPECT_EQ(result.status, failed);
            EXPECT_EQ(result.out, "can't read in.wav\n");
            EXPECT_EQ(read_file(dir / "out.dat"), old_output);
            ++cut_seen;
        }
    }
    std::printf("cut short during the conversion %d times of 10\n", cut_seen);
}

TEST_F(cli, concurrent_runs_to_one_tag_each_leave_a_whole_file)
{
    const bytes first = make_source(8'000'000), second = noise(8'000'000, 3);
    write_file(dir / "a.wav", first);
    write_file(dir / "b.wav", second);
    for (int round = 0; round < 5; ++round) {
        const int a = start_program(program, {"a.wav", "out"}, dir.path());
        const int b = start_program(program, {"b.wav", "out"}, dir.path());
        EXPECT_EQ(finish_program(a), 0);
        EXPECT_EQ(finish_program(b), 0);
        const auto output = read_file(dir / "out.dat");
        ASSERT_TRUE(output);
        EXPECT_TRUE(*output == expected_output(first) || *output == expected_output(second));
    }
    EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"a.wav", "b.wav", "out.dat"}));
}

TEST_F(cli, full_file_system_keeps_the_old_output)
{
    const fs::path small = dir / "small";
    fs::create_directory(small);
    if (geteuid() != 0 || mount("adpcm8-test", small.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "needs root to mount a small file system";
    write_file(small / "out.dat", bytes(1000, 0x55));
    write_file(dir / "in.wav", make_source(2'000'000));
    const run_result result = run({"in.wav", "small/out"});
    EXPECT_EQ(result.status, failed);
    EXPECT_EQ(result.out, "can't write small/out\n");
    EXPECT_EQ(read_file(small / "out.dat"), bytes(1000, 0x55));
    EXPECT_EQ(folder_names(small), std::vector<std::string>{"out.dat"});
    umount2(small.c_str(), MNT_DETACH);
}

// The tests below stop the program at a chosen system call, to act at a
// moment that timing alone would hit only now and then.

// Whether a traced call reads or writes the named file.
bool on_file(const system_call& call, long number, const fs::path& file)
{
    return call.number == number && descriptor_file(call.pid, call.args[0]) == file;
}

bool is_rename(const system_call& call)
{
#if defined(SYS_rename)
    if (call.number == SYS_rename) return true;
#endif
    return call.number == SYS_renameat || call.number == SYS_renameat2;
}

// A source cut short while it is read rather than mapped: a source of one
// block is always read, a larger one where the address space is too small
// to map it. The cut comes as the program reads the samples.
TEST_F(cli, source_cut_short_while_read_fails_as_a_read)
{
    const struct {
        std::size_t size, cut_to;
        int cut_at_read; // of the reads of samples
        bool small_address_space;
    } cutCases[] = {
        {1'000'000, 150'001, 1, false},
        {1'000'000, 30, 1, false},
        {3'000'000, 1'500'000, 2, true},
    };
    for (const auto& cut : cutCases) {
#if defined(ADPCM8_SANITIZER_ADDRESS_SPACE)
        if (cut.small_address_space) continue;
#endif
        SCOPED_TRACE(std::to_string(cut.size) + " cut to " + std::to_string(cut.cut_to));
        write_file(dir / "in.wav", make_source(cut.size));
        write_file(dir / "out.dat", bytes(300, 0x55));
        run_options options;
        if (cut.small_address_space) options.address_space_limit = 13'000 * 1024; // the shared C library's share included
        int reads = 0;
        const auto result = run_traced(program, {"in.wav", "out"}, dir.path(), options, [&](const system_call& call) {
            if (on_file(call, SYS_read, dir / "in.wav") && call.args[2] > 44 && ++reads == cut.cut_at_read) {
                ASSERT_EQ(truncate((dir / "in.wav").c_str(), static_cast<off_t>(cut.cut_to)), 0);
            }
        });
        if (!result) GTEST_SKIP() << "no tracing of programs here";
        ASSERT_GE(reads, cut.cut_at_read) << "the samples were not read";
        EXPECT_EQ(result->status, failed);
        EXPECT_EQ(result->out, "can't read in.wav\n");
        EXPECT_EQ(read_file(dir / "out.dat"), bytes(300, 0x55));
        EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"in.wav", "out.dat"}));
    }
}

// A tag that names no file that can be made fails before the samples are
// read, let alone coded.
TEST_F(cli, unmakeable_tag_fails_before_any_work)
{
    write_file(dir / "in.wav", make_source(500'000));
    fs::create_symlink("loop.dat", dir / "loop.dat");
    for (const std::string& tag : {std::string(252, 't'), std::string("nowhere/out"), std::string("loop")}) {
        SCOPED_TRACE(tag);
        int reads = 0;
        const auto result = run_traced(program, {"in.wav", tag}, dir.path(), {}, [&](const system_call& call) {
            reads += on_file(call, SYS_read, dir / "in.wav") && call.args[2] > 44;
        });
        if (!result) GTEST_SKIP() << "no tracing of programs here";
        EXPECT_EQ(result->status, failed);
        EXPECT_EQ(result->out, "can't open " + tag + "\n");
        EXPECT_EQ(reads, 0);
    }
}

// Mounts a small tmpfs on dir/name for one test, where the test may.
class small_file_system {
public:
    small_file_system(const fs::path& path, const char* options) : path_(path)
    {
        fs::create_directory(path);
        mounted_ = geteuid() == 0 && mount("adpcm8-test", path.c_str(), "tmpfs", 0, options) == 0;
    }
    ~small_file_system()
    {
        if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    fs::path path_;
    bool mounted_ = false;
};

// With no inode free, no new file can be made: the old output must stay,
// rather than be written over in place and lost when that fails too.
TEST_F(cli, no_free_inode_keeps_the_old_output)
{
    const small_file_system small(dir / "small", "size=3m,nr_inodes=4");
    if (!small.mounted()) GTEST_SKIP() << "needs root to mount a small file system";
    write_file(dir / "in.wav", make_source(1000));
    ASSERT_EQ(run({"in.wav", "small/out"}).status, 0);
    const bytes old_output = *read_file(dir / "small/out.dat");
    for (int i = 0;; ++i) {
        const int fd = open((dir / "small" / std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) break;
        close(fd);
    }
    write_file(dir / "in.wav", make_source(2'000'000));
    const run_result result = run({"in.wav", "small/out"});
    EXPECT_EQ(result.status, failed);
    EXPECT_EQ(result.out, "can't open small/out\n");
    EXPECT_EQ(read_file(dir / "small/out.dat"), old_output);
}

// A tag whose path is within a few characters of PATH_MAX: the temporary's
// longer path must not stop the conversion at its end.
TEST_F(cli, tag_near_the_longest_path_works)
{
    // Folders made one below the other, the last of them shorter, and then
    // a short name: the temporary's name is longer than the tag's.
    constexpr std::size_t tag_length = PATH_MAX - 20;
    std::string tag;
    int at = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    while (tag.size() + 1 < tag_length) {
        const std::string folder(std::min<std::size_t>(200, tag_length - tag.size() - 2), 'f');
        ASSERT_EQ(mkdirat(at, folder.c_str(), 0755), 0);
        const int below = openat(at, folder.c_str(), O_RDONLY | O_DIRECTORY);
        close(at);
        at = below;
        tag += folder + "/";
    }
    close(at);
    tag += "t";
    ASSERT_EQ(tag.size(), tag_length);
    write_file(dir / "in.wav", make_source(3000));
    const run_result result = run({"in.wav", tag});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    // Read back through the same relative path, from dir.
    const int here = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    const auto written = read_file(tag + ".dat");
    ASSERT_EQ(fchdir(here), 0);
    close(here);
    EXPECT_TRUE(written == expected_output(make_source(3000)));
}

// t.dat is the source mounted over another name: it can't be replaced, and
// writing it would destroy the source.
TEST_F(cli, source_mounted_over_the_output_is_refused_untouched)
{
    const bytes source = make_source(5000);
    write_file(dir / "in.wav", source);
    write_file(dir / "out.dat", bytes(10, 1));
    if (geteuid() != 0 || mount((dir / "in.wav").c_str(), (dir / "out.dat").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "needs root to mount a file over another";
    const run_result result = run({"in.wav", "out"});
    umount2((dir / "out.dat").c_str(), MNT_DETACH);
    EXPECT_EQ(result.status, failed);
    EXPECT_EQ(result.out, "out.dat is the source file\n");
    EXPECT_EQ(read_file(dir / "in.wav"), source);
}

// A kill between naming the finished output and renaming it over the old
// one can't be caught: it leaves the output under its temporary name. The
// next conversion to the same tag removes that, as its process is gone, and
// leaves another tag's alone.
TEST_F(cli, leftover_of_a_killed_run_is_removed_by_the_next_to_its_tag)
{
    const bytes source = make_source(3'000'000);
    write_file(dir / "in.wav", source);
    for (const std::string tag : {"other", "out"}) {
        write_file(dir / (tag + ".dat"), bytes(10, 1));
        const auto killed = run_traced(program, {"in.wav", tag}, dir.path(), {}, [](const system_call& call) {
            if (is_rename(call)) kill(call.pid, SIGKILL);
        });
        if (!killed) GTEST_SKIP() << "no tracing of programs here";
        EXPECT_EQ(killed->signal, SIGKILL);
        EXPECT_EQ(read_file(dir / (tag + ".dat")), bytes(10, 1));
    }
    const std::vector<std::string> left = folder_names(dir.path());
    ASSERT_EQ(left.size(), 5u) << "a leftover of each killed run";

    const run_result result = run({"in.wav", "out"});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(read_file(dir / "out.dat") == expected_output(source));
    const std::vector<std::string> now = folder_names(dir.path());
    ASSERT_EQ(now.size(), 4u);
    EXPECT_EQ(std::count_if(now.begin(), now.end(), [](const std::string& name) { return name.ends_with(".tmp"); }),
              1);
    const run_result other = run({"in.wav", "other"});
    EXPECT_EQ(other.status, 0);
    EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"in.wav", "other.dat", "out.dat"}));
}

// The name and flags of a traced call that opens a file by name; nothing for
// any other call.
std::optional<std::pair<std::string, int>> opened_name(const system_call& call)
{
    if (call.number == SYS_openat) return std::pair {traced_string(call.pid, call.args[1]), static_cast<int>(call.args[2])};
#if defined(SYS_open)
    if (call.number == SYS_open) return std::pair {traced_string(call.pid, call.args[0]), static_cast<int>(call.args[1])};
#endif
    return std::nullopt;
}

// Waits, for up to 10 s, until a signal sent to the whole of pid, whose
// first thread is stopped, has been taken by one of its other threads, if it
// has any: so that the first thread, once it goes on, has not passed the
// moment meanwhile.
void wait_until_taken(int pid, int signal_number)
{
    const fs::path status_file = "/proc/" + std::to_string(pid) + "/status";
    const auto field = [](const std::string& status, const char* name) {
        const std::size_t at = status.find(name);
        return at == std::string::npos ? std::string() : status.substr(at + std::strlen(name));
    };
    for (int wait = 0; wait < 1000; ++wait) {
        const auto text = read_file(status_file);
        if (!text) return;
        const std::string status(text->begin(), text->end());
        const std::string threads = field(status, "\nThreads:"), pending = field(status, "\nShdPnd:");
        if (threads.empty() || pending.empty() || std::stoi(threads) < 2 ||
            (std::stoull(pending, nullptr, 16) >> (signal_number - 1) & 1) == 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// An interrupt in the moment after the new file is made, while another
// thread codes: a named temporary (where files can't be made unnamed, as on
// macOS and the BSDs) or a file with another hard link, written in place.
// The file must be known to the interrupt's clean-up from the start, or the
// other thread takes the interrupt and the process ends without it.
struct made_case {
    const char* name;
    std::vector<std::string> args;
    std::size_t source_size;
    bool in_place;
};

// More blocks than slots: the coder's thread still waits for one as the
// first are written.
constexpr std::size_t blocks_past_the_slots = static_cast<std::size_t>((slot_count + 2) * block_samples);

void PrintTo(const made_case& c, std::ostream* os) { *os << c.name; }

class interrupt_as_the_output_is_made : public cli, public testing::WithParamInterface<made_case> {};

TEST_P(interrupt_as_the_output_is_made, still_cleans_it_up)
{
    write_file(dir / "in.wav", make_source(GetParam().source_size));
    write_file(dir / "out.dat", bytes(10, 1));
    if (GetParam().in_place) fs::create_hard_link(dir / "out.dat", dir / "other.dat");
    bool made = false, signalled = false;
    const auto result = run_traced(program, GetParam().args, dir.path(), {}, [&](const system_call& call) {
        if (made && !signalled) {
            kill(call.pid, SIGTERM);
            wait_until_taken(call.pid, SIGTERM);
            signalled = true;
        }
        const auto opened = opened_name(call);
        if (!made && opened && (opened->second & O_CREAT) != 0)
            made = GetParam().in_place ? opened->first == "out.dat" : opened->first.find(".adpcm8-") != std::string::npos;
    });
    if (!result) GTEST_SKIP() << "no tracing of programs here";
    if (!made) GTEST_SKIP() << "the new file has no name until it is complete here";
    EXPECT_EQ(result->signal, SIGTERM);
    if (GetParam().in_place) {
        // Emptied and removed, its other name left empty.
        EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"in.wav", "other.dat"}));
        EXPECT_EQ(read_file(dir / "other.dat"), bytes{});
    } else {
        EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"in.wav", "out.dat"}));
        EXPECT_EQ(read_file(dir / "out.dat"), bytes(10, 1));
    }
}

INSTANTIATE_TEST_SUITE_P(
    shapes, interrupt_as_the_output_is_made,
    testing::Values(made_case{"named_temporary", {"in.wav", "out"}, blocks_past_the_slots, false},
                    made_case{"named_temporary_best", {"--best", "in.wav", "out"}, 200'000, false},
                    made_case{"in_place", {"in.wav", "out"}, blocks_past_the_slots, true},
                    made_case{"in_place_best", {"--best", "in.wav", "out"}, 200'000, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Whether user can search every folder down to path and, for a file, run it.
bool user_reaches(unsigned user, const fs::path& path, int mode)
{
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(user) != 0 || setuid(user) != 0) _exit(2);
        _exit(access(path.c_str(), mode) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Run as an ordinary user, who can't make files in a folder but may write
// one file in it: that file is written in place. A write that fails, or a
// conversion interrupted, leaves it empty, as it can't be removed.
class as_nobody : public cli {
protected:
    std::optional<unsigned> user = unprivileged_user();
    // A copy of the program in a folder of its own that anyone may enter:
    // the build tree may be where only its owner can, as in /root.
    scratch_dir programs;
    const std::string own_program = (programs / "adpcm8").string();

    void SetUp() override
    {
        if (!user) GTEST_SKIP() << "needs root to run the program as nobody";
        fs::permissions(dir.path(), fs::perms(0755));
        fs::permissions(programs.path(), fs::perms(0755));
        fs::copy_file(program, own_program);
        fs::permissions(own_program, fs::perms(0755));
        if (!user_reaches(*user, own_program, X_OK) || !user_reaches(*user, dir.path(), X_OK))
            GTEST_SKIP() << "nobody can't reach " << programs.path() << " and " << dir.path()
                         << ": a folder above them is closed to other users";
    }

    run_result run_as_nobody(const std::vector<std::string>& args, run_options options = {})
    {
        options.user = user;
        run_result result = run_program(own_program, args, dir.path(), options);
        EXPECT_EQ(result.err, "");
        return result;
    }

    // A folder the user owns, or one where only name is the user's.
    fs::path folder(const std::string& folder_name, bool owned)
    {
        const fs::path path = dir / folder_name;
        fs::create_directory(path);
        if (owned && chown(path.c_str(), *user, *user) != 0) ADD_FAILURE() << "chown";
        return path;
    }

    void give(const fs::path& path, unsigned mode)
    {
        EXPECT_EQ(chown(path.c_str(), *user, *user), 0);
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
    }
};

TEST_F(as_nobody, in_place_write_that_fails_leaves_an_empty_file)
{
    const fs::path shut = folder("shut", false);
    write_file(dir / "in.wav", make_source(3'000'000));
    write_file(shut / "out.dat", bytes(300, 0x55));
    give(shut / "out.dat", 0644);
    const run_result result = run_as_nobody({"in.wav", "shut/out"}, {.file_size_limit = 100'000});
    EXPECT_EQ(result.status, failed);
    EXPECT_EQ(result.out, "can't write shut/out\n");
    EXPECT_EQ(read_file(shut / "out.dat"), bytes{});
}

TEST_F(as_nobody, interrupted_in_place_write_leaves_an_empty_file)
{
    const fs::path shut = folder("shut", false);
    write_file(dir / "in.wav", make_source(3'000'000));
    for (const int signal_number : {SIGTERM, SIGINT, SIGALRM}) {
        SCOPED_TRACE(signal_number);
        write_file(shut / "out.dat", bytes(300, 0x55));
        give(shut / "out.dat", 0644);
        int writes = 0;
        const auto result =
            run_traced(own_program, {"in.wav", "shut/out"}, dir.path(), {.user = user}, [&](const system_call& call) {
                if (on_file(call, SYS_write, shut / "out.dat") && ++writes == 2) kill(call.pid, signal_number);
            });
        if (!result) GTEST_SKIP() << "no tracing of programs here";
        EXPECT_EQ(result->signal, signal_number);
        EXPECT_EQ(read_file(shut / "out.dat"), bytes{});
    }
}

// The kernel clears setuid and setgid on a write by an ordinary user; the
// replacement gets its mode after the writes.
TEST_F(as_nobody, replacement_keeps_setuid_and_setgid)
{
    const fs::path own = folder("own", true);
    write_file(dir / "in.wav", make_source(20'000));
    for (const unsigned mode : {04755u, 02755u, 06750u}) {
        SCOPED_TRACE(mode);
        write_file(own / "out.dat", bytes(10, 1));
        give(own / "out.dat", mode);
        const run_result result = run_as_nobody({"in.wav", "own/out"});
        EXPECT_EQ(result.status, 0) << result.out;
        EXPECT_EQ(static_cast<unsigned>(fs::status(own / "out.dat").permissions()), mode);
        EXPECT_TRUE(read_file(own / "out.dat") == expected_output(make_source(20'000)));
    }
}

// Sources whose first 44 bytes are not the canonical 8-bit mono header: one
// warning on standard error, and the output exactly as for any source.
struct header_case {
    const char* name;
    bytes (*make)();
    std::string warning; // after "adpcm8: warning: in.wav "
};

void PrintTo(const header_case& c, std::ostream* os) { *os << c.name; }

void put_u16(bytes& at, std::size_t offset, unsigned value)
{
    at[offset] = static_cast<std::uint8_t>(value);
    at[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put_u32(bytes& at, std::size_t offset, std::uint32_t value)
{
    put_u16(at, offset, value & 0xFFFF);
    put_u16(at, offset + 2, value >> 16);
}

void put_id(bytes& at, std::size_t offset, const char* id) { std::copy(id, id + 4, at.begin() + static_cast<std::ptrdiff_t>(offset)); }

// A 2,000-byte source with a canonical header, then changed by a case.
bytes canonical() { return make_source(2000); }

bytes with_format(unsigned tag, unsigned channels, unsigned bits)
{
    bytes source = canonical();
    put_u16(source, 20, tag);
    put_u16(source, 22, channels);
    put_u16(source, 34, bits);
    return source;
}

// A canonical source with the chunk head at offset at replaced.
bytes with_chunk(std::size_t at, const char* id, std::uint32_t size)
{
    bytes source = canonical();
    put_id(source, at, id);
    put_u32(source, at + 4, size);
    return source;
}

const std::string formatMeaning = "every byte after the first 44 is coded as one 8-bit mono sample";
const std::string notWaveMeaning = "its bytes after the first 44 are coded as 8-bit samples";
const std::string rateHint = " (--rate HZ reads it as a sound file)";

const header_case headerCases[] = {
    {"canonical", canonical, ""},
    {"pcm_16_bit_mono", [] { return with_format(1, 1, 16); }, "is 16-bit mono PCM; " + formatMeaning + rateHint},
    {"pcm_8_bit_stereo", [] { return with_format(1, 2, 8); }, "is 8-bit stereo PCM; " + formatMeaning + rateHint},
    {"float", [] { return with_format(3, 1, 32); }, "is 32-bit mono IEEE float; " + formatMeaning + rateHint},
    {"mu_law", [] { return with_format(7, 1, 8); }, "is 8-bit mono mu-law; " + formatMeaning + rateHint},
    {"extensible",
     [] {
         bytes source = with_format(0xFFFE, 1, 8);
         put_u32(source, 16, 40);
         put_u16(source, 36, 22);
         return source;
     },
     "has a 40-byte format chunk (WAVE_FORMAT_EXTENSIBLE), longer than the canonical 16; at least 24 bytes of "
     "header are coded as sound" + rateHint},
    {"eighteen_byte_format_chunk",
     [] {
         bytes source = with_format(1, 1, 8);
         put_u32(source, 16, 18);
         return source;
     },
     "has an 18-byte format chunk (PCM), longer than the canonical 16; at least 2 bytes of header are coded as "
     "sound" + rateHint},
    {"big_endian_wave",
     [] {
         bytes source = canonical();
         put_id(source, 0, "RIFX");
         return source;
     },
     "is a big-endian WAVE file (RIFX); " + notWaveMeaning + rateHint},
    {"big_endian_riff_of_another_type",
     [] {
         bytes source = canonical();
         put_id(source, 0, "RIFX");
         put_id(source, 8, "AVI ");
         return source;
     },
     "is a big-endian RIFF file, not a WAVE file; " + notWaveMeaning + rateHint},
    {"list_chunk_before_data", [] { return with_chunk(36, "LIST", 26); },
     "has at least 34 bytes of other chunks ('LIST') before its samples; they are coded as sound" + rateHint},
    {"fact_chunk_before_data", [] { return with_chunk(36, "fact", 4); },
     "has at least 12 bytes of other chunks ('fact') before its samples; they are coded as sound" + rateHint},
    {"chunk_before_format", [] { return with_chunk(12, "JUNK", 28); },
     "has a 'JUNK' chunk before its format chunk; at least 36 bytes of header are coded as sound" + rateHint},
    {"chunk_after_the_samples", [] { return with_chunk(36, "data", 1856); },
     "has 100 bytes of other chunks after its samples; they are coded as sound" + rateHint},
    {"not_riff", [] { return noise(2000, 5); }, "is not a WAVE file; " + notWaveMeaning},
    {"mp3_with_tags",
     [] {
         bytes source = noise(2000, 5);
         std::copy_n("ID3", 3, source.begin());
         return source;
     },
     "is an MP3 file, not a WAVE file; " + notWaveMeaning + rateHint},
    {"odd_data_chunk_and_its_pad", [] { return with_chunk(36, "data", 1955); },
     "has a data chunk of odd length: its last byte is the data chunk's pad byte; it is coded as a sample" + rateHint},
    {"odd_data_chunk_without_pad",
     [] {
         bytes source = make_source(1999);
         put_id(source, 36, "data");
         put_u32(source, 36 + 4, 1955);
         return source;
     },
     ""},
    {"ten_bytes", [] { return make_source(10); },
     "is 10 bytes, shorter than a 44-byte header: it has no samples, and its output is zeros only"},
};

class source_header : public cli, public testing::WithParamInterface<header_case> {
protected:
    const bytes source = GetParam().make();
    const std::string warning =
        GetParam().warning.empty() ? "" : "adpcm8: warning: in.wav " + GetParam().warning + "\n";

    void SetUp() override { write_file(dir / "in.wav", source); }
};

TEST_P(source_header, warns_once_and_codes_as_ever)
{
    const run_result result = run({"in.wav", "out"}, {}, warning);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(read_file(dir / "out.dat"), expected_output(source));
}

TEST_P(source_header, failure_still_reported_as_ever)
{
    const run_result result = run({"in.wav", "nowhere/out"}, {}, warning);
    EXPECT_EQ(result.status, failed);
    EXPECT_EQ(result.out, "can't open nowhere/out\n");
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"in.wav"});
}

INSTANTIATE_TEST_SUITE_P(shapes, source_header, testing::ValuesIn(headerCases),
                         [](const auto& info) { return std::string(info.param.name); });


// The face's conversion of a file, which adpcm8 and adpcm8-embed are
// clients of: into a sink it hands over <tag>.dat's bytes, with either
// coder; a sink that can't keep them ends it, and a source that can't be
// opened never reaches the sink.
TEST(file_face, sink_gets_the_bytes_of_tag_dat)
{
    scratch_dir dir;
    const bytes source = make_source(44 + 5001);
    write_file(dir / "in.wav", source);
    const std::string in = (dir / "in.wav").string(), tag = (dir / "out").string();
    auto keep = [](void* context, const std::uint8_t* bytes_, std::size_t count) {
        auto& kept = *static_cast<bytes*>(context);
        kept.insert(kept.end(), bytes_, bytes_ + count);
        return true;
    };
    for (const adpcm8::coder_choice coder : {adpcm8::coder_choice::greedy, adpcm8::coder_choice::least_squares}) {
        SCOPED_TRACE(coder == adpcm8::coder_choice::greedy ? "greedy" : "least squares");
        ASSERT_EQ(adpcm8::convert_file(in.c_str(), tag.c_str(), coder), adpcm8::conversion_result::converted);
        bytes kept;
        ASSERT_EQ(adpcm8::convert_file(in.c_str(), adpcm8::dat_sink {keep, &kept}, coder),
                  adpcm8::conversion_result::converted);
        EXPECT_EQ(kept, read_file(dir / "out.dat"));
        if (coder == adpcm8::coder_choice::greedy) {
            EXPECT_EQ(kept, expected_output(source));
        }
    }
    auto refuse = [](void*, const std::uint8_t*, std::size_t) { return false; };
    EXPECT_EQ(adpcm8::convert_file(in.c_str(), adpcm8::dat_sink {refuse, nullptr}, adpcm8::coder_choice::greedy),
              adpcm8::conversion_result::cant_write_output);
    bytes kept;
    const std::string missing = (dir / "missing.wav").string();
    EXPECT_EQ(adpcm8::convert_file(missing.c_str(), adpcm8::dat_sink {keep, &kept}, adpcm8::coder_choice::greedy),
              adpcm8::conversion_result::cant_open_source);
    EXPECT_TRUE(kept.empty());
}

} // namespace

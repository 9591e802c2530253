// Runs the real adpcm8 in a scratch folder and checks what it prints, its
// exit status and the bytes of <tag>.dat.
#include "codec/adpcm.h"
#include "support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string program = ADPCM8_PROGRAM;
constexpr std::int64_t cap = 104'857'600;
constexpr int failed = 255; // exit(-1) as the shell sees it

// A source of size bytes: a header of 0xEE, which must never be coded,
// then a pattern of samples that covers every byte value, 0x0A included.
bytes make_source(std::size_t size)
{
    bytes source(size);
    for (std::size_t i = 0; i < size; ++i) source[i] = i < 44 ? 0xEE : static_cast<std::uint8_t>(i * 7 + (i >> 3));
    return source;
}

// What the output must be for a source: codes of the samples past the
// header, then zeros up to half the capped source length.
bytes expected_output(const bytes& source)
{
    const std::int64_t length = std::min<std::int64_t>(static_cast<std::int64_t>(source.size()), cap);
    const std::int64_t sample_count = std::max<std::int64_t>(0, length - 44);
    bytes output(static_cast<std::size_t>(length / 2), 0);
    if (sample_count > 0) encode(output.data(), source.data() + 44, sample_count);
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

    run_result run(const std::vector<std::string>& args, const run_options& options = {})
    {
        run_result result = run_program(program, args, dir.path(), options);
        EXPECT_EQ(result.err, "") << "nothing may go to standard error";
        return result;
    }
};

struct count_case {
    std::vector<std::string> args;
    bool converts;
};

class argument_count : public cli, public testing::WithParamInterface<count_case> {};

TEST_P(argument_count, converts_or_prints_usage)
{
    write_file(dir / "in.wav", make_source(100));
    const run_result result = run(GetParam().args);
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

INSTANTIATE_TEST_SUITE_P(counts, argument_count,
                         testing::Values(count_case{{}, false}, count_case{{"in.wav"}, false},
                                         count_case{{"in.wav", "out"}, true},
                                         count_case{{"in.wav", "out", "ignored"}, true},
                                         count_case{{"in.wav", "out", "x", "y"}, false}),
                         [](const auto& info) { return "args_" + std::to_string(info.param.args.size()); });

struct size_case {
    std::size_t source_size;
    std::size_t output_size;
};

class source_size : public cli, public testing::WithParamInterface<size_case> {};

TEST_P(source_size, gives_half_the_length_with_zero_fill)
{
    const bytes source = make_source(GetParam().source_size);
    write_file(dir / "in.wav", source);
    const run_result result = run({"in.wav", "out"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    const auto output = read_file(dir / "out.dat");
    ASSERT_TRUE(output);
    EXPECT_EQ(output->size(), GetParam().output_size);
    EXPECT_EQ(*output, expected_output(source));
}

// 0 and 10 bytes are all header: zeros only. 144 and 145 give 50 code bytes
// and 22 zeros; the 101st sample's code is never written.
INSTANTIATE_TEST_SUITE_P(sizes, source_size,
                         testing::Values(size_case{0, 0}, size_case{10, 5}, size_case{44, 22},
                                         size_case{144, 72}, size_case{145, 72}, size_case{4001, 2000}),
                         [](const auto& info) { return "bytes_" + std::to_string(info.param.source_size); });

TEST_F(cli, zero_fill_is_22_bytes_after_the_codes)
{
    const bytes source = make_source(144);
    write_file(dir / "in.wav", source);
    ASSERT_EQ(run({"in.wav", "out"}).status, 0);
    const bytes output = *read_file(dir / "out.dat");
    bytes codes(50);
    encode(codes.data(), source.data() + 44, 100);
    EXPECT_EQ(bytes(output.begin(), output.begin() + 50), codes);
    EXPECT_EQ(bytes(output.begin() + 50, output.end()), bytes(22, 0));
}

struct failure_case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
};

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

TEST_F(cli, tag_of_251_characters_works)
{
    const std::string tag(251, 't');
    write_file(dir / "in.wav", make_source(300));
    const run_result result = run({"in.wav", tag});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(dir / (tag + ".dat")), expected_output(make_source(300)));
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

TEST_F(cli, output_cut_short_by_a_size_limit_is_removed)
{
    write_file(dir / "in.wav", make_source(100'000));
    const run_result result = run({"in.wav", "out"}, {.file_size_limit = 10'000});
    EXPECT_EQ(result.status, failed);
    EXPECT_EQ(result.out, "can't write out\n");
    EXPECT_FALSE(fs::exists(dir / "out.dat"));
}

// A sparse source of size bytes whose samples are zero but for a pattern at
// the start of the samples and just before the cap.
bytes sparse_source_and_expected(const fs::path& path, std::int64_t size)
{
    const bytes pattern = make_source(5000);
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
    const std::int64_t sample_count = std::min<std::int64_t>(cap, size - 44);
    bytes output(static_cast<std::size_t>(cap / 2), 0);
    encode(output.data(), samples.data(), sample_count);
    return output;
}

struct large_case {
    const char* name;
    std::int64_t source_size;
    std::size_t zero_fill;
};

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

} // namespace

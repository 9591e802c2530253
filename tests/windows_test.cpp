// SPDX-License-Identifier: MIT
// adpcm8 on Windows: the bytes, messages and statuses of every system, and
// what Windows does differently: Unicode names through the wide-character
// calls, '\' and '/' in paths, names compared without case, the old
// <tag>.dat replaced by a complete new one with its attributes (kept when the
// move fails), a killed run's temporary removed by the next, and a second
// name of the source found by volume serial number and file index.
#include "adpcm8/adpcm8.h"
#include "buffers.h"
#include "preview.h"
#include "support.h"

#include <gtest/gtest.h>
#include <memory>
#include <windows.h>

namespace fs = std::filesystem;

namespace {

const std::string program = ADPCM8_PROGRAM;
constexpr int failed = 255;

bytes make_source(std::size_t size)
{
    bytes source(std::max<std::size_t>(size, 44));
    wave_header(source.data(), 8000, static_cast<std::uint32_t>(source.size() - 44));
    for (std::size_t i = 44; i < size; ++i) source[i] = static_cast<std::uint8_t>(i * 7 + (i >> 3));
    source.resize(size);
    return source;
}

// The dat of the samples past the header; a cut-off header gives zeros
// only, half its length.
bytes expected_output(const bytes& source)
{
    if (source.size() < 44) return bytes(source.size() / 2, 0);
    bytes output(adpcm8::dat_size(source.size() - 44));
    adpcm8::encode(std::span(source.data() + 44, source.size() - 44), output.data());
    return output;
}

fs::path u8path(const char8_t* name) { return fs::path(name); }

class windows : public testing::Test {
protected:
    scratch_dir dir;
    const bytes source = make_source(10'000);

    void SetUp() override { write_file(dir / "in.wav", source); }

    run_result run(const std::vector<std::string>& args) { return run_program(program, args, dir.path()); }

    // A run that fails with one line and leaves the folder holding only
    // what it held before.
    void expect_failure(const std::vector<std::string>& args, const std::string& message)
    {
        const std::vector<std::string> before = folder_names(dir.path());
        const run_result result = run(args);
        EXPECT_EQ(result.status, failed);
        EXPECT_EQ(result.out, message);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(folder_names(dir.path()), before);
    }
};

TEST_F(windows, codes_sources_of_every_size_as_elsewhere)
{
    // Empty, a cut-off header, one block, and three blocks and a bit, so
    // that the coder's thread and the block boundaries are crossed.
    for (const std::size_t size : {std::size_t{0}, std::size_t{43}, std::size_t{44}, std::size_t{4097},
                                   static_cast<std::size_t>(3 * block_samples + 4321)}) {
        SCOPED_TRACE(size);
        const bytes sized = make_source(size);
        write_file(dir / "sized.wav", sized);
        const run_result result = run({"sized.wav", "out"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(read_file(dir / "out.dat"), expected_output(sized));
    }
}

// The reading thread and the coder's wake each other many times a source;
// a lost wake-up hung a conversion now and then, so it is run again and
// again.
TEST_F(windows, many_blocks_convert_every_time)
{
    const bytes long_source = make_source(static_cast<std::size_t>(5 * block_samples + 77));
    write_file(dir / "long.wav", long_source);
    const bytes expected = expected_output(long_source);
    for (int run_number = 0; run_number < 12; ++run_number) {
        SCOPED_TRACE(run_number);
        ASSERT_EQ(run({"long.wav", "out"}).status, 0);
        EXPECT_EQ(read_file(dir / "out.dat"), expected);
    }
}

TEST_F(windows, warning_and_usage_are_the_same_bytes)
{
    write_file(dir / "short.wav", bytes(10, 1));
    const run_result warned = run({"short.wav", "out"});
    EXPECT_EQ(warned.status, 0);
    EXPECT_EQ(warned.err, "adpcm8: warning: short.wav is 10 bytes, shorter than a 44-byte header: it has no "
                          "samples, and its output is zeros only\n");
    const run_result usage = run({"in.wav"});
    EXPECT_EQ(usage.status, failed);
    EXPECT_EQ(usage.out, program + ":adpcm converter for 16bit mono pcm\n\t" + program +
                             " <source file name> <tag name>\n\t output file name : <tag name>.snd\n");
}

// A source that is not 8-bit mono: the warning points at the page in the
// zip, as this build has no --rate to suggest.
TEST_F(windows, warning_for_a_sound_file_points_at_the_page)
{
    bytes wide = source;
    wide[34] = 16; // bits per sample
    write_file(dir / "wide.wav", wide);
    const run_result result = run({"wide.wav", "out"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "adpcm8: warning: wide.wav is 16-bit mono PCM; every byte after the first 44 is coded as "
                          "one 8-bit mono sample (adpcm8.html, at the top of the unpacked zip, reads it as a sound "
                          "file)\n");
    EXPECT_EQ(read_file(dir / "out.dat"), expected_output(wide));
}

// This build has no sound-file libraries: --rate says so in one line, for
// either coder, and nothing is written.
TEST_F(windows, rate_fails_with_one_clear_line)
{
    const std::string line = "this build reads 8-bit WAVE sources only: --rate needs libsndfile and libsoxr\n";
    expect_failure({"--rate", "8000", "in.wav", "out"}, line);
    expect_failure({"--best", "--rate", "8000", "--peak", "off", "in.wav", "out"}, line);
}

TEST_F(windows, unicode_names_for_source_tag_and_folder)
{
    write_file(dir.path() / u8path(u8"Grüße 声.wav"), source);
    const run_result plain = run({"Grüße 声.wav", "Grüße 声"});
    EXPECT_EQ(plain.status, 0) << plain.out;
    EXPECT_EQ(read_file(dir.path() / u8path(u8"Grüße 声.dat")), expected_output(source));

    // Both separators, in a folder of its own with a Unicode name.
    fs::create_directory(dir.path() / u8path(u8"Klänge 音"));
    for (const char* tag : {"Klänge 音\\back", "Klänge 音/forward"}) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(run({"Grüße 声.wav", tag}).status, 0);
        EXPECT_EQ(read_file(dir.path() / u8path(reinterpret_cast<const char8_t*>((std::string(tag) + ".dat").c_str()))),
                  expected_output(source));
    }
    EXPECT_EQ(folder_names(dir.path() / u8path(u8"Klänge 音")), (std::vector<std::string>{"back.dat", "forward.dat"}));

    expect_failure({"Fehlt 无.wav", "out"}, "can't open Fehlt 无.wav\n");
}

TEST_F(windows, warns_about_a_tag_ending_in_dat_in_any_case)
{
    const struct {
        const char* tag;
        bool warned;
    } cases[] = {{"out.dat", true}, {"out.DAT", true}, {"out.Dat", true}, {"out.data", false}, {"outdat", false}};
    for (const auto& [tag, warned] : cases) {
        SCOPED_TRACE(tag);
        const run_result result = run({"in.wav", tag});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, warned ? "adpcm8: warning: the tag " + std::string(tag) + " already ends in .dat; writing " +
                                           tag + ".dat\n"
                                     : "");
        EXPECT_EQ(read_file(dir / (std::string(tag) + ".dat")), expected_output(source));
    }
}

constexpr DWORD shown_attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY;

DWORD shown(const fs::path& file) { return GetFileAttributesW(file.c_str()) & shown_attributes; }

// The old file's hidden and read-only attributes stay, as elsewhere its
// mode does; a new file is shown as any other, though its temporary was
// hidden.
TEST_F(windows, replaces_an_existing_output_whole_with_its_attributes)
{
    const struct {
        const char* name;
        DWORD attributes;
    } cases[] = {{"plain", FILE_ATTRIBUTE_NORMAL},
                 {"hidden", FILE_ATTRIBUTE_HIDDEN},
                 {"read_only", FILE_ATTRIBUTE_READONLY},
                 {"hidden_and_read_only", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY}};
    for (const auto& [name, attributes] : cases) {
        SCOPED_TRACE(name);
        write_file(dir / "out.dat", bytes(50'000, 9));
        ASSERT_TRUE(SetFileAttributesW((dir / "out.dat").c_str(), attributes));
        const run_result result = run({"in.wav", "out"});
        EXPECT_EQ(result.status, 0) << result.out;
        EXPECT_EQ(read_file(dir / "out.dat"), expected_output(source));
        EXPECT_EQ(shown(dir / "out.dat"), attributes & shown_attributes);
        EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"in.wav", "out.dat"}));
        SetFileAttributesW((dir / "out.dat").c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove(dir / "out.dat");
    }
    EXPECT_EQ(run({"in.wav", "new"}).status, 0);
    EXPECT_EQ(shown(dir / "new.dat"), 0u);
}

TEST_F(windows, failures_keep_the_old_output_and_leave_no_temporary)
{
    const bytes old_content(100, 9);
    write_file(dir / "out.dat", old_content);

    // Held open by another program that does not let it be deleted, read-only
    // or not: the new file could not take its place, and that is known
    // before any coding.
    for (const DWORD attributes : {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_READONLY}) {
        SCOPED_TRACE(attributes);
        SetFileAttributesW((dir / "out.dat").c_str(), attributes);
        const HANDLE held = CreateFileW((dir / "out.dat").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        expect_failure({"in.wav", "out"}, "can't open out\n");
        expect_failure({"--best", "in.wav", "out"}, "can't open out\n");
        CloseHandle(held);
        EXPECT_EQ(read_file(dir / "out.dat"), old_content);
        EXPECT_EQ(shown(dir / "out.dat"), attributes & shown_attributes);
    }
    SetFileAttributesW((dir / "out.dat").c_str(), FILE_ATTRIBUTE_NORMAL);

    // Names that the system refuses to make fail before any coding, with or
    // without --best, as a name in a missing folder does.
    for (const char* tag : {"q<", "q>", "q?", "q*", "q|", "q\"", "nowhere\\out"}) {
        SCOPED_TRACE(tag);
        expect_failure({"in.wav", tag}, "can't open " + std::string(tag) + "\n");
        expect_failure({"--best", "in.wav", tag}, "can't open " + std::string(tag) + "\n");
    }

    expect_failure({"missing.wav", "out"}, "can't open missing.wav\n");
    expect_failure({".", "out"}, "can't open .\n");

    // 251 characters and ".dat" are the longest name there is.
    const std::string longest(251, 't');
    EXPECT_EQ(run({"in.wav", longest}).status, 0);
    EXPECT_EQ(read_file(dir / (longest + ".dat")), expected_output(source));
    expect_failure({"in.wav", longest + "t"}, "can't open " + longest + "t\n");
}

TEST_F(windows, source_by_another_name_is_refused)
{
    ASSERT_TRUE(CreateHardLinkW((dir / "link.dat").c_str(), (dir / "in.wav").c_str(), nullptr));
    expect_failure({"in.wav", "link"}, "link.dat is the source file\n");
    EXPECT_EQ(read_file(dir / "in.wav"), source);

    // One name spelt another way is the source coded over itself, which
    // works: it is read in full before the new file replaces it.
    fs::create_directory(dir / "sub");
    write_file(dir / "self.dat", source);
    EXPECT_EQ(run({"self.dat", "sub\\..\\self"}).status, 0);
    EXPECT_EQ(read_file(dir / "self.dat"), expected_output(source));
}

} // namespace

namespace {

// Ctrl-Break, sent to the program's own process group on the console they
// share, removes its temporary: the old output stays or the new one is in
// place, and nothing else is left.
TEST_F(windows, ctrl_break_leaves_the_old_or_the_new_output)
{
    AllocConsole(); // fails where there is one already
    const bytes long_source = make_source(static_cast<std::size_t>(60 * block_samples));
    write_file(dir / "long.wav", long_source);
    const bytes old_content(10, 3), new_content = expected_output(long_source);
    int interrupted = 0;
    for (int moment = 0; moment < 6; ++moment) {
        SCOPED_TRACE(moment);
        write_file(dir / "out.dat", old_content);
        STARTUPINFOW startup {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process {};
        std::wstring line = L"adpcm8 long.wav out";
        const std::wstring application = fs::path(program).wstring();
        ASSERT_TRUE(CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP,
                                   nullptr, dir.path().c_str(), &startup, &process));
        Sleep(static_cast<DWORD>(50 * moment));
        if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, process.dwProcessId)) {
            TerminateProcess(process.hProcess, 0);
            WaitForSingleObject(process.hProcess, INFINITE);
            GTEST_SKIP() << "no console to send Ctrl-Break on: error " << GetLastError();
        }
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        if (code != 0) ++interrupted;
        const bytes output = read_file(dir / "out.dat").value_or(bytes {});
        EXPECT_TRUE(output == old_content || output == new_content) << output.size() << " bytes";
        EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"long.wav", "out.dat"}));
    }
    EXPECT_GT(interrupted, 0) << "no run was interrupted";
}

// Windows has no man: --help names the text page that the zip carries in
// its doc folder, for each program.
TEST_F(windows, help_names_the_text_page_of_the_zip)
{
    const std::pair<std::string, std::string> programs[] = {
        {program, "adpcm8"}, {ADPCM8_DECODE_PROGRAM, "adpcm8-decode"}, {ADPCM8_EMBED_PROGRAM, "adpcm8-embed"}};
    for (const auto& [path, name] : programs) {
        const run_result result = run_program(path, {"--help"}, dir.path());
        EXPECT_EQ(result.status, 0) << name;
        EXPECT_TRUE(result.out.ends_with("\t manual page : doc\\" + name + ".txt in the unpacked zip\n")) << result.out;
        EXPECT_EQ(result.out.find("man "), std::string::npos) << result.out;
    }
}

std::vector<std::string> temporaries(const fs::path& dir)
{
    std::vector<std::string> found;
    for (const std::string& name : folder_names(dir))
        if (name.starts_with(".adpcm8-")) found.push_back(name);
    return found;
}

// A run killed outright (TerminateProcess, as a kill of wine's process is)
// leaves its hidden temporary; the next run to the same tag, in any case,
// removes it, while a run to that tag that is still writing keeps its own.
// Wine gives a new process the ID of one that ended, so the next run often
// has the killed one's.
TEST_F(windows, the_next_run_removes_a_killed_runs_temporary)
{
    write_file(dir / "long.wav", make_source(static_cast<std::size_t>(20 * block_samples)));
    const int pid = start_program(program, {"--best", "long.wav", "out"}, dir.path());
    ASSERT_GT(pid, 0);
    // Ended whatever happens, so that a failed test leaves no run behind.
    const std::unique_ptr<void, void (*)(HANDLE)> process(
        OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)), [](HANDLE handle) {
            TerminateProcess(handle, 9);
            WaitForSingleObject(handle, INFINITE);
            CloseHandle(handle);
        });
    ASSERT_NE(process, nullptr);
    std::vector<std::string> writing;
    const ULONGLONG deadline = GetTickCount64() + 300'000;
    while (writing.empty() && GetTickCount64() < deadline && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) {
        Sleep(5);
        writing = temporaries(dir.path());
    }
    ASSERT_EQ(writing.size(), 1u) << "no temporary seen while the first run wrote";
    EXPECT_NE(GetFileAttributesW((dir / writing[0]).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);

    EXPECT_EQ(run({"in.wav", "out"}).status, 0);
    EXPECT_EQ(temporaries(dir.path()), writing) << "a running conversion's temporary was removed";

    ASSERT_EQ(WaitForSingleObject(process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the first run had ended";
    TerminateProcess(process.get(), 9);
    finish_program(pid);
    ASSERT_EQ(temporaries(dir.path()), writing);
    // Another tag leaves it alone.
    EXPECT_EQ(run({"in.wav", "other"}).status, 0);
    EXPECT_EQ(temporaries(dir.path()), writing);
    EXPECT_EQ(run({"in.wav", "OUT"}).status, 0);
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string> {});
    EXPECT_EQ(read_file(dir / "out.dat"), expected_output(source));
}

} // namespace

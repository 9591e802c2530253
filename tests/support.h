// SPDX-License-Identifier: MIT
// Helpers for the tests that run the real programs in a scratch folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Set when the tests and programs are built with a sanitizer that reserves
// far more address space than any limit a test sets: AddressSanitizer or
// ThreadSanitizer.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ADPCM8_SANITIZER_ADDRESS_SPACE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ADPCM8_SANITIZER_ADDRESS_SPACE 1
#endif
#endif

using bytes = std::vector<std::uint8_t>;

struct run_result {
    int status = -1; // exit status, or -1 when the process did not exit normally
    int signal = 0;  // the signal that ended it (POSIX hosts)
    std::string out;
    std::string err;
};

struct run_options {
    // Caps the size of any file the program writes (RLIMIT_FSIZE).
    std::optional<std::uint64_t> file_size_limit;
    // Caps the program's address space (RLIMIT_AS).
    std::optional<std::uint64_t> address_space_limit;
    // Standard output is a pipe whose reading end is closed.
    bool closed_stdout = false;
    // The program may run on one processor only.
    bool one_processor = false;
    // The program runs as this user and its group (root can set it).
    std::optional<unsigned> user;
    // The program is one of the build machine's own, as a compiler, and is
    // started directly even where the programs built here run under an
    // emulator.
    bool host_program = false;
};

// POSIX hosts only, as the tests that use them: the user that owns nothing,
// and traced runs.

// The user and group that own nothing: nobody, where the system has one.
std::optional<unsigned> unprivileged_user();

// A system call the program is about to make, as a traced run sees it.
struct system_call {
    int pid;
    long number;
    std::uint64_t args[6];
};

// Runs program as run_program does, but stops it at the entry of every
// system call its first thread makes, where at_entry may act on it (cut its
// source short, signal it) before the call goes on. Returns nothing where
// the system does not let a test trace a program.
std::optional<run_result> run_traced(const std::string& program, const std::vector<std::string>& args,
                                     const std::filesystem::path& dir, const run_options& options,
                                     const std::function<void(const system_call&)>& at_entry);

// The file a traced program's descriptor stands for.
std::filesystem::path descriptor_file(int pid, std::uint64_t fd);

// The null-terminated string at address in a traced program, as a path
// argument of a system call; empty when it can't be read.
std::string traced_string(int pid, std::uint64_t address);

// How a program started by start_program ended: its exit status, or the
// signal that ended it (status -1).
struct program_end {
    int status = -1;
    int signal = 0;
};

// Waits for a program started by start_program to end, for at most timeout;
// one still running then is killed, and nothing is returned.
std::optional<program_end> end_within(int pid, std::chrono::milliseconds timeout);

// Whether the programs built here run under an emulator (as qemu-aarch64),
// where a limit set on the process applies to the emulator.
bool programs_run_under_emulator();

// Runs program with args in dir, argv[0] being program itself, and collects
// its output and status. The program is killed after a minute so a hang shows
// as a failure instead of stalling the suite. In a cross build the program
// runs under the emulator that the build names (as qemu-aarch64), unless
// options.host_program says it is the build machine's.
run_result run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::filesystem::path& dir, const run_options& options = {});

// Starts program with args in dir, its output discarded, and returns at
// once; finish_program waits for it and returns its exit status, or -1 when
// it did not exit normally.
int start_program(const std::string& program, const std::vector<std::string>& args,
                  const std::filesystem::path& dir);
int finish_program(int pid);

// A path in UTF-8, as the programs take their arguments.
std::string utf8_name(const std::filesystem::path& path);

// The names in a folder, in UTF-8, sorted.
std::vector<std::string> folder_names(const std::filesystem::path& dir);

// A fresh folder, removed with everything in it at the end of the test.
class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, const bytes& content);
// The whole file, or nothing when it does not exist.
std::optional<bytes> read_file(const std::filesystem::path& path);

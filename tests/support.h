// Helpers for the tests that run the real programs in a scratch folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using bytes = std::vector<std::uint8_t>;

struct run_result {
    int status = -1; // exit status, or -1 when the process did not exit normally
    std::string out;
    std::string err;
};

struct run_options {
    // Caps the size of any file the program writes (RLIMIT_FSIZE); SIGXFSZ is
    // ignored so the write fails instead of killing the process.
    std::optional<std::uint64_t> file_size_limit;
};

// Runs program with args in dir, argv[0] being program itself, and collects
// its output and status. The program is killed after a minute so a hang shows
// as a failure instead of stalling the suite.
run_result run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::filesystem::path& dir, const run_options& options = {});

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

// SPDX-License-Identifier: MIT
// Times commands side by side: each run starts every command once, in an
// order shuffled afresh each time, so that a busy machine slows all of them
// alike and none always follows the same one. Prints each command's
// median and maximum wall time, and both as ratios to the first command's
// median (the yardstick). Output of the commands is discarded.
//
//   runtimes <runs> <command> [args...] -- <command> [args...] [-- ...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <numeric>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

double run_once(std::vector<char*>& argv)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(-1);
    }
    return took.count();
}

// The program's file name, after the settings that env gives it, if any:
// "ADPCM8_LANES=avx2 adpcm8".
std::string label(const std::vector<char*>& argv)
{
    std::size_t at = 0;
    std::string text;
    if (argv[0] && std::string(argv[0]).ends_with("env"))
        for (at = 1; argv[at] && std::string(argv[at]).find('=') != std::string::npos; ++at)
            text += std::string(argv[at]) + " ";
    if (!argv[at]) return text;
    const std::string program = argv[at];
    return text + program.substr(program.rfind('/') + 1);
}

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "%s <runs> <command> [args...] [-- <command> [args...]]...\n", argv[0]);
        return -1;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    std::vector<std::vector<char*>> commands(1);
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--") {
            commands.emplace_back();
            continue;
        }
        commands.back().push_back(argv[i]);
    }
    for (auto& command : commands) command.push_back(nullptr);

    // One untimed run each, so that every command finds its files cached.
    for (auto& command : commands) run_once(command);
    std::vector<std::vector<double>> times(commands.size());
    std::vector<std::size_t> order(commands.size());
    std::iota(order.begin(), order.end(), 0);
    std::mt19937 shuffler(std::random_device {}());
    for (int run = 0; run < runs; ++run) {
        std::shuffle(order.begin(), order.end(), shuffler);
        for (const std::size_t c : order) times[c].push_back(run_once(commands[c]));
    }

    const double yardstick = median(times[0]);
    for (std::size_t c = 0; c < commands.size(); ++c) {
        const double mid = median(times[c]), top = *std::max_element(times[c].begin(), times[c].end());
        std::printf("%-30s median %8.4f s  max %8.4f s  median/yardstick %6.2f  max/yardstick %6.2f\n",
                    label(commands[c]).c_str(), mid, top, mid / yardstick, top / yardstick);
    }
    return 0;
}

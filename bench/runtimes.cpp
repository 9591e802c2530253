// Times commands side by side: each run starts every command once, in turn,
// so that a busy machine slows all of them alike. Prints each command's
// median and maximum wall time, and both as ratios to the first command's
// median (the yardstick). Output of the commands is discarded.
//
//   runtimes <runs> <command> [args...] -- <command> [args...] [-- ...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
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
    for (int run = 0; run < runs; ++run)
        for (std::size_t c = 0; c < commands.size(); ++c) times[c].push_back(run_once(commands[c]));

    const double yardstick = median(times[0]);
    for (std::size_t c = 0; c < commands.size(); ++c) {
        const double mid = median(times[c]), top = *std::max_element(times[c].begin(), times[c].end());
        std::printf("%-14s median %8.4f s  max %8.4f s  median/yardstick %6.2f  max/yardstick %6.2f\n",
                    commands[c][0] ? std::string(commands[c][0]).substr(std::string(commands[c][0]).rfind('/') + 1).c_str() : "",
                    mid, top, mid / yardstick, top / yardstick);
    }
    return 0;
}

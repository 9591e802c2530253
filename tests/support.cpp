#include "support.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

run_result run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::filesystem::path& dir, const run_options& options)
{
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) std::abort();

    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        close(out_pipe[0]);
        close(err_pipe[0]);
        if (chdir(dir.c_str()) != 0) _exit(127);
        if (options.file_size_limit) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{*options.file_size_limit, *options.file_size_limit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        alarm(60);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);

    run_result result;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_pipes = 2;
    while (open_pipes > 0) {
        if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char chunk[4096];
            const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(got));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

scratch_dir::scratch_dir()
{
    std::string name = (std::filesystem::temp_directory_path() / "adpcm8-test-XXXXXX").string();
    if (!mkdtemp(name.data())) std::abort();
    path_ = name;
}

scratch_dir::~scratch_dir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, const bytes& content)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
}

std::optional<bytes> read_file(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

namespace {

std::uint8_t to_sample(double value)
{
    return static_cast<std::uint8_t>(std::clamp(std::lround(128.0 + value), 0L, 255L));
}

} // namespace

bytes tone(std::size_t n, double period, double amplitude)
{
    bytes samples(n);
    for (std::size_t i = 0; i < n; ++i)
        samples[i] = to_sample(amplitude * std::sin(2.0 * M_PI * static_cast<double>(i) / period));
    return samples;
}

bytes noise(std::size_t n, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    bytes samples(n);
    for (auto& sample : samples) sample = static_cast<std::uint8_t>(generator() & 0xFF);
    return samples;
}

bytes speech_like(std::size_t n, std::uint32_t seed)
{
    // Voiced stretches (a pitch pulse train through two formant resonances)
    // under a syllable-rate envelope, with pauses and a little breath noise.
    std::mt19937 generator(seed);
    std::normal_distribution<double> breath(0.0, 2.0);
    bytes samples(n);
    double y1[2] = {0, 0}, y2[2] = {0, 0};
    const double formant[2] = {700.0, 1800.0};
    double pitch = 120.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 8000.0;
        pitch = 110.0 + 30.0 * std::sin(2.0 * M_PI * 0.7 * t);
        const double phase = std::fmod(t * pitch, 1.0);
        const double excitation = phase < 0.05 ? 1.0 : 0.0;
        double voiced = 0.0;
        for (int f = 0; f < 2; ++f) {
            const double r = 0.97, w = 2.0 * M_PI * formant[f] / 8000.0;
            const double y = excitation + 2.0 * r * std::cos(w) * y1[f] - r * r * y2[f];
            y2[f] = y1[f];
            y1[f] = y;
            voiced += y;
        }
        const double syllable = std::sin(M_PI * std::fmod(t * 4.0, 1.0));
        const double envelope = std::fmod(t, 2.0) < 1.6 ? syllable * syllable : 0.0;
        samples[i] = to_sample(envelope * 12.0 * voiced + breath(generator));
    }
    return samples;
}

// SPDX-License-Identifier: MIT
#include "support.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

// Starting programs on Windows is in support_windows.cpp.
#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// A run that hangs is ended after this long. Under an emulator every run is
// many times slower, and on a busy machine slower still: a hang is all this
// guards against.
#if defined(ADPCM8_EMULATED)
constexpr unsigned run_seconds = 300;
#else
constexpr unsigned run_seconds = 60;
#endif

namespace {

// The emulator and its options, from the build: words separated by '|'.
#ifdef ADPCM8_EMULATOR
const char* const emulatorWords = ADPCM8_EMULATOR;
#else
const char* const emulatorWords = "";
#endif

// Splits emulatorWords at each '|'. The closing null counts as a separator too, so the last word
// is kept, and empty pieces are dropped: "a||b" gives "a" and "b". No words at all means programs
// are started directly.
std::vector<std::string> emulator()
{
    std::vector<std::string> words;
    std::string word;
    for (const char* c = emulatorWords;; ++c) {
        if (*c == '|' || *c == '\0') {
            if (!word.empty()) words.push_back(word);
            word.clear();
            if (*c == '\0') return words;
        } else {
            word += *c;
        }
    }
}

// Becomes program in dir, in a child that has set up its descriptors; the
// signals the program meets are left at their defaults.
[[noreturn]] void become_program(const std::string& program, const std::vector<std::string>& args,
                                 const std::filesystem::path& dir, const run_options& options)
{
    // These strings must outlive argv, which only points into them, and the pointers are taken
    // once the list is complete, since adding a word could move the strings.
    std::vector<std::string> words;
    if (!options.host_program) words = emulator();
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    // Changing directory first means a relative program path is looked up from dir. A failed step
    // here ends the child with 127, which the parent sees as an ordinary exit status.
    if (chdir(dir.c_str()) != 0) _exit(127);
    // Limits survive the exec, so they bind the emulator as well when there is one. Soft and hard
    // values are equal, so a program without privilege cannot raise them again.
    if (options.file_size_limit) {
        const rlimit limit{*options.file_size_limit, *options.file_size_limit};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.address_space_limit) {
        const rlimit limit{*options.address_space_limit, *options.address_space_limit};
        setrlimit(RLIMIT_AS, &limit);
    }
    if (options.one_processor) {
        cpu_set_t processors;
        if (sched_getaffinity(0, sizeof processors, &processors) != 0) _exit(127);
        // Takes the lowest processor this process may already use, as a fixed number could lie
        // outside the allowed set: with 2 and 3 allowed, first becomes 2.
        int first = 0;
        while (!CPU_ISSET(first, &processors)) ++first;
        CPU_ZERO(&processors);
        CPU_SET(first, &processors);
        if (sched_setaffinity(0, sizeof processors, &processors) != 0) _exit(127);
    }
    // The group goes first: once the user is no longer root, setgid would be refused.
    if (options.user && (setgid(*options.user) != 0 || setuid(*options.user) != 0)) _exit(127);
    // A pending alarm is kept across exec, so a hung program is killed by SIGALRM and the parent's
    // wait returns.
    alarm(run_seconds);
    execvp(words[0].c_str(), argv.data());
    _exit(127);
}

// Exit codes lie between 0 and 255, so -1 can only mean that the program did not exit by itself.
int exit_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// Reads until end of file or an error, then closes fd, which the caller must not use again. It
// blocks while any process still holds the writing end.
std::string read_all(int fd)
{
    std::string text;
    char chunk[4096];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(got));
    close(fd);
    return text;
}

// Forks a child whose standard output and error go to two new pipes; the
// parent gets their reading ends in out and err.
pid_t fork_with_pipes(int& out, int& err)
{
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) std::abort();
    const pid_t child = fork();
    if (child == 0) {
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        close(out_pipe[0]);
        close(err_pipe[0]);
        return child;
    }
    // The parent has to drop its own writing ends, or its reads would never reach end of file
    // after the child is gone.
    close(out_pipe[1]);
    close(err_pipe[1]);
    out = out_pipe[0];
    err = err_pipe[0];
    return child;
}

} // namespace

run_result run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::filesystem::path& dir, const run_options& options)
{
    int out = -1, err = -1;
    const pid_t child = fork_with_pipes(out, err);
    if (child == 0) {
        // A pipe whose reading end is already closed replaces standard output, so the program's
        // writes there fail with EPIPE or raise SIGPIPE.
        if (options.closed_stdout) {
            int closed[2];
            if (pipe(closed) != 0) _exit(127);
            close(closed[0]);
            dup2(closed[1], STDOUT_FILENO);
        }
        become_program(program, args, dir, options);
    }
    run_result result;
    // Both pipes are watched together: draining one to its end first could leave the program stuck
    // writing to the other once that one filled up.
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_pipes = 2;
    while (open_pipes > 0) {
        if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char chunk[4096];
            // Any event leads to a read, because a hang-up may come without POLLIN; the read then
            // returns 0 and the pipe is retired.
            const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(got));
            } else {
                close(fds[i].fd);
                // poll skips negative descriptors, so a finished pipe no longer wakes the loop.
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    result.status = exit_status(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

// Returns at once with the child's pid. The caller has to collect it through finish_program or
// end_within, or it stays behind as a zombie.
int start_program(const std::string& program, const std::vector<std::string>& args,
                  const std::filesystem::path& dir)
{
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        become_program(program, args, dir, {});
    }
    return child;
}

int finish_program(int pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return exit_status(status);
}

// Checks every 10 ms whether the program has ended. On timeout it is killed and collected before
// nothing is returned, so the pid must not be waited for again in either case.
std::optional<program_end> end_within(int pid, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return std::nullopt;
        }
        usleep(10'000);
    }
    return program_end {exit_status(status), WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

bool programs_run_under_emulator() { return !emulator().empty(); }

#endif

std::string utf8_name(const std::filesystem::path& path)
{
    // u8string yields char8_t, which std::string does not accept directly, so the bytes are copied
    // one by one.
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

std::vector<std::string> folder_names(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(utf8_name(entry.path().filename()));
    // Directory iteration has no defined order; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

scratch_dir::scratch_dir()
{
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (;;) {
        path_ = std::filesystem::temp_directory_path() / ("adpcm8-test-" + std::to_string(random()));
        // create_directory returns false when the name already exists, so another draw is made and
        // two test processes never share a directory.
        if (std::filesystem::create_directory(path_)) return;
    }
}

scratch_dir::~scratch_dir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, const bytes& content)
{
    // Binary mode keeps line ends untouched. An existing file is emptied and rewritten in place,
    // so descriptors already open on it see the new content, which the source_map tests use.
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
}

// A file that cannot be opened gives nothing, while an empty file gives empty bytes.
std::optional<bytes> read_file(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

#ifndef _WIN32
std::optional<unsigned> unprivileged_user()
{
    const passwd* nobody = getpwnam("nobody");
    // Only root can switch to another user, so there is no answer for other callers, nor when
    // "nobody" is absent or is root itself.
    if (geteuid() != 0 || !nobody || nobody->pw_uid == 0) return std::nullopt;
    return nobody->pw_uid;
}

// The child stops itself before the exec, then the parent resumes it from one system call stop to
// the next and calls at_entry while it is halted, so descriptor_file and traced_string can inspect
// it there. Calls made by become_program, such as chdir, are reported too. Returns nothing when
// tracing is refused.
std::optional<run_result> run_traced(const std::string& program, const std::vector<std::string>& args,
                                     const std::filesystem::path& dir, const run_options& options,
                                     const std::function<void(const system_call&)>& at_entry)
{
    // The programs print a line or two: the pipes hold them until the end.
    int out = -1, err = -1;
    const pid_t child = fork_with_pipes(out, err);
    if (child == 0) {
        // LeakSanitizer stops a traced program at its exit with a failure.
        const char* asan = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
        raise(SIGSTOP);
        become_program(program, args, dir, options);
    }

    int status = 0;
    waitpid(child, &status, 0);
    // No stop means the child exited early, as with 126 when ptrace fails. The wait has already
    // collected it; read_all is used here to close the pipes.
    if (!WIFSTOPPED(status)) {
        read_all(out);
        read_all(err);
        return std::nullopt;
    }
    // TRACESYSGOOD marks system call stops with 0x80, telling them apart from a real SIGTRAP;
    // EXITKILL ends the child if the tracer dies.
    ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    // Starting at 0 swallows the child's own SIGSTOP instead of delivering it on the first resume.
    int deliver = 0;
    for (;;) {
        ptrace(PTRACE_SYSCALL, child, nullptr, deliver);
        deliver = 0;
        if (waitpid(child, &status, 0) < 0 || WIFEXITED(status) || WIFSIGNALED(status)) break;
        if (!WIFSTOPPED(status)) continue;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            // Other signals are passed on so the program meets them as usual. A plain SIGTRAP is
            // held back, since exec raises one under tracing and it would kill the program.
            deliver = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info info {};
        // Each call stops twice, on entry and on exit; only the entry carries the number and
        // arguments.
        if (ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0 ||
            info.op != PTRACE_SYSCALL_INFO_ENTRY)
            continue;
        system_call call {child, static_cast<long>(info.entry.nr), {}};
        for (int i = 0; i < 6; ++i) call.args[i] = info.entry.args[i];
        at_entry(call);
    }
    run_result result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.out = read_all(out);
    result.err = read_all(err);
    return result;
}

// Gives an empty path when the link cannot be read, for instance because the descriptor is not
// open.
std::filesystem::path descriptor_file(int pid, std::uint64_t fd)
{
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ignored);
}

std::string traced_string(int pid, std::uint64_t address)
{
    const int memory = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (memory < 0) return {};
    std::string text;
    char piece[256];
    for (;;) {
        // Reads on from what is already gathered: for 300 characters, the first piece gives 256
        // and the second finds the null after 44. A short read before unmapped memory is still
        // used.
        const ssize_t got = pread(memory, piece, sizeof piece, static_cast<off_t>(address + text.size()));
        if (got <= 0) break;
        const auto end = std::find(piece, piece + got, '\0');
        text.append(piece, end);
        // Text without a null stops growing just past 65536 bytes, at 65792 at the most.
        if (end != piece + got || text.size() > 65536) break;
    }
    close(memory);
    return text;
}
#endif

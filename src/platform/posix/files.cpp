// SPDX-License-Identifier: MIT
#include "platform/files.h"
#include "progress.h"
#include "platform/calls.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <pthread.h>
#include <unistd.h>

// An output being written, as this layer keeps it.
struct output_state {
    int fd = -1;
    std::string name;      // as the caller gave it
    std::string target;    // the file replaced: name, or where its symbolic links lead
    int folder = -1;       // target's directory, where the new file is named
    std::string leaf;      // target's name in folder
    std::string temporary; // the new file's name in folder, once it has one
    bool in_place = false;
    bool unnamed = false;  // made with O_TMPFILE: it gets a name only when complete
    bool keep_mode = false; // the mode of the file replaced, given to the new one at the commit
    mode_t mode = 0;
    struct stat opened {}; // what was opened, to remove only that after a failure
    off_t written = 0;     // bytes written so far
    off_t written_out = 0; // of those, bytes whose writing out to the disk has begun
};

void output_state_deleter::operator()(output_state* state) const { delete state; }

namespace {

// What an interrupt must clean up: the named temporaries of the outputs
// being written, and the regular files being written in place. The
// handler's table, as are writingThread, handlers_installed and
// outputsLock below: the process's only mutable state here. Fixed
// storage: the handler may not allocate. A program writes one or two
// outputs at a time.
struct pending_output {
    bool used;
    bool in_place;
    int folder;         // a temporary: its folder, and its name in name
    int fd;             // a file written in place: its descriptor, and its name as given
    dev_t device;
    ino_t inode;
    char name[PATH_MAX];
};
constexpr int max_pending = 4;
pending_output pendingOutputs[max_pending];

// The signals whose default is to end the process, other than the faults
// (a fault in the middle of a write says nothing about the file system) and
// SIGPIPE and SIGXFSZ, which the programs ignore.
const int interruptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

// Empties a regular file being written in place and removes it, if its name
// still stands for it; async-signal-safe.
void drop_in_place(int fd, const char* name, dev_t device, ino_t inode)
{
    if (fd >= 0) ftruncate(fd, 0);
    struct stat named {};
    if (lstat(name, &named) == 0 && S_ISREG(named.st_mode) && named.st_dev == device && named.st_ino == inode) {
        if (fd < 0) truncate(name, 0);
        unlink(name);
    }
}

// Removes the named temporaries and empties and removes the files written
// in place; async-signal-safe.
void drop_pending_outputs()
{
    for (const pending_output& pending : pendingOutputs) {
        if (!pending.used) continue;
        if (pending.in_place) drop_in_place(pending.fd, pending.name, pending.device, pending.inode);
        else unlinkat(pending.folder, pending.name, 0);
    }
}

// The thread that writes the outputs. The interrupts' clean-up runs there
// alone: on another thread, the writer could write again after a file in
// place was emptied, or rename while a temporary is removed.
pthread_t writingThread;

extern "C" void remove_outputs_and_stop(int signal_number)
{
    // Taken by another thread (the coder's): passed on to the writing one,
    // which takes it after the write it is in, or once it lets the
    // interrupts in again.
    if (!pthread_equal(pthread_self(), writingThread)) {
        const int saved_errno = errno;
        pthread_kill(writingThread, signal_number);
        errno = saved_errno;
        return;
    }
    drop_pending_outputs();
    clear_progress_in_handler();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// Has the interrupts that would end the process clean up first, from the
// first time that outputs are held on. Signals the caller chose to ignore or
// catch stay as they are. Installed before anything is made that they must
// clean up: another thread, which does not hold them back, would otherwise
// take one in between and end the process with the new file left behind.
void install_interrupt_handlers()
{
    static bool handlers_installed = false;
    if (handlers_installed) return;
    handlers_installed = true;
    writingThread = pthread_self();
    for (const int signal_number : interruptSignals) {
        struct sigaction current {};
        if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            std::signal(signal_number, remove_outputs_and_stop);
    }
}

} // namespace

void catch_interrupts()
{
    sigset_t interrupts, previous;
    sigemptyset(&interrupts);
    for (const int signal_number : interruptSignals) sigaddset(&interrupts, signal_number);
    pthread_sigmask(SIG_BLOCK, &interrupts, &previous);
    install_interrupt_handlers();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

namespace {

// Held by the writing thread while it makes, names, renames, removes or
// writes in place the files that the pending outputs list, and by a thread
// that runs out of memory while it removes them, so that neither finds the
// other's work half done. Taken again by a thread that holds it and runs
// out of memory there.
std::recursive_mutex outputsLock;

// While one stands, the interrupts are held back on this thread and the
// outputs are locked: one arriving meanwhile finds either the old file or
// the new one, and the pending outputs never half written.
struct outputs_held {
    sigset_t previous;

    outputs_held()
    {
        sigset_t interrupts;
        sigemptyset(&interrupts);
        for (const int signal_number : interruptSignals) sigaddset(&interrupts, signal_number);
        pthread_sigmask(SIG_BLOCK, &interrupts, &previous);
        outputsLock.lock();
        install_interrupt_handlers();
    }
    ~outputs_held()
    {
        const int saved_errno = errno;
        outputsLock.unlock();
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        errno = saved_errno;
    }
    outputs_held(const outputs_held&) = delete;
    outputs_held& operator=(const outputs_held&) = delete;
};

// Remembers an output for the interrupts. Called with the outputs held.
void watch_output(const output_file& output)
{
    const std::string& name = output.state->in_place ? output.state->name : output.state->temporary;
    for (pending_output& slot : pendingOutputs) {
        if (slot.used || name.size() >= PATH_MAX) continue;
        slot.in_place = output.state->in_place;
        slot.folder = output.state->folder;
        slot.fd = output.state->fd;
        slot.device = output.state->opened.st_dev;
        slot.inode = output.state->opened.st_ino;
        name.copy(slot.name, name.size());
        slot.name[name.size()] = '\0';
        slot.used = true;
        break;
    }
}

// Called with the outputs held.
void forget_output(const output_file& output)
{
    for (pending_output& slot : pendingOutputs) {
        if (!slot.used || slot.in_place != output.state->in_place) continue;
        if (output.state->in_place ? slot.fd == output.state->fd && output.state->name == slot.name
                            : slot.folder == output.state->folder && output.state->temporary == slot.name)
            slot.used = false;
    }
}

// The folder part of a path, with its slash; empty for a bare name.
std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The folder part as a name to open or look up: "." for a bare name.
std::string folder_to_open(const std::string& path)
{
    const std::string folder = folder_of(path);
    return folder.empty() ? "." : folder;
}

std::string leaf_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where a chain of symbolic links ends: the file that writing to name would
// change, whether or not it exists yet. A loop is left as it is, for the
// open to fail on.
std::string follow_links(const std::string& name)
{
    std::string path = name;
    for (int hop = 0; hop < 40; ++hop) {
        char link[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), link, sizeof link - 1);
        if (length <= 0) return path;
        const std::string target(link, static_cast<std::size_t>(length));
        path = target[0] == '/' ? target : folder_of(path) + target;
    }
    return path;
}

// The temporaries for one target share a start: ".adpcm8-", a hash of the
// target's name, and "-". The process's ID follows, so that a later run can
// tell the leftover of a killed one.
std::string temporary_stem(const std::string& leaf)
{
    std::uint32_t hash = 2166136261u;
    for (const char c : leaf) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char stem[32];
    std::snprintf(stem, sizeof stem, ".adpcm8-%08x-", static_cast<unsigned>(hash));
    return stem;
}

// A fresh name for a temporary: hidden, and different for every process,
// moment and attempt (the caller tries again where one is taken).
std::string temporary_name(const std::string& leaf, int attempt)
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    char rest[64];
    std::snprintf(rest, sizeof rest, "%ld-%d-%lx.tmp", static_cast<long>(getpid()), attempt,
                  static_cast<unsigned long>(now.tv_nsec));
    return temporary_stem(leaf) + rest;
}

// A kill between naming a finished output and renaming it over its target
// cannot be caught, and leaves it under its temporary name. The next output
// to the same target removes such leftovers: those whose process no longer
// exists.
void remove_leftovers(const output_file& output)
{
    const int listed = openat(output.state->folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return;
    DIR* folder = fdopendir(listed);
    if (!folder) {
        close(listed);
        return;
    }
    const std::string stem = temporary_stem(output.state->leaf);
    while (const dirent* entry = readdir(folder)) {
        const char* name = entry->d_name;
        if (std::strncmp(name, stem.c_str(), stem.size()) != 0) continue;
        char* end = nullptr;
        const long pid = std::strtol(name + stem.size(), &end, 10);
        if (pid <= 0 || end == name + stem.size() || *end != '-' || pid == getpid()) continue;
        if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) unlinkat(output.state->folder, name, 0);
    }
    closedir(folder);
}

constexpr int name_attempts = 100;

// Creates a named temporary beside the target, with the mode that opening a
// new file would give it.
int create_temporary(output_file& output)
{
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        output.state->temporary = temporary_name(output.state->leaf, attempt);
        const outputs_held held;
        const int fd = openat(output.state->folder, output.state->temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            output.state->fd = fd;
            watch_output(output);
            return fd;
        }
        if (errno != EEXIST) break;
    }
    output.state->temporary.clear();
    return -1;
}

// Gives an unnamed file a temporary name beside its target. Called with the
// outputs held.
bool name_unnamed(output_file& output)
{
    char descriptor[64];
    std::snprintf(descriptor, sizeof descriptor, "/proc/self/fd/%d", output.state->fd);
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        output.state->temporary = temporary_name(output.state->leaf, attempt);
        if (linkat(AT_FDCWD, descriptor, output.state->folder, output.state->temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            watch_output(output);
            return true;
        }
        if (errno != EEXIST) break;
    }
    output.state->temporary.clear();
    return false;
}

// Whether a new file could not be made beside the target for a reason that
// writing the target in place would not meet: the folder forbids new names.
// A full disk, no free inode, a quota or a name too long would fail the
// in-place write too, after destroying the file.
bool only_in_place_works(int error) { return error == EACCES || error == EPERM; }

// Opens a new file beside the target, to replace it once complete. Unnamed
// where the file system allows (and a name can be given to it later through
// /proc), so that even a killed run leaves nothing behind. The replacement
// takes on the owner of the file it replaces now, and its mode at the
// commit, after the writes: a write by an ordinary user clears the setuid
// and setgid bits.
bool open_replacement(output_file& output, const struct stat* existing, [[maybe_unused]] bool unnamed)
{
#if ADPCM8_LINUX_CALLS && defined(O_TMPFILE)
    if (unnamed && access("/proc/self/fd", X_OK) == 0) {
        output.state->fd = openat(output.state->folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        output.state->unnamed = output.state->fd >= 0;
    }
#endif
    if (output.state->fd < 0 && create_temporary(output) < 0) return false;
    if (existing) {
        output.state->keep_mode = true;
        output.state->mode = existing->st_mode & 07777;
        if ((existing->st_uid != geteuid() || existing->st_gid != getegid()) &&
            fchown(output.state->fd, existing->st_uid, existing->st_gid) != 0) {
            discard_output(output);
            output.state->unnamed = false;
            output.state->keep_mode = false;
            errno = EPERM;
            return false;
        }
    }
    return true;
}

bool is_in_place_regular(const output_file& output) { return output.state->in_place && S_ISREG(output.state->opened.st_mode); }

// A regular file written in place and left incomplete is emptied and
// removed, if its name still stands for it.
void remove_in_place(const output_file& output)
{
    if (is_in_place_regular(output))
        drop_in_place(output.state->fd, output.state->name.c_str(), output.state->opened.st_dev, output.state->opened.st_ino);
}

void close_folder(output_file& output)
{
    if (output.state->folder >= 0) close(output.state->folder);
    output.state->folder = -1;
}

// Opens name for writing where it is, as opening it would: created or
// emptied, and watched for the interrupts when a regular file. It is opened
// without waiting first, as a FIFO with no reader yet would wait with the
// interrupts held back; such a FIFO is then waited for with them let in, as
// there is nothing of it to clean up.
void open_in_place(output_file& output)
{
    for (;;) {
        {
            const outputs_held held;
            output.state->fd = open(output.state->name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
            if (output.state->fd >= 0) {
                if (fstat(output.state->fd, &output.state->opened) != 0) output.state->opened = {};
                fcntl(output.state->fd, F_SETFL, fcntl(output.state->fd, F_GETFL) & ~O_NONBLOCK);
                if (is_in_place_regular(output)) watch_output(output);
                return;
            }
        }
        if (errno != ENXIO) return;
        const int fd = open(output.state->name.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat opened {};
        if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            output.state->fd = fd;
            output.state->opened = opened;
            return;
        }
        // A regular file took the FIFO's name meanwhile: opened again, to be
        // emptied and watched.
        close(fd);
    }
}

// A failed allocation, on any thread: the pending outputs are dropped, as an
// interrupt drops them, and the process fails with one line. The lock is
// never let go, so that the writing thread makes or writes in place no other
// file before the end; the exit runs nothing that the other threads may
// still be using.
[[noreturn]] void out_of_memory()
{
    outputsLock.lock();
    drop_pending_outputs();
    clear_progress_in_handler();
    std::fputs("out of memory\n", stdout);
    std::fflush(stdout);
    std::_Exit(-1);
}

} // namespace

void report_out_of_memory() { std::set_new_handler(out_of_memory); }

void fail(const char* format, const char* name)
{
    std::printf(format, name);
    std::exit(-1);
}

void prepare_standard_streams()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

program_arguments utf8_arguments(int argc, char** argv)
{
    program_arguments arguments {std::vector<std::string>(argv, argv + argc), {}};
    for (std::string& word : arguments.words) arguments.argv.push_back(word.data());
    arguments.argv.push_back(nullptr);
    return arguments;
}

std::FILE* open_source(const char* name)
{
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* source = fdopen(fd, "rb");
    if (!source) {
        if (errno == ENOMEM) out_of_memory();
        close(fd);
        return nullptr;
    }
    // Reads are large and go straight into the caller's buffer, without a
    // stdio copy.
    std::setvbuf(source, nullptr, _IONBF, 0);
    return source;
}

std::string temporary_folder()
{
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

std::FILE* open_temporary(const std::string& folder)
{
    int fd = -1;
#if ADPCM8_LINUX_CALLS && defined(O_TMPFILE)
    fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    // Elsewhere, and on a file system with no unnamed files, a named one
    // that is removed at once.
    if (fd < 0) {
        std::string name = folder + "/adpcm8-XXXXXX";
        fd = mkstemp(name.data());
        if (fd >= 0) {
            unlink(name.c_str());
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, "w+b");
    if (!file) {
        if (errno == ENOMEM) out_of_memory();
        close(fd);
    }
    return file;
}

std::int64_t file_length(std::FILE* file)
{
    if (fseeko(file, 0, SEEK_END) != 0) return -1;
    return ftello(file);
}

std::int64_t read_at(std::FILE* file, void* data, std::size_t size, std::int64_t offset)
{
    return pread(fileno(file), data, size, static_cast<off_t>(offset));
}

bool file_status(const char* name, struct stat& info) { return stat(name, &info) == 0; }

bool open_file_status(std::FILE* file, struct stat& info) { return fstat(fileno(file), &info) == 0; }

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool same_version(const struct stat& a, const struct stat& b)
{
    return same_file(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool same_file_name(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

bool same_entry(const std::string& a, const std::string& b)
{
    struct stat a_info {}, b_info {};
    return leaf_of(a) == leaf_of(b) && stat(folder_to_open(a).c_str(), &a_info) == 0 &&
           stat(folder_to_open(b).c_str(), &b_info) == 0 && same_file(a_info, b_info);
}

bool other_name_of_source(std::FILE*, const struct stat& source_info, const char* source_name,
                          const char* output_name)
{
    struct stat output {}, named_source {}, named_output {};
    if (stat(output_name, &output) != 0 || !same_file(output, source_info)) return false;
    const bool own_name = lstat(source_name, &named_source) == 0 && lstat(output_name, &named_output) == 0 &&
                          !S_ISLNK(named_source.st_mode) && !S_ISLNK(named_output.st_mode) &&
                          named_output.st_nlink == 1 && same_entry(source_name, output_name);
    return !own_name;
}

bool same_destination(const char* a, const char* b)
{
    struct stat a_info {}, b_info {};
    if (stat(a, &a_info) == 0 && stat(b, &b_info) == 0) return same_file(a_info, b_info);
    return same_entry(follow_links(a), follow_links(b));
}

bool output_name_usable(const char* name)
{
    const std::string target = follow_links(name);
    struct stat existing {};
    if (stat(target.c_str(), &existing) != 0 && errno != ENOENT) return false;
    struct stat folder_info {};
    return stat(folder_to_open(target).c_str(), &folder_info) == 0 && S_ISDIR(folder_info.st_mode);
}

output_file open_output(const char* name, const struct stat* keep, bool unnamed)
{
    output_file output;
    output.state.reset(new output_state);
    output.state->name = name;
    output.state->target = follow_links(output.state->name);
    output.state->leaf = leaf_of(output.state->target);

    // Only a regular file with no other name can be replaced by a new one;
    // anything else is written where it is.
    struct stat existing {};
    const bool exists = stat(output.state->target.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) return output; // too long, a folder not searchable, a loop
    if (!exists || (S_ISREG(existing.st_mode) && existing.st_nlink == 1)) {
        const std::string folder = folder_to_open(output.state->target);
#if defined(O_PATH)
        output.state->folder = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
        output.state->folder = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
        if (output.state->folder < 0) return output;
        remove_leftovers(output);
        if (open_replacement(output, exists ? &existing : nullptr, unnamed)) return output;
        const int error = errno;
        close_folder(output);
        if (!only_in_place_works(error)) return output;
    }

    output.state->in_place = true;
    if (keep && exists && same_file(existing, *keep)) {
        output.refused = true;
        return output;
    }
    open_in_place(output);
    return output;
}

bool output_ok(const output_file& output) { return output.state && output.state->fd >= 0; }

bool write_output(output_file& output, const void* data, std::size_t size)
{
    // A file in place is not written while it is emptied for a failure
    // elsewhere. The interrupts are let in: a FIFO or a device may keep a
    // write waiting.
    std::unique_lock<std::recursive_mutex> held(outputsLock, std::defer_lock);
    if (is_in_place_regular(output)) held.lock();
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t written = write(output.state->fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
        output.state->written += written;
    }
    return true;
}

bool start_write_out(output_file& output)
{
    if (!output_ok(output) || output.state->written == output.state->written_out) return false;
#if ADPCM8_LINUX_CALLS && defined(SYNC_FILE_RANGE_WRITE)
    sync_file_range(output.state->fd, output.state->written_out, output.state->written - output.state->written_out, SYNC_FILE_RANGE_WRITE);
#endif
    output.state->written_out = output.state->written;
    return true;
}

bool commit_output(output_file& output)
{
    if (!output.state) return false;
    const outputs_held held;
    if (output.state->in_place) {
        forget_output(output);
        const bool closed = close(output.state->fd) == 0;
        output.state->fd = -1;
        if (!closed) remove_in_place(output);
        return closed;
    }

    bool complete = !output.state->keep_mode || fchmod(output.state->fd, output.state->mode) == 0;
    complete = complete && (!output.state->unnamed || name_unnamed(output));
    complete = close(output.state->fd) == 0 && complete;
    output.state->fd = -1;
    complete = complete && renameat(output.state->folder, output.state->temporary.c_str(), output.state->folder, output.state->leaf.c_str()) == 0;
    if (!complete && !output.state->temporary.empty()) unlinkat(output.state->folder, output.state->temporary.c_str(), 0);
    forget_output(output);
    output.state->temporary.clear();
    close_folder(output);
    return complete;
}

void discard_output(output_file& output)
{
    if (!output.state) return;
    const outputs_held held;
    if (output.state->in_place) {
        remove_in_place(output);
        forget_output(output);
    } else if (!output.state->temporary.empty()) {
        unlinkat(output.state->folder, output.state->temporary.c_str(), 0);
        forget_output(output);
        output.state->temporary.clear();
    }
    if (output.state->fd >= 0) close(output.state->fd);
    output.state->fd = -1;
    close_folder(output);
}

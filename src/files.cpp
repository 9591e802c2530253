#include "files.h"
#include "platform.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The named temporaries of the outputs being written, so that an interrupt
// can remove them. Fixed storage: the handler may not allocate. A program
// writes one or two outputs at a time.
constexpr int max_pending = 4;
char pendingTemporaries[max_pending][PATH_MAX];

const int interruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_temporary_and_stop(int signal_number)
{
    for (const char* name : pendingTemporaries)
        if (name[0] != '\0') unlink(name);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// Remembers a named temporary and, the first time, has the interrupts that
// would end the process remove it first. Signals the caller chose to ignore
// stay ignored.
void watch_temporary(const std::string& name)
{
    static bool handlers_installed = false;
    for (char* slot : pendingTemporaries) {
        if (slot[0] != '\0' || name.size() >= PATH_MAX) continue;
        name.copy(slot, name.size());
        slot[name.size()] = '\0';
        break;
    }
    if (handlers_installed) return;
    handlers_installed = true;
    for (const int signal_number : interruptSignals) {
        struct sigaction current {};
        if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            std::signal(signal_number, remove_temporary_and_stop);
    }
}

void forget_temporary(const std::string& name)
{
    for (char* slot : pendingTemporaries)
        if (name == slot) slot[0] = '\0';
}

// Holds the interrupts back while the finished output is named and renamed,
// so that one arriving then finds either the old file or the new one.
sigset_t block_interrupts()
{
    sigset_t interrupts, previous;
    sigemptyset(&interrupts);
    for (const int signal_number : interruptSignals) sigaddset(&interrupts, signal_number);
    sigprocmask(SIG_BLOCK, &interrupts, &previous);
    return previous;
}

// The folder part of a path, with its slash; empty for a bare name.
std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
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

// A fresh name in folder for a temporary: hidden, and different for every
// process and call.
std::string temporary_name(const std::string& folder)
{
    static unsigned counter = 0;
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    char name[64];
    std::snprintf(name, sizeof name, ".adpcm8-%ld-%u-%lx.tmp", static_cast<long>(getpid()), counter++,
                  static_cast<unsigned long>(now.tv_nsec));
    return folder + name;
}

constexpr int name_attempts = 100;

// Creates a named temporary in folder, with the mode that opening a new
// file would give it.
int create_temporary(const std::string& folder, std::string& name)
{
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        name = temporary_name(folder);
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            watch_temporary(name);
            return fd;
        }
        if (errno != EEXIST) break;
    }
    name.clear();
    return -1;
}

// Gives an unnamed file a temporary name beside its target.
bool name_unnamed(output_file& output)
{
    char descriptor[64];
    std::snprintf(descriptor, sizeof descriptor, "/proc/self/fd/%d", output.fd);
    const std::string folder = folder_of(output.target);
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        output.temporary = temporary_name(folder);
        if (linkat(AT_FDCWD, descriptor, AT_FDCWD, output.temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno != EEXIST) break;
    }
    output.temporary.clear();
    return false;
}

// The replacement takes on the permission bits and owner of the file it
// replaces, as writing into that file would have kept them.
bool keep_owner_and_mode(int fd, const struct stat& existing)
{
    if ((existing.st_uid != geteuid() || existing.st_gid != getegid()) &&
        fchown(fd, existing.st_uid, existing.st_gid) != 0)
        return false;
    return fchmod(fd, existing.st_mode & 07777) == 0;
}

// Opens a new file beside the target, to replace it once complete. Unnamed
// where the file system allows (and a name can be given to it later through
// /proc), so that even a killed run leaves nothing behind.
bool open_replacement(output_file& output, const struct stat* existing, [[maybe_unused]] bool unnamed)
{
    const std::string folder = folder_of(output.target);
    const std::string open_folder = folder.empty() ? "." : folder;
#if ADPCM8_LINUX_CALLS && defined(O_TMPFILE)
    if (unnamed && access("/proc/self/fd", X_OK) == 0) {
        output.fd = open(open_folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        output.unnamed = output.fd >= 0;
    }
#endif
    if (output.fd < 0) output.fd = create_temporary(folder, output.temporary);
    if (output.fd < 0) return false;
    if (existing && !keep_owner_and_mode(output.fd, *existing)) {
        discard_output(output);
        output.unnamed = false;
        return false;
    }
    return true;
}

// A regular file written in place and left incomplete is removed, if its
// name still stands for it.
void remove_in_place(const output_file& output)
{
    struct stat named {};
    if (S_ISREG(output.opened.st_mode) && lstat(output.name.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
        same_file(named, output.opened))
        unlink(output.name.c_str());
}

} // namespace

void fail(const char* format, const char* name)
{
    std::printf(format, name);
    std::exit(-1);
}

void ignore_write_signals()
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
        close(fd);
        return nullptr;
    }
    // Reads are large and go straight into the caller's buffer, without a
    // stdio copy.
    std::setvbuf(source, nullptr, _IONBF, 0);
    return source;
}

std::int64_t file_length(std::FILE* file)
{
    if (fseeko(file, 0, SEEK_END) != 0) return -1;
    return ftello(file);
}

bool file_status(const char* name, struct stat& info) { return stat(name, &info) == 0; }

bool open_file_status(std::FILE* file, struct stat& info) { return fstat(fileno(file), &info) == 0; }

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

output_file open_output(const char* name, const struct stat* keep, bool unnamed)
{
    output_file output;
    output.name = name;
    output.target = follow_links(output.name);

    // Only a regular file with no other name can be replaced by a new one;
    // anything else is written where it is.
    struct stat existing {};
    // A name that cannot be looked up (too long, a folder not searchable) is
    // left for the open below to fail on.
    const bool exists = stat(output.target.c_str(), &existing) == 0;
    const bool replaceable = exists ? S_ISREG(existing.st_mode) && existing.st_nlink == 1 : errno == ENOENT;
    if (replaceable && open_replacement(output, exists ? &existing : nullptr, unnamed)) return output;

    output.in_place = true;
    if (keep && exists && same_file(existing, *keep)) {
        output.refused = true;
        return output;
    }
    output.fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (output.fd >= 0 && fstat(output.fd, &output.opened) != 0) output.opened = {};
    return output;
}

bool output_ok(const output_file& output) { return output.fd >= 0; }

bool write_output(output_file& output, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t written = write(output.fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
        output.written += written;
    }
    return true;
}

bool start_write_out(output_file& output)
{
    if (output.fd < 0 || output.written == output.written_out) return false;
#if ADPCM8_LINUX_CALLS && defined(SYNC_FILE_RANGE_WRITE)
    sync_file_range(output.fd, output.written_out, output.written - output.written_out, SYNC_FILE_RANGE_WRITE);
#endif
    output.written_out = output.written;
    return true;
}

bool commit_output(output_file& output)
{
    if (output.in_place) {
        const bool closed = close(output.fd) == 0;
        output.fd = -1;
        if (!closed) remove_in_place(output);
        return closed;
    }

    const sigset_t previous = block_interrupts();
    bool complete = !output.unnamed || name_unnamed(output);
    complete = close(output.fd) == 0 && complete;
    output.fd = -1;
    complete = complete && rename(output.temporary.c_str(), output.target.c_str()) == 0;
    if (!complete && !output.temporary.empty()) unlink(output.temporary.c_str());
    forget_temporary(output.temporary);
    output.temporary.clear();
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return complete;
}

void discard_output(output_file& output)
{
    if (output.fd >= 0) close(output.fd);
    output.fd = -1;
    if (output.in_place) {
        remove_in_place(output);
    } else if (!output.temporary.empty()) {
        unlink(output.temporary.c_str());
        forget_temporary(output.temporary);
        output.temporary.clear();
    }
}

// SPDX-License-Identifier: MIT
// The outputs: a new file beside the named one that takes its place once
// complete, or the named file written in place.
#include "platform/posix/layer.h"
#include "platform/calls.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

void output_state_deleter::operator()(output_state* state) const { delete state; }

namespace {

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

} // namespace

bool output_name_usable(const char* name)
{
    const std::string target = follow_links(name);
    struct stat existing {};
    if (stat(target.c_str(), &existing) != 0 && errno != ENOENT) return false;
    struct stat folder_info {};
    return stat(folder_to_open(target).c_str(), &folder_info) == 0 && S_ISDIR(folder_info.st_mode);
}

output_file open_output(const char* name, const file_identity* keep, bool unnamed)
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
    if (keep && exists && same_file(identity_of(existing), *keep)) {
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



// SPDX-License-Identifier: MIT
// Sources, temporaries, identities and names.
#include "platform/posix/layer.h"
#include "platform/calls.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// The folder part of a path, with its slash; empty for a bare name.
std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // The slash stays on, so a file in the root gives "/" and not the empty string of a bare name,
    // and a relative link target can be appended as it is.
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
    // The bound ends a loop of links, which readlink would otherwise follow for ever.
    for (int hop = 0; hop < 40; ++hop) {
        char link[PATH_MAX];
        // readlink writes no terminating null, so the length it returns is what delimits the
        // target.
        const ssize_t length = readlink(path.c_str(), link, sizeof link - 1);
        // Reached when path is no link, does not exist or cannot be read: in each case the chain
        // ends here.
        if (length <= 0) return path;
        const std::string target(link, static_cast<std::size_t>(length));
        // A relative target counts from the link's own folder: "out/a" linked to "b/c" leads to
        // "out/b/c".
        path = target[0] == '/' ? target : folder_of(path) + target;
    }
    return path;
}

void fail(const char* format, const char* name)
{
    std::printf(format, name);
    std::exit(-1);
}

program_arguments utf8_arguments(int argc, char** argv)
{
    program_arguments arguments {std::vector<std::string>(argv, argv + argc), {}};
    // The pointers go into the strings held in words, so they are taken only once words is
    // complete. A copy of the struct would still point into the original's strings.
    for (std::string& word : arguments.words) arguments.argv.push_back(word.data());
    arguments.argv.push_back(nullptr);
    return arguments;
}

std::FILE* open_source(const char* name)
{
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait here, before the check
    // below could turn it down.
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    // The check is made on the descriptor, not the name, so it holds for the very file that will
    // be read.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* source = fdopen(fd, "rb");
    if (!source) {
        // A shortage of memory inside stdio does not pass through the new handler, so it is sent
        // to the same ending by hand.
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
    // An empty TMPDIR counts as unset.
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
        // mkstemp puts the name it chose in place of the X's, so the unlink below removes the
        // right file. The open descriptor keeps the contents until it is closed.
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
    // The stream is left at its end: a caller that goes on to read it in order must seek back
    // first.
    if (fseeko(file, 0, SEEK_END) != 0) return -1;
    return ftello(file);
}

std::int64_t read_at(std::FILE* file, void* data, std::size_t size, std::int64_t offset)
{
    // pread takes its own offset and leaves the shared file position alone, which is what lets
    // threads read at once. It may return fewer bytes than asked for.
    return pread(fileno(file), data, size, static_cast<off_t>(offset));
}

file_identity identity_of(const struct stat& info)
{
    file_identity identity;
    identity.volume = static_cast<std::uint64_t>(info.st_dev);
    identity.index = static_cast<std::uint64_t>(info.st_ino);
    identity.kind = S_ISREG(info.st_mode) ? file_kind::regular : S_ISFIFO(info.st_mode) ? file_kind::fifo : file_kind::other;
    identity.size = static_cast<std::int64_t>(info.st_size);
    identity.modified_seconds = info.st_mtim.tv_sec;
    identity.modified_nanoseconds = info.st_mtim.tv_nsec;
    identity.changed_seconds = info.st_ctim.tv_sec;
    identity.changed_nanoseconds = info.st_ctim.tv_nsec;
    return identity;
}

namespace {

// Takes the result of stat or fstat as known. The status comes by reference, so it is read after
// that call has filled it; on failure info is left untouched.
bool status_of(int known, const struct stat& status, file_identity& info)
{
    if (known != 0) return false;
    info = identity_of(status);
    return true;
}

bool same_inode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

} // namespace

bool file_status(const char* name, file_identity& info)
{
    struct stat status {};
    return status_of(stat(name, &status), status, info);
}

bool open_file_status(std::FILE* file, file_identity& info)
{
    struct stat status {};
    return status_of(fstat(fileno(file), &status), status, info);
}

bool same_file(const file_identity& a, const file_identity& b) { return a.volume == b.volume && a.index == b.index; }

bool same_version(const file_identity& a, const file_identity& b)
{
    // The change time also catches a rewrite after which the modification time was set back. A
    // mere change of mode or links makes the versions differ too.
    return same_file(a, b) && a.size == b.size && a.modified_seconds == b.modified_seconds &&
           a.modified_nanoseconds == b.modified_nanoseconds && a.changed_seconds == b.changed_seconds &&
           a.changed_nanoseconds == b.changed_nanoseconds;
}

bool same_file_name(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

bool same_entry(const std::string& a, const std::string& b)
{
    struct stat a_info {}, b_info {};
    // The folders are compared by inode, so different spellings of one folder match. A folder that
    // cannot be looked up gives false.
    return leaf_of(a) == leaf_of(b) && stat(folder_to_open(a).c_str(), &a_info) == 0 &&
           stat(folder_to_open(b).c_str(), &b_info) == 0 && same_inode(a_info, b_info);
}

bool other_name_of_source(std::FILE*, const file_identity& source_info, const char* source_name,
                          const char* output_name)
{
    struct stat output {}, named_source {}, named_output {};
    if (stat(output_name, &output) != 0 || !same_file(identity_of(output), source_info)) return false;
    // lstat looks at the names themselves, where stat above followed links. For source "a.wav",
    // output "./a.wav" is its own name and gives false, while "b.wav" linked to it gives true.
    const bool own_name = lstat(source_name, &named_source) == 0 && lstat(output_name, &named_output) == 0 &&
                          !S_ISLNK(named_source.st_mode) && !S_ISLNK(named_output.st_mode) &&
                          named_output.st_nlink == 1 && same_entry(source_name, output_name);
    return !own_name;
}

bool same_destination(const char* a, const char* b)
{
    struct stat a_info {}, b_info {};
    if (stat(a, &a_info) == 0 && stat(b, &b_info) == 0) return same_inode(a_info, b_info);
    // At least one name could not be looked up, perhaps a file not made yet, so the places where
    // the two would be written are compared instead.
    return same_entry(follow_links(a), follow_links(b));
}


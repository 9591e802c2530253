// SPDX-License-Identifier: MIT
// The file layer on Windows. Names arrive in UTF-8 and are opened with the
// wide-character calls, so that any Unicode name works; both '\' and '/'
// separate folders. An output is written to a temporary in its folder and
// moved over the old file only once complete.
#include "platform/files.h"
#include "progress.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <new>
#include <windows.h>

// An output being written, as this layer keeps it.
struct output_state {
    int fd = -1;
    std::string name;      // as the caller gave it
    std::string target;    // the file replaced
    std::string leaf;      // target's name in its folder
    std::string temporary; // the new file's name, once it has one
    bool in_place = false;
    std::int64_t written = 0;     // bytes written so far
    std::int64_t written_out = 0; // of those, bytes whose writing out to the disk has begun
};

void output_state_deleter::operator()(output_state* state) const { delete state; }

namespace {

std::wstring wide(const char* utf8)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (length <= 0) return {};
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text.data(), length);
    text.resize(static_cast<std::size_t>(length - 1));
    return text;
}

std::string utf8(const wchar_t* text)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), length, nullptr, nullptr);
    bytes.resize(static_cast<std::size_t>(length - 1));
    return bytes;
}

// The named temporaries of the outputs being written, so that Ctrl-C or
// Ctrl-Break (or the console closing) can remove them: the console
// handler's table, with pendingLock and handler_installed the process's
// only mutable state here. Fixed storage: the
// handler runs on a thread of its own while the program goes on. The lock
// holds the handler off while a finished output is moved into place, so
// that it finds either the old file or the new one.
constexpr int max_pending = 4;
constexpr std::size_t max_temporary = 4096;
wchar_t pendingTemporaries[max_pending][max_temporary];
SRWLOCK pendingLock = SRWLOCK_INIT;

BOOL WINAPI remove_temporaries(DWORD)
{
    AcquireSRWLockExclusive(&pendingLock);
    for (const wchar_t* name : pendingTemporaries)
        if (name[0] != L'\0') DeleteFileW(name);
    ReleaseSRWLockExclusive(&pendingLock);
    clear_progress_in_handler();
    // Not handled: the default handler ends the process.
    return FALSE;
}

void watch_temporary(const std::wstring& name)
{
    AcquireSRWLockExclusive(&pendingLock);
    for (wchar_t* slot : pendingTemporaries) {
        if (slot[0] != L'\0' || name.size() >= max_temporary) continue;
        name.copy(slot, name.size());
        slot[name.size()] = L'\0';
        break;
    }
    ReleaseSRWLockExclusive(&pendingLock);
    catch_interrupts();
}

} // namespace

void catch_interrupts()
{
    static bool handler_installed = false;
    if (!handler_installed) handler_installed = SetConsoleCtrlHandler(remove_temporaries, TRUE) != 0;
}

namespace {

// Called with the lock held.
void forget_temporary(const std::wstring& name)
{
    for (wchar_t* slot : pendingTemporaries)
        if (name == slot) slot[0] = L'\0';
}

// The folder part of a path, with its separator (or the drive, as "C:");
// empty for a bare name.
std::string folder_of(const std::string& path)
{
    const std::size_t separator = path.find_last_of("\\/:");
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

std::string leaf_of(const std::string& path) { return path.substr(folder_of(path).size()); }

// The temporaries for one target share a start: ".adpcm8-", a hash of the
// target's name in capitals (names differing only in case are one file),
// and "-". The process's ID follows, so that a later run can tell the
// leftover of a killed one.
std::string temporary_stem(const std::string& leaf)
{
    const std::wstring given = wide(leaf.c_str());
    std::wstring name = given;
    if (!given.empty())
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, given.c_str(), static_cast<int>(given.size()),
                      name.data(), static_cast<int>(name.size()), nullptr, nullptr, 0);
    std::uint32_t hash = 2166136261u;
    for (const wchar_t c : name) hash = (hash ^ static_cast<std::uint16_t>(c)) * 16777619u;
    char stem[32];
    std::snprintf(stem, sizeof stem, ".adpcm8-%08x-", static_cast<unsigned>(hash));
    return stem;
}

// A fresh name in folder for a temporary, different for every process,
// moment and attempt (the caller tries again where one is taken).
std::string temporary_name(const std::string& folder, const std::string& leaf, int attempt)
{
    LARGE_INTEGER now {};
    QueryPerformanceCounter(&now);
    char rest[64];
    std::snprintf(rest, sizeof rest, "%lu-%d-%llx.tmp", GetCurrentProcessId(), attempt,
                  static_cast<unsigned long long>(now.QuadPart));
    return folder + temporary_stem(leaf) + rest;
}

// Whether the process with this ID is running and was started no later than
// a file it would have made: IDs are soon given to new processes again.
bool writer_running(DWORD pid, const FILETIME& made)
{
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    // A process of another user's is taken to be the writer.
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    FILETIME start {}, end {}, kernel {}, user {};
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    const bool earlier = !GetProcessTimes(process, &start, &end, &kernel, &user) || CompareFileTime(&start, &made) <= 0;
    CloseHandle(process);
    return running && earlier;
}

// A killed run (TerminateProcess, or a kill of the emulator's process)
// leaves its temporary behind. The next output to the same target removes
// such leftovers: those whose process no longer runs, and that no one has
// open.
void remove_leftovers(const output_file& output)
{
    const std::string folder = folder_of(output.state->target), stem = temporary_stem(output.state->leaf);
    WIN32_FIND_DATAW found {};
    const HANDLE search =
        FindFirstFileExW(wide((folder + stem + "*.tmp").c_str()).c_str(), FindExInfoBasic, &found,
                         FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = utf8(found.cFileName);
        if (name.compare(0, stem.size(), stem) != 0 || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            continue;
        char* end = nullptr;
        const unsigned long pid = std::strtoul(name.c_str() + stem.size(), &end, 10);
        if (end == name.c_str() + stem.size() || *end != '-' || writer_running(pid, found.ftCreationTime)) continue;
        // Opened with no sharing, it is deleted as it is closed; while any
        // process has it open, it is not opened at all.
        const HANDLE leftover = CreateFileW(wide((folder + name).c_str()).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (leftover != INVALID_HANDLE_VALUE) CloseHandle(leftover);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

constexpr int name_attempts = 100;

// The longest file name, in UTF-16 units, that NTFS and FAT's long names take.
constexpr std::size_t max_name_length = 255;

// Creates the temporary beside target, hidden until it takes the target's
// place. It may be deleted while open, so that the console handler can
// remove it.
bool create_temporary(output_file& output)
{
    const std::string folder = folder_of(output.state->target);
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        const std::string name = temporary_name(folder, output.state->leaf, attempt);
        const std::wstring wide_name = wide(name.c_str());
        const HANDLE handle = CreateFileW(wide_name.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS) continue;
            return false;
        }
        output.state->fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
        if (output.state->fd < 0) {
            CloseHandle(handle);
            DeleteFileW(wide_name.c_str());
            return false;
        }
        output.state->temporary = name;
        watch_temporary(wide_name);
        return true;
    }
    return false;
}

// An open handle on what a name stands for, without reading it: a file, a
// folder or a device.
HANDLE look_at(const std::wstring& name, DWORD flags = 0)
{
    return CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

bool same_identity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

// Whether another process has the existing file open without letting it be
// deleted, so that nothing can take its place.
bool held_open(const std::wstring& name)
{
    const HANDLE handle = CreateFileW(name.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    return handle == INVALID_HANDLE_VALUE &&
           (GetLastError() == ERROR_SHARING_VIOLATION || GetLastError() == ERROR_LOCK_VIOLATION);
}

// Whether the name itself is a symbolic link or another reparse point.
bool is_link(const std::wstring& name)
{
    const DWORD attributes = GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

} // namespace

void fail(const char* format, const char* name)
{
    std::printf(format, name);
    std::exit(-1);
}

void prepare_standard_streams()
{
    // The messages are the same bytes as elsewhere: "\n" ends a line.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

namespace {

// A failed allocation, on any thread: the temporaries are removed, as for
// Ctrl-C, and the process fails with one line. The lock is never let go, so
// that no other temporary is made or moved into place before the end.
[[noreturn]] void out_of_memory()
{
    AcquireSRWLockExclusive(&pendingLock);
    for (const wchar_t* name : pendingTemporaries)
        if (name[0] != L'\0') DeleteFileW(name);
    clear_progress_in_handler();
    std::fputs("out of memory\n", stdout);
    std::fflush(stdout);
    std::_Exit(-1);
}

} // namespace

void report_out_of_memory() { std::set_new_handler(out_of_memory); }

program_arguments utf8_arguments(int argc, char** argv)
{
    program_arguments arguments;
    int count = 0;
    wchar_t** wide_argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide_argv) {
        for (int i = 0; i < count; ++i) arguments.words.push_back(utf8(wide_argv[i]));
        LocalFree(wide_argv);
    } else {
        arguments.words.assign(argv, argv + argc);
    }
    for (std::string& word : arguments.words) arguments.argv.push_back(word.data());
    arguments.argv.push_back(nullptr);
    return arguments;
}

std::FILE* open_source(const char* name)
{
    const HANDLE handle = CreateFileW(wide(name).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    // Only a file on a disk has a length to take.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* source = _fdopen(fd, "rb");
    if (!source) {
        _close(fd);
        return nullptr;
    }
    std::setvbuf(source, nullptr, _IONBF, 0);
    return source;
}

std::string temporary_folder()
{
    wchar_t folder[MAX_PATH + 2] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH + 1) return ".";
    return utf8(folder);
}

std::FILE* open_temporary(const std::string& folder)
{
    wchar_t name[MAX_PATH] = {};
    if (GetTempFileNameW(wide(folder.c_str()).c_str(), L"a8", 0, name) == 0) return nullptr;
    // T: kept in memory where it can be; D: deleted once closed.
    std::FILE* file = _wfopen(name, L"w+bTD");
    if (!file) DeleteFileW(name);
    return file;
}

std::int64_t file_length(std::FILE* file)
{
    if (_fseeki64(file, 0, SEEK_END) != 0) return -1;
    return _ftelli64(file);
}

std::int64_t read_at(std::FILE* file, void* data, std::size_t size, std::int64_t offset)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    OVERLAPPED at {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (ReadFile(handle, data, wanted, &got, &at)) return got;
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

namespace {

// The C library's stat, with the volume serial number in st_dev and the
// file index in st_rdev (its low half) and st_ino (the next 16 bits, which
// with the low half make up an NTFS file record number).
bool status_by_handle(HANDLE handle, struct stat& info)
{
    BY_HANDLE_FILE_INFORMATION identity {};
    const int fd = GetFileInformationByHandle(handle, &identity)
                       ? _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY)
                       : -1;
    if (fd < 0) {
        CloseHandle(handle);
        return false;
    }
    const bool known = fstat(fd, &info) == 0;
    _close(fd);
    info.st_dev = identity.dwVolumeSerialNumber;
    info.st_rdev = identity.nFileIndexLow;
    info.st_ino = static_cast<decltype(info.st_ino)>(identity.nFileIndexHigh & 0xFFFF);
    return known;
}

} // namespace

bool file_status(const char* name, struct stat& info)
{
    const HANDLE handle = look_at(wide(name));
    if (handle == INVALID_HANDLE_VALUE) return false;
    return status_by_handle(handle, info);
}

bool open_file_status(std::FILE* file, struct stat& info)
{
    HANDLE duplicate = nullptr;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &duplicate, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return false;
    return status_by_handle(duplicate, info);
}

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_rdev == b.st_rdev && a.st_ino == b.st_ino;
}

// The C library's times here are whole seconds; the last write time is
// the change time there is.
bool same_version(const struct stat& a, const struct stat& b)
{
    return same_file(a, b) && a.st_size == b.st_size && a.st_mtime == b.st_mtime;
}

bool same_file_name(const char* a, const char* b) { return _stricmp(a, b) == 0; }

// Windows' names are case-insensitive, and a name that does not exist yet is
// compared by its full path.
bool same_destination(const char* a, const char* b)
{
    struct stat info_a {}, info_b {};
    if (file_status(a, info_a) && file_status(b, info_b)) return same_file(info_a, info_b);
    const auto full_path = [](const char* name) {
        const std::wstring relative = wide(name);
        const DWORD length = GetFullPathNameW(relative.c_str(), 0, nullptr, nullptr);
        if (length == 0) return relative;
        std::wstring path(length, L'\0');
        const DWORD written = GetFullPathNameW(relative.c_str(), length, path.data(), nullptr);
        path.resize(written < length ? written : 0);
        return path;
    };
    const std::wstring path_a = full_path(a), path_b = full_path(b);
    return !path_a.empty() && CompareStringOrdinal(path_a.c_str(), static_cast<int>(path_a.size()), path_b.c_str(),
                                                   static_cast<int>(path_b.size()), TRUE) == CSTR_EQUAL;
}

bool other_name_of_source(std::FILE* source, const struct stat&, const char* source_name, const char* output_name)
{
    const std::wstring output = wide(output_name);
    const HANDLE output_handle = look_at(output);
    if (output_handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION source_info {}, output_info {};
    const auto source_handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(source)));
    const bool same = GetFileInformationByHandle(source_handle, &source_info) &&
                      GetFileInformationByHandle(output_handle, &output_info) &&
                      same_identity(source_info, output_info);
    CloseHandle(output_handle);
    if (!same) return false;
    // One name, reached by another spelling of its path, is the source coded
    // over itself; a hard link or a symbolic link is another name.
    return output_info.nNumberOfLinks != 1 || is_link(output) || is_link(wide(source_name));
}

bool output_name_usable(const char* name)
{
    const std::wstring target = wide(name);
    const std::size_t name_start = target.find_last_of(L"\\/:") + 1;
    if (target.empty() || target.size() - name_start > max_name_length) return false;
    const std::string folder = folder_of(name);
    const DWORD attributes = GetFileAttributesW(wide(folder.empty() ? "." : folder.c_str()).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
    // The name is looked up as the output's would be: one that the system
    // refuses (as with < > ? * | or ") fails here, not once the output is
    // complete. So does a file that another process holds open.
    const HANDLE existing = look_at(target);
    if (existing == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    CloseHandle(existing);
    return !held_open(target);
}

output_file open_output(const char* name, const struct stat*, bool)
{
    output_file output;
    output.state.reset(new output_state);
    output.state->name = name;
    output.state->target = name;
    output.state->leaf = leaf_of(output.state->target);
    const std::wstring target = wide(name);
    // A name longer than the file system allows fails here, as opening it
    // would, and not only once the output is written.
    const std::size_t name_start = target.find_last_of(L"\\/:") + 1;
    if (target.size() - name_start > max_name_length) return output;

    // A device (NUL, CON) is written where it is; so is anything that is not
    // a file on a disk. A folder is not written at all, nor a file that
    // another process holds open.
    const HANDLE existing = look_at(target);
    if (existing != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info {};
        const bool disk_file = GetFileType(existing) == FILE_TYPE_DISK;
        const bool known = disk_file && GetFileInformationByHandle(existing, &info);
        CloseHandle(existing);
        if (known && ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || held_open(target))) return output;
        if (!disk_file) {
            output.state->in_place = true;
            const HANDLE device = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                              nullptr, OPEN_EXISTING, 0, nullptr);
            if (device != INVALID_HANDLE_VALUE)
                output.state->fd = _open_osfhandle(reinterpret_cast<intptr_t>(device), _O_WRONLY | _O_BINARY);
            return output;
        }
    }
    remove_leftovers(output);
    create_temporary(output);
    return output;
}

bool output_ok(const output_file& output) { return output.state && output.state->fd >= 0; }

bool write_output(output_file& output, const void* data, std::size_t size)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(output.state->fd));
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle, bytes, piece, &written, nullptr) || written == 0) return false;
        bytes += written;
        size -= written;
        output.state->written += written;
    }
    return true;
}

bool start_write_out(output_file& output)
{
    if (!output_ok(output) || output.state->written == output.state->written_out) return false;
    output.state->written_out = output.state->written;
    return true;
}

bool commit_output(output_file& output)
{
    if (!output.state) return false;
    const bool closed = _close(output.state->fd) == 0;
    output.state->fd = -1;
    if (output.state->in_place) return closed;

    const std::wstring temporary = wide(output.state->temporary.c_str()), target = wide(output.state->target.c_str());
    // The old file's attributes that say how to show or keep it, not what
    // it is, go to the new one; a new file is shown as any other. A
    // read-only old file is made writable to be replaced, and its
    // replacement read-only, as elsewhere a file's mode is kept.
    const DWORD old_attributes = GetFileAttributesW(target.c_str());
    const bool replacing = old_attributes != INVALID_FILE_ATTRIBUTES;
    constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD shown = replacing ? old_attributes & kept : GetFileAttributesW(temporary.c_str()) & ~FILE_ATTRIBUTE_HIDDEN;
    SetFileAttributesW(temporary.c_str(), shown != 0 ? shown : FILE_ATTRIBUTE_NORMAL);
    const bool read_only = replacing && (old_attributes & FILE_ATTRIBUTE_READONLY) != 0;
    AcquireSRWLockExclusive(&pendingLock);
    if (read_only) SetFileAttributesW(target.c_str(), old_attributes & ~FILE_ATTRIBUTE_READONLY);
    // ReplaceFileW keeps the old file's security and creation time too;
    // where there is no old file, or it cannot, the temporary is moved over
    // the name.
    bool complete = closed && ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                           REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                                           nullptr, nullptr);
    complete = complete || (closed && MoveFileExW(temporary.c_str(), target.c_str(),
                                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    if (read_only)
        SetFileAttributesW(target.c_str(), complete ? (shown | FILE_ATTRIBUTE_READONLY) : old_attributes);
    if (!complete) DeleteFileW(temporary.c_str());
    forget_temporary(temporary);
    ReleaseSRWLockExclusive(&pendingLock);
    output.state->temporary.clear();
    return complete;
}

void discard_output(output_file& output)
{
    if (!output.state) return;
    if (output.state->fd >= 0) _close(output.state->fd);
    output.state->fd = -1;
    if (output.state->temporary.empty()) return;
    const std::wstring temporary = wide(output.state->temporary.c_str());
    AcquireSRWLockExclusive(&pendingLock);
    DeleteFileW(temporary.c_str());
    forget_temporary(temporary);
    ReleaseSRWLockExclusive(&pendingLock);
    output.state->temporary.clear();
}

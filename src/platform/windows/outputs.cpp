// SPDX-License-Identifier: MIT
// The outputs on Windows: each is written to a temporary in its folder and
// moved over the old file only once complete.
#include "platform/windows/layer.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>

void output_state_deleter::operator()(output_state* state) const { delete state; }

namespace {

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

} // namespace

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

output_file open_output(const char* name, const file_identity*, bool)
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

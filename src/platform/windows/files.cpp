// SPDX-License-Identifier: MIT
// The file layer on Windows: sources, temporaries, identities and names.
// Names arrive in UTF-8 and are opened with the wide-character calls, so
// that any Unicode name works; both '\' and '/' separate folders.
#include "platform/windows/layer.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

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

// The folder part of a path, with its separator (or the drive, as "C:");
// empty for a bare name.
std::string folder_of(const std::string& path)
{
    const std::size_t separator = path.find_last_of("\\/:");
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

std::string leaf_of(const std::string& path) { return path.substr(folder_of(path).size()); }

// An open handle on what a name stands for, without reading it: a file, a
// folder or a device.
HANDLE look_at(const std::wstring& name, DWORD flags)
{
    return CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

namespace {

bool same_identity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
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

// The C library's stat, with the volume serial number and the file index
// (its low half and the next 16 bits, which together make up an NTFS file
// record number) for the file's identity.
bool status_by_handle(HANDLE handle, file_identity& info)
{
    BY_HANDLE_FILE_INFORMATION identity {};
    const int fd = GetFileInformationByHandle(handle, &identity)
                       ? _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY)
                       : -1;
    if (fd < 0) {
        CloseHandle(handle);
        return false;
    }
    struct stat status {};
    const bool known = fstat(fd, &status) == 0;
    _close(fd);
    info = {};
    info.volume = identity.dwVolumeSerialNumber;
    info.index = (static_cast<std::uint64_t>(identity.nFileIndexHigh & 0xFFFF) << 32) | identity.nFileIndexLow;
    info.kind = S_ISREG(status.st_mode) ? file_kind::regular : S_ISFIFO(status.st_mode) ? file_kind::fifo : file_kind::other;
    info.size = status.st_size;
    info.modified_seconds = status.st_mtime;
    return known;
}

} // namespace

bool file_status(const char* name, file_identity& info)
{
    const HANDLE handle = look_at(wide(name));
    if (handle == INVALID_HANDLE_VALUE) return false;
    return status_by_handle(handle, info);
}

bool open_file_status(std::FILE* file, file_identity& info)
{
    HANDLE duplicate = nullptr;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &duplicate, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return false;
    return status_by_handle(duplicate, info);
}

bool same_file(const file_identity& a, const file_identity& b) { return a.volume == b.volume && a.index == b.index; }

// The C library's times here are whole seconds; the last write time is
// the change time there is.
bool same_version(const file_identity& a, const file_identity& b)
{
    return same_file(a, b) && a.size == b.size && a.modified_seconds == b.modified_seconds;
}

bool same_file_name(const char* a, const char* b) { return _stricmp(a, b) == 0; }

// Windows' names are case-insensitive, and a name that does not exist yet is
// compared by its full path.
bool same_destination(const char* a, const char* b)
{
    file_identity info_a {}, info_b {};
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

bool other_name_of_source(std::FILE* source, const file_identity&, const char* source_name, const char* output_name)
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

// SPDX-License-Identifier: MIT
// Starting the programs on Windows: CreateProcessW with the arguments quoted
// as the C runtime splits them, standard output and error read from pipes.
// The POSIX-only options (limits, a closed output, one processor) are not
// offered here: the tests that need them are built for POSIX alone.
#include "support.h"

#include <map>
#include <thread>
#include <windows.h>

namespace {

std::wstring wide(const std::string& utf8)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, text.data(), length);
    text.resize(static_cast<std::size_t>(length - 1));
    return text;
}

// One argument as CommandLineToArgvW reads it back: quoted, with the
// backslashes before a quote doubled.
std::wstring quoted(const std::wstring& word)
{
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    text.append(2 * backslashes, L'\\');
    return text + L"\"";
}

std::wstring command_line(const std::string& program, const std::vector<std::string>& args)
{
    std::wstring line = quoted(wide(program));
    for (const std::string& arg : args) line += L" " + quoted(wide(arg));
    return line;
}

// exit(-1) shows as 255, as a POSIX shell sees it; a crash, whose status is
// an exception code, did not exit normally.
int exit_status(HANDLE process)
{
    DWORD code = 0;
    if (!GetExitCodeProcess(process, &code)) return -1;
    if (code <= 255) return static_cast<int>(code);
    return code == 0xFFFFFFFF ? 255 : -1;
}

// Starts the program with the given standard handles, inherited; returns
// the process, or nullptr.
HANDLE create(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& dir,
              HANDLE out, HANDLE err)
{
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process {};
    std::wstring line = command_line(program, args);
    const std::wstring application = wide(program);
    if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(), &startup,
                        &process))
        return nullptr;
    CloseHandle(process.hThread);
    return process.hProcess;
}

void read_all(HANDLE pipe, std::string& sink)
{
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) && got > 0) sink.append(chunk, got);
}

HANDLE inheritable_pipe(HANDLE& write_end)
{
    SECURITY_ATTRIBUTES inherit {sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) std::abort();
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    return read_end;
}

// The processes started by start_program, by their ids.
std::map<int, HANDLE>& startedProcesses()
{
    static std::map<int, HANDLE> processes;
    return processes;
}

} // namespace

run_result run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::filesystem::path& dir, const run_options&)
{
    HANDLE out_write = nullptr, err_write = nullptr;
    HANDLE out_read = inheritable_pipe(out_write), err_read = inheritable_pipe(err_write);
    const HANDLE process = create(program, args, dir, out_write, err_write);
    CloseHandle(out_write);
    CloseHandle(err_write);
    run_result result;
    if (!process) {
        CloseHandle(out_read);
        CloseHandle(err_read);
        return result;
    }
    std::thread out_reader(read_all, out_read, std::ref(result.out));
    std::thread err_reader(read_all, err_read, std::ref(result.err));
    // Killed after a minute, so that a hang shows as a failure.
    if (WaitForSingleObject(process, 60'000) != WAIT_OBJECT_0) TerminateProcess(process, 0xDEAD);
    out_reader.join();
    err_reader.join();
    CloseHandle(out_read);
    CloseHandle(err_read);
    result.status = exit_status(process);
    CloseHandle(process);
    return result;
}

int start_program(const std::string& program, const std::vector<std::string>& args,
                  const std::filesystem::path& dir)
{
    SECURITY_ATTRIBUTES inherit {sizeof inherit, nullptr, TRUE};
    const HANDLE null = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                    OPEN_EXISTING, 0, nullptr);
    const HANDLE process = create(program, args, dir, null, null);
    CloseHandle(null);
    if (!process) return -1;
    const int id = static_cast<int>(GetProcessId(process));
    startedProcesses()[id] = process;
    return id;
}

int finish_program(int pid)
{
    const auto found = startedProcesses().find(pid);
    if (found == startedProcesses().end()) return -1;
    WaitForSingleObject(found->second, INFINITE);
    const int status = exit_status(found->second);
    CloseHandle(found->second);
    startedProcesses().erase(found);
    return status;
}

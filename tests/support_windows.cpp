// SPDX-License-Identifier: MIT
// Starting the programs on Windows: CreateProcessW with the arguments quoted
// as the C runtime splits them, standard output and error read from pipes.
// The POSIX-only options (limits, a closed output, one processor) are not
// offered here: the tests that need them are built for POSIX alone.
#include "support.h"

#include <cstdio>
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
// an exception code, did not exit normally, and the code goes to the test's
// log so that the failure says what happened. failed_to_load tells a
// loader's failure: the program never reached main, so starting it again
// is safe, and it is the system's fault, not the program's.
int exit_status(HANDLE process, bool* failed_to_load = nullptr)
{
    DWORD code = 0;
    if (!GetExitCodeProcess(process, &code)) {
        std::fprintf(stderr, "harness: no exit code (error %lu)\n", GetLastError());
        return -1;
    }
    if (failed_to_load)
        *failed_to_load = code == 0xC0000135 || code == 0xC0000139 || code == 0xC000007B || code == 0xC0000142;
    if (code <= 255) return static_cast<int>(code);
    if (code == 0xFFFFFFFF) return 255;
    std::fprintf(stderr, "harness: the program ended with status 0x%08lx\n", code);
    return -1;
}

// Waits for the process to end, at most a minute so that a hang shows as a
// failure; a failed wait (the emulator's server busy) is tried again.
void await_exit(HANDLE process)
{
    const ULONGLONG deadline = GetTickCount64() + 60'000;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        const DWORD waited = WaitForSingleObject(process, left);
        if (waited == WAIT_OBJECT_0) return;
        if (waited == WAIT_FAILED && left > 0) {
            Sleep(10);
            continue;
        }
        std::fprintf(stderr, "harness: the program did not end within a minute; killed\n");
        TerminateProcess(process, 0xDEAD);
        WaitForSingleObject(process, INFINITE);
        return;
    }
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
    // A start that fails is tried a few times: under an emulator it can
    // fail now and then for reasons of its own.
    for (int attempt = 0;; ++attempt) {
        if (CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(),
                           &startup, &process))
            break;
        if (attempt == 4) {
            std::fprintf(stderr, "harness: can't start %s (error %lu)\n", program.c_str(), GetLastError());
            return nullptr;
        }
        Sleep(50);
    }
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

run_result run_once(const std::string& program, const std::vector<std::string>& args,
                    const std::filesystem::path& dir, bool& load_failed)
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
    await_exit(process);
    out_reader.join();
    err_reader.join();
    CloseHandle(out_read);
    CloseHandle(err_read);
    result.status = exit_status(process, &load_failed);
    CloseHandle(process);
    return result;
}

} // namespace

run_result run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::filesystem::path& dir, const run_options&)
{
    for (int attempt = 0;; ++attempt) {
        bool load_failed = false;
        run_result result = run_once(program, args, dir, load_failed);
        if (!load_failed || attempt == 2) return result;
    }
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
    while (WaitForSingleObject(found->second, INFINITE) == WAIT_FAILED) Sleep(10);
    const int status = exit_status(found->second);
    CloseHandle(found->second);
    startedProcesses().erase(found);
    return status;
}

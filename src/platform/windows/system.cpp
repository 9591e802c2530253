// SPDX-License-Identifier: MIT
#include "platform/system.h"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

int processor_count() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

// A job object's memory limit is not looked at: the threads' share is
// small beside it.
std::int64_t address_space_for_threads() { return -1; }

// What the programs link with, the mingw default.
std::int64_t thread_stack_bytes() { return 2 << 20; }

// The Windows build reads no sound files, and opens no library at run time.
void* open_shared_library(const char* name, int, std::string& why)
{
    why = std::string(name) + ": this build opens no library at run time";
    return nullptr;
}

void* shared_library_function(void*, const char*) { return nullptr; }

// Windows has no man: the zip carries the pages as text in doc\.
standard_error_hidden::standard_error_hidden()
{
    std::fflush(stderr);
    const int nowhere = _open("NUL", _O_WRONLY);
    if (nowhere < 0) return;
    saved = _dup(2);
    if (saved >= 0 && _dup2(nowhere, 2) != 0) {
        _close(saved);
        saved = -1;
    }
    _close(nowhere);
}

void standard_error_hidden::show()
{
    if (saved < 0) return;
    std::fflush(stderr);
    _dup2(saved, 2);
    _close(saved);
    saved = -1;
}

void print_manual_page_line(const char* program)
{
    std::printf("\t manual page : doc\\%s.txt in the unpacked zip\n", program);
}

// The Windows build has no --rate: the page at the top of the zip reads
// any recording.
const char* sound_file_hint() { return " (adpcm8.html, at the top of the unpacked zip, reads it as a sound file)"; }

// With mingw-w64's GCC 12 the C++ library's atomic wait can miss a wake-up
// (a conversion hung now and then under wine), so this waits on the
// address itself.
void sleep_while(const std::atomic<std::int64_t>& counter, std::int64_t value)
{
    WaitOnAddress(const_cast<std::atomic<std::int64_t>*>(&counter), &value, sizeof value, INFINITE);
}

void wake(std::atomic<std::int64_t>& counter) { WakeByAddressSingle(&counter); }

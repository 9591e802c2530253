// SPDX-License-Identifier: MIT
#include "platform/system.h"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <windows.h>

int processor_count() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

// The Windows build reads no sound files, and opens no library at run time.
void* open_shared_library(const char* name, int, std::string& why)
{
    why = std::string(name) + ": this build opens no library at run time";
    return nullptr;
}

void* shared_library_function(void*, const char*) { return nullptr; }

// Windows has no man: the zip carries the pages as text in doc\.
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

// SPDX-License-Identifier: MIT
// What the converter needs of the system besides its files: how many
// processors it may use, and a thread sleeping until a counter changes.
// One implementation for each system, in platform/<system>/system.cpp.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// The processors this process may run on.
int processor_count();

// The address space this process may still take for new threads, in bytes,
// under a limit on it (ulimit -v): 0 where its use can't be told, -1 where
// there is no limit. Under such a limit the allocator keeps one arena for all threads
// from then on (glibc would reserve 64 MB of address space for each one's
// own, where it can), so that a thread takes its stack and what it
// allocates, and no more.
std::int64_t address_space_for_threads();

// The address space each new thread takes for its stack.
std::int64_t thread_stack_bytes();

// A shared library opened at run time by its name and major version
// ("sndfile", 1 opens libsndfile.so.1 on Linux), and its functions; null,
// with the loader's reason in why, where it can't be had.
void* open_shared_library(const char* name, int version, std::string& why);
void* shared_library_function(void* library, const char* function);

// While one stands, what is written to standard error goes nowhere: the
// sound-file libraries' own notes (libmpg123 prints its resyncs there),
// which the program's one line of reason replaces.
struct standard_error_hidden {
    int saved = -1; // standard error as it was, to be put back
    standard_error_hidden();
    ~standard_error_hidden() { show(); }
    void show(); // puts it back now, as the end of its scope does
    standard_error_hidden(const standard_error_hidden&) = delete;
    standard_error_hidden& operator=(const standard_error_hidden&) = delete;
};

// The line of --help that says where the program's manual page is.
void print_manual_page_line(const char* program);

// What reads a source that the 8-bit path codes as something it is not,
// said after the warning about it: --rate, or where that build has none,
// the page that comes with it.
const char* sound_file_hint();

// Sleeps until counter may have changed from value; wake wakes the thread
// that sleeps on it.
void sleep_while(const std::atomic<std::int64_t>& counter, std::int64_t value);
void wake(std::atomic<std::int64_t>& counter);

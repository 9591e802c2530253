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

// A shared library opened at run time by its name and major version
// ("sndfile", 1 opens libsndfile.so.1 on Linux), and its functions; null,
// with the loader's reason in why, where it can't be had.
void* open_shared_library(const char* name, int version, std::string& why);
void* shared_library_function(void* library, const char* function);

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

// SPDX-License-Identifier: MIT
// Shared libraries opened at run time (the sound-file libraries of --rate),
// and their notes kept off standard error. One implementation for each
// system, in platform/<system>/library.cpp, so that only a program that
// opens one links the loader's calls.
#pragma once

#include <string>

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

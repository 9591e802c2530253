// Opening and closing the files at the programs' edges, with every failure
// returned to the caller.
#pragma once

#include <cstdint>
#include <cstdio>
#include <sys/stat.h>

// Prints one line, format with name for its placeholder, on standard output
// and ends the process with status -1.
[[noreturn]] void fail(const char* format, const char* name);

// Opens a source for unbuffered binary reading, without blocking on a FIFO. Returns
// nullptr unless it names a regular file that can be opened: anything else
// has no length to take.
std::FILE* open_source(const char* name);

// The whole length of an open file in bytes, found by seeking to its end;
// -1 when the seek or the position fails.
std::int64_t file_length(std::FILE* file);

// Whether two stat results describe the same file.
bool same_file(const struct stat& a, const struct stat& b);

struct output_file {
    std::FILE* stream; // nullptr when the file could not be opened
    struct stat opened;
    bool regular;
};

// Creates, or truncates, a file for binary writing.
output_file open_output(const char* name);

// Flushes and closes the output. When that fails, or the caller's writes
// were not complete, the file is removed, so that no truncated output passes
// for a finished one; but only if name still is the regular file that was
// opened, never what a link or a device name stands for. Returns whether the
// output is complete.
bool close_output(output_file& output, const char* name, bool complete);

// SPDX-License-Identifier: MIT
// What the POSIX layer's files.cpp, outputs.cpp and interrupts.cpp share: an
// output as the layer keeps it, the table of outputs that an interrupt
// cleans up, and paths.
#pragma once

#include "platform/files.h"

#include <mutex>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

// An output being written, as this layer keeps it.
struct output_state {
    int fd = -1;
    std::string name;      // as the caller gave it
    std::string target;    // the file replaced: name, or where its symbolic links lead
    int folder = -1;       // target's directory, where the new file is named
    std::string leaf;      // target's name in folder
    std::string temporary; // the new file's name in folder, once it has one
    bool in_place = false;
    bool unnamed = false;  // made with O_TMPFILE: it gets a name only when complete
    bool keep_mode = false; // the mode of the file replaced, given to the new one at the commit
    mode_t mode = 0;
    struct stat opened {}; // what was opened, to remove only that after a failure
    off_t written = 0;     // bytes written so far
    off_t written_out = 0; // of those, bytes whose writing out to the disk has begun
};

// Empties a regular file being written in place and removes it, if its name
// still stands for it; async-signal-safe.
void drop_in_place(int fd, const char* name, dev_t device, ino_t inode);

// Held by the writing thread while it makes, names, renames, removes or
// writes in place the files that the pending outputs list, and by a thread
// that runs out of memory while it removes them, so that neither finds the
// other's work half done. Taken again by a thread that holds it and runs
// out of memory there.
extern std::recursive_mutex outputsLock;

// While one stands, the interrupts are held back on this thread and the
// outputs are locked: one arriving meanwhile finds either the old file or
// the new one, and the pending outputs never half written.
struct outputs_held {
    sigset_t previous;
    outputs_held();
    ~outputs_held();
    outputs_held(const outputs_held&) = delete;
    outputs_held& operator=(const outputs_held&) = delete;
};

// Remembers an output for the interrupts, and forgets it. Called with the
// outputs held.
void watch_output(const output_file& output);
void forget_output(const output_file& output);

// A failed allocation, on any thread: the pending outputs are dropped, as an
// interrupt drops them, the clean-ups run, and the process fails with one
// line.
[[noreturn]] void out_of_memory();

// The folder part of a path, with its slash; empty for a bare name.
std::string folder_of(const std::string& path);

// The folder part as a name to open or look up: "." for a bare name.
std::string folder_to_open(const std::string& path);

std::string leaf_of(const std::string& path);

// Where a chain of symbolic links ends: the file that writing to name would
// change, whether or not it exists yet. A loop is left as it is, for the
// open to fail on.
std::string follow_links(const std::string& name);

// The layer's identity of a file from its status.
file_identity identity_of(const struct stat& info);

// SPDX-License-Identifier: MIT
// What the Windows layer's files.cpp, outputs.cpp and interrupts.cpp share: an
// output as the layer keeps it, the table of temporaries that Ctrl-C
// removes, names in UTF-8 and UTF-16, and paths.
#pragma once

#include "platform/files.h"

#include <string>
#include <windows.h>

// An output being written, as this layer keeps it.
struct output_state {
    int fd = -1;
    std::string name;      // as the caller gave it
    std::string target;    // the file replaced
    std::string leaf;      // target's name in its folder
    std::string temporary; // the new file's name, once it has one
    bool in_place = false;
    std::int64_t written = 0;     // bytes written so far
    std::int64_t written_out = 0; // of those, bytes whose writing out to the disk has begun
};

std::wstring wide(const char* utf8);
std::string utf8(const wchar_t* text);

// Held while a finished output is moved into place, so that the console
// handler finds either the old file or the new one.
extern SRWLOCK pendingLock;

// Remembers a temporary for the console handler, and installs it.
void watch_temporary(const std::wstring& name);
// Called with the lock held.
void forget_temporary(const std::wstring& name);

// The folder part of a path, with its separator (or the drive, as "C:");
// empty for a bare name.
std::string folder_of(const std::string& path);
std::string leaf_of(const std::string& path);

// An open handle on what a name stands for, without reading it: a file, a
// folder or a device.
HANDLE look_at(const std::wstring& name, DWORD flags = 0);

// Whether another process has the existing file open without letting it be
// deleted, so that nothing can take its place.
bool held_open(const std::wstring& name);

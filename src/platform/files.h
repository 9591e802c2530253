// SPDX-License-Identifier: MIT
// Opening and closing the files at the programs' edges, with every failure
// returned to the caller. One implementation for each system, in
// platform/<system>/files.cpp (sources, temporaries, identities and names)
// and outputs.cpp (the outputs), with their interrupts in interrupts.cpp.
#pragma once

#include "platform/interrupts.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Prints one line, format with name for its placeholder, on standard output
// and ends the process with status -1.
[[noreturn]] void fail(const char* format, const char* name);

// The program's arguments in UTF-8, with argv ending in a null pointer as
// main's does: on Windows taken from the wide-character command line, so
// that any file name can be given; elsewhere argv as it is.
struct program_arguments {
    std::vector<std::string> words;
    std::vector<char*> argv;
};
program_arguments utf8_arguments(int argc, char** argv);

// Opens a source for unbuffered binary reading, without blocking on a FIFO. Returns
// nullptr unless it names a regular file that can be opened: anything else
// has no length to take.
std::FILE* open_source(const char* name);

// The folder for temporary files: TMPDIR where it is set, else /tmp (on
// Windows, the system's folder for them).
std::string temporary_folder();

// A new file in folder, open for reading and writing, that is removed when
// it is closed or the process ends; unnamed from the start where the system
// allows. nullptr when it can't be made.
std::FILE* open_temporary(const std::string& folder);

// The whole length of an open file in bytes, found by seeking to its end;
// -1 when the seek or the position fails.
std::int64_t file_length(std::FILE* file);

// Reads up to size bytes from offset of an open file, from any number of
// threads at once; the count read, 0 at its end, -1 on failure. Where the
// stream is also read in order, that position is not kept on Windows.
std::int64_t read_at(std::FILE* file, void* data, std::size_t size, std::int64_t offset);

// What the layer tells of a file: which file it is, and enough to tell
// whether it changed. The system's own status stays inside the layer.
enum class file_kind { regular, fifo, other };
struct file_identity {
    std::uint64_t volume = 0; // the device, or on Windows the volume's serial number
    std::uint64_t index = 0;  // the inode, or on Windows the file index
    file_kind kind = file_kind::other;
    std::int64_t size = 0;
    std::int64_t modified_seconds = 0, modified_nanoseconds = 0;
    std::int64_t changed_seconds = 0, changed_nanoseconds = 0; // the status's change, where there is one
};

// The identity of a named file, or of an open one; false when it cannot be
// had.
bool file_status(const char* name, file_identity& info);
bool open_file_status(std::FILE* file, file_identity& info);

// Whether two results of file_status describe the same file.
bool same_file(const file_identity& a, const file_identity& b);

// Whether two results of file_status describe the same file unchanged: its
// size and its times of last change are the same too.
bool same_version(const file_identity& a, const file_identity& b);

// Whether two names in one folder are the name of one file: the same
// characters, or on a system whose names ignore case, the same but for case.
bool same_file_name(const char* a, const char* b);

// Whether two paths name one entry of one folder (symbolic links not
// followed): "a/x" and "a/./x", but not two links to one file.
bool same_entry(const std::string& a, const std::string& b);

// Whether writing to the two names would write one file, whether or not it
// exists yet: the same file, or one name in one folder once symbolic links
// are followed.
bool same_destination(const char* a, const char* b);
// Whether output_name, when it exists, is the open source (whose status is
// source_info) reached another way: through a symbolic link, as another
// hard link of it, or as a file mounted over the output's name. Writing it
// would destroy the source, and a name with a mount on it can't be
// replaced. The source's own name is the plain case of coding a file over
// itself, which works: the source is read in full before the new file
// replaces it.
bool other_name_of_source(std::FILE* source, const file_identity& source_info, const char* source_name,
                          const char* output_name);

// An output being written. Where it can be, the bytes go to a new file in
// the same directory, which takes the place of the named file only once it
// is complete, so that the named file only ever changes from one whole file
// to another. Where it cannot for a reason that writing in place does not
// share (a device or FIFO, a file with other hard links, a directory that
// forbids new names), the named file is written in place, as opening it for
// writing would. A full disk, no free inode or a name too long is never such
// a reason: the output is then not opened at all.
// What the system's layer keeps of it is its own: nothing above the layer
// looks inside.
struct output_state;
struct output_state_deleter {
    void operator()(output_state* state) const;
};
struct output_file {
    std::unique_ptr<output_state, output_state_deleter> state; // null until opened
    bool refused = false; // not opened: it could only be written in place over the file to keep
};

// Whether name is one that an output could be opened for, as far as can be
// told without making anything: not too long, in a folder that exists and
// can be searched, no loop of links. Lets a program fail before any work.
bool output_name_usable(const char* name);

// Starts an output for name. output_ok tells whether it could be opened.
// keep, when given, is a file that must not be written in place, as the
// source being read: an output that could only overwrite it is not opened.
// unnamed false gives the new file a name from the start, as where the file
// system cannot make unnamed files.
output_file open_output(const char* name, const file_identity* keep = nullptr, bool unnamed = true);
bool output_ok(const output_file& output);

// Writes all size bytes; false on any failure.
bool write_output(output_file& output, const void* data, std::size_t size);

// Starts writing the bytes written so far out to the disk, without waiting,
// where the system allows it: the work that the commit would otherwise do
// first. Returns whether there were any such bytes.
bool start_write_out(output_file& output);

// Closes the complete output and puts it in place of its name. Returns false
// when that fails; the name then stands for what it did before, except that a
// regular file written in place is emptied and, where its folder allows,
// removed, so that no truncated file passes for a finished one (never what a
// link or a device name stands for). An interrupt (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM or SIGPROF, where
// left at its default) does the same before the process ends.
bool commit_output(output_file& output);

// Drops an unfinished output, as a failed commit_output does.
void discard_output(output_file& output);

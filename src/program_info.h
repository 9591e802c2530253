// SPDX-License-Identifier: MIT
// --help, -h and --version, which every program answers when one of them is
// its only argument, before it looks at any file; and the options that
// come before the arguments.
#pragma once

#include "platform/files.h"

#include <optional>
#include <string>

// What every program does first: a failed write or allocation becomes a
// failure it reports, and the arguments are taken in UTF-8 (on Windows
// from the wide-character command line). argv ends in a null pointer, as
// main's does; program is argv[0], or name where there is none.
struct program_start {
    program_arguments arguments;
    int argc;
    char** argv;
    const char* program;
};
program_start start_program(int argc, char** native_argv, const char* name);

// Answers the option that is the only argument: --help or -h with the usage
// text (print_usage is given argv[0]) and a line naming the manual page of
// program (on Windows, its text in the zip), --version with "<program> <version>". Returns the exit status, 0
// or -1 when standard output did not take the text; nothing where the
// arguments are anything else. Beside other arguments these words are plain
// arguments, as they always were.
std::optional<int> answer_lone_option(int argc, char** argv, const char* program,
                                      void (*print_usage)(const char* invoked_as));

// Takes argv[first] when it is exactly option, moving first past it.
bool take_option(int argc, char** argv, int& first, const char* option);

// Whether word, where an option would stand, reads as an option that the
// program does not know (--rte): two dashes and a name, but not --help or
// --version, which beside other arguments are plain ones.
bool unknown_option(const char* word);

// Says what was wrong with the options, on one line after the program's
// name (as "adpcm8: --rte is not an option"), and returns -1, the status.
int refuse_option(const char* program, const std::string& problem);

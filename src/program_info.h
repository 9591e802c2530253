// SPDX-License-Identifier: MIT
// --help, -h and --version, which every program answers when one of them is
// its only argument, before it looks at any file.
#pragma once

enum class lone_option { none, help, version };

// The option that is the only argument, or none. Beside other arguments
// these words are plain arguments, as they always were.
lone_option find_lone_option(int argc, char** argv);

// The line that --help prints after the usage text, pointing at the manual
// page of program. Returns the exit status: 0, or -1 when standard output
// did not take the text.
int finish_help(const char* program);

// Prints "<program> <version>", the version of this build. Returns the exit
// status as finish_help does.
int print_version(const char* program);

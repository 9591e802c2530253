// SPDX-License-Identifier: MIT
// What the programs say that differs by system. One implementation for each
// system, in platform/<system>/system.cpp.
#pragma once

// The line of --help that says where the program's manual page is.
void print_manual_page_line(const char* program);

// What reads a source that the 8-bit path codes as something it is not,
// said after the warning about it: --rate, or where that build has none,
// the page that comes with it.
const char* sound_file_hint();

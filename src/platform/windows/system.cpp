// SPDX-License-Identifier: MIT
#include "platform/system.h"

#include <cstdio>

// Windows has no man: the zip carries the pages as text in doc\.
void print_manual_page_line(const char* program)
{
    std::printf("\t manual page : doc\\%s.txt in the unpacked zip\n", program);
}

// The Windows build has no --rate: the page at the top of the zip reads
// any recording.
const char* sound_file_hint() { return " (adpcm8.html, at the top of the unpacked zip, reads it as a sound file)"; }

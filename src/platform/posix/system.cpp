// SPDX-License-Identifier: MIT
#include "platform/system.h"

#include <cstdio>

// Prints one POSIX help line directly; returns the other text for callers.
void print_manual_page_line(const char* program) { std::printf("\t manual page : man %s\n", program); }

// A literal, so never freed; its leading space separates it from the warning.
const char* sound_file_hint() { return " (--rate HZ reads it as a sound file)"; }

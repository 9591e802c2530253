// SPDX-License-Identifier: MIT
// The programs' lines for what the face (adpcm8.h) returns: a failure's one
// line on standard output, naming the file, and the exit with -1.
#pragma once

#include "adpcm8/adpcm8.h"

// Returns where result is converted; otherwise prints the failure's line,
// naming the source, the tag or prepared (--prepared's file), and ends the
// process with -1.
void end_conversion(adpcm8::conversion_result result, const char* source_name, const char* tag,
                    const char* prepared);

// Returns where result is previewed; otherwise as end_conversion.
void end_preview(adpcm8::preview_result result, const char* input_name, const char* output_name);

// The line a build without the sound-file libraries gives for --rate.
void explain_unsupported_build();

// adpcm8's warning where the tag already ends in .dat (it writes
// <tag>.dat all the same).
void warn_about_tag(const char* tag);

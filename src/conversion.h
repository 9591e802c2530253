// SPDX-License-Identifier: MIT
// What every conversion speaks of, whatever its source: its results, the
// sink its bytes go to, the zero fill at its end and the cap (wave.h). Both
// pipelines, the 8-bit one (convert.h) and --rate's (convert_sound.h), sit
// on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include "platform/files.h"

#include "adpcm8/adpcm8.h"

#include "coding.h"
#include "wave.h"

// A conversion's result, and which coder it uses: the face's own
// (adpcm8.h).
using adpcm8::coder_choice;
using adpcm8::conversion_result;

// Receives the output's bytes in order, a piece at a time: the codes, then
// the zero fill, L / 2 bytes in all. Returns conversion_result::converted to
// go on, or the failure that ends the conversion.
using code_sink = conversion_result (*)(void* context, const std::uint8_t* bytes, std::size_t count);

// Once the coder is done, hands sink the zeros that fill the output up to
// half the source's length L, after the code_bytes codes that came of the
// samples. Returns codes_missing, with nothing handed to sink, where those
// are fewer than the samples' codes.
conversion_result write_zero_fill(std::int64_t code_bytes, std::int64_t samples, std::int64_t length, code_sink sink,
                             void* context);

// Whether <tag>.dat, output_name, may be written for the open source, of
// status info: converted, output_is_source where it is the source under
// another name, or cant_open_output where no output can be opened by that
// name. Every conversion asks it before any work.
conversion_result check_output_name(std::FILE* source, const file_identity& info, const char* source_name,
                                    const char* output_name);

// Threads for the least-squares coder of a conversion: one a processor, up
// to best_thread_count's bar, and no more than the address space left under
// a limit on it holds with room to spare, so that a limit under which one
// thread codes the sound never fails with more.
int conversion_best_threads();

// The least-squares coder of a conversion (coding.h's code_best) on
// conversion_best_threads, with the progress line shown meanwhile.
bool code_best_shown(const best_source& source, const best_sink& sink);

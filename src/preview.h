// SPDX-License-Identifier: MIT
// The preview: a .dat file decoded back into a WAVE file to listen to.
#pragma once

#include "wave.h"

#include "adpcm8/adpcm8.h"

#include <cstdint>

// The canonical 44-byte header of a PCM WAVE file: mono, 8-bit unsigned,
// sample_count samples at sample_rate.
void wave_header(std::uint8_t* header, std::uint32_t sample_rate, std::uint32_t sample_count);

using adpcm8::preview_result; // the face's own (adpcm8.h)

// Decodes the codes of input_name into the WAVE file output_name, one sample
// per code. output_name changes only when the whole preview is written.
preview_result write_preview(const char* input_name, const char* output_name, std::uint32_t sample_rate);

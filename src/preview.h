// SPDX-License-Identifier: MIT
// The preview: a .dat file decoded back into a WAVE file to listen to.
#pragma once

#include "wave.h"

#include <cstdint>

// The canonical 44-byte header of a PCM WAVE file: mono, 8-bit unsigned,
// sample_count samples at sample_rate.
void wave_header(std::uint8_t* header, std::uint32_t sample_rate, std::uint32_t sample_count);

enum class preview_result {
    previewed,
    cant_open_input,
    input_too_long, // its samples would not fit the 32-bit sizes of a RIFF file
    output_is_input,
    cant_open_output,
    cant_read_input,
    cant_write_output,
};

// Decodes the codes of input_name into the WAVE file output_name, one sample
// per code. output_name changes only when the whole preview is written.
preview_result write_preview(const char* input_name, const char* output_name, std::uint32_t sample_rate);

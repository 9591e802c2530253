// SPDX-License-Identifier: MIT
// The preview: a .dat file decoded back into a WAVE file to listen to.
#pragma once

#include "wave.h"

#include <cstdint>

inline constexpr std::int64_t default_sample_rate = 8000;
inline constexpr std::int64_t max_sample_rate = 384000;

// A sample rate given on the command line: a whole number from 1 to
// max_sample_rate, digits only. Returns -1 for anything else.
std::int64_t parse_sample_rate(const char* text);

// The canonical 44-byte header of a PCM WAVE file: mono, 8-bit unsigned,
// sample_count samples at sample_rate.
void wave_header(std::uint8_t* header, std::uint32_t sample_rate, std::uint32_t sample_count);

// Decodes the codes of input_name into the WAVE file output_name, one sample
// per code. Returns only after a complete preview; on any failure prints one
// line and ends the process with -1, leaving no partial output behind.
void adp_decode(const char* input_name, const char* output_name, std::uint32_t sample_rate);

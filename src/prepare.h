// SPDX-License-Identifier: MIT
// A sound file of any common format made ready for the coder (--rate): read
// a block at a time, mixed to mono, resampled (and low-passed, if asked) and
// peak-normalised.
// The prepared sound waits in an unnamed temporary file (in TMPDIR), so
// memory stays the same at any length, and the coders read it back as targets.
#pragma once

#include "adpcm8/adpcm8.h"

#include <cstdint>
#include <cstdio>

// How a sound is prepared, and the rates asked for: the face's own
// (adpcm8.h). By default no low-pass (the resampler band-limits already),
// and the peak chosen for each sound.
using adpcm8::highest_rate;
using adpcm8::lowest_rate;
using adpcm8::preparation;

// The prepared samples, in -1 to 1 before gain: count of them (at most the
// cap on samples), in a temporary file that close_prepared removes; the
// peak they are brought to, when normalised.
struct prepared_sound {
    std::FILE* samples = nullptr;
    std::int64_t count = 0;
    double gain = 1;
    double peak_db = 0;
};

enum class preparation_result { prepared, cant_read, cant_write_temporary, unsupported_build };

// Prepares the sound file name. On a failure to read it, libsndfile's reason
// (or the loader's) goes to standard error as "adpcm8: <name>: <reason>".
// The temporary file is made in temporary_folder(); cant_write_temporary
// where it can't be made or written, with nothing on standard error.
preparation_result prepare_sound(const char* name, const preparation& how, prepared_sound& sound);

// Targets of count samples from first: 128 + 128 gain x, clamped to 0..255,
// rounded to sixteenths (0..4080) or to whole levels (0..255).
bool read_targets(const prepared_sound& sound, std::int64_t first, std::uint16_t* targets, std::int64_t count);
bool read_levels(const prepared_sound& sound, std::int64_t first, std::uint8_t* levels, std::int64_t count);

// Writes the prepared sound to name as 32-bit float mono WAVE at rate: the
// samples the coders aim at, gain applied, so that coding that file with
// no low-pass and no normalisation gives the same codes. false on failure.
bool write_prepared(const prepared_sound& sound, const char* name, int rate);

void close_prepared(prepared_sound& sound);

// SPDX-License-Identifier: MIT
// The one door into the coders: the 8-bit pipeline (convert.cpp), --rate's
// prepared targets (convert_sound.cpp) and the C++ library (adpcm8.cpp) all
// pick and set up their coder here (its kernel, window, checkpoints,
// threads and progress), so that each gives the same bytes for the same
// sound by construction; the preview and --peak auto's trial coding reach
// the format (codec/adpcm.h: the decoder, the states) through it too. It
// speaks the codec's own types, and needs nothing of the system: the page
// builds it too. The programs' threads and progress line are
// conversion.h's.
#pragma once

#include "codec/best.h"
#include "codec/lane_coder.h"

#include <cstdint>

// The default coder, with the chosen kernels, each block going on from
// where the last one left it.
struct default_coder {
    lane_coder lanes;
    adpcm_state state = start_state;
};

default_coder make_default_coder();

// Codes count levels (8-bit samples), two codes to a byte, into codes.
void encode_default(default_coder& coder, std::uint8_t* codes, const std::uint8_t* levels, std::int64_t count);

// The least-squares coder with the chosen kernel, its window and
// checkpoints as a sound of sample_count samples needs them; of any length
// at most sample_count it codes alike (std::numeric_limits<std::int64_t>::max():
// of every length).
best_coder make_sound_coder(std::int64_t sample_count);

// Codes source (its samples, or its targets) into sink with coder, made
// again (make_sound_coder) where it has no kernel yet or is too small for
// source's length, on threads, told (where given) hearing of its progress.
// Returns what encode_best returns.
bool code_best(best_coder& coder, const best_source& source, const best_sink& sink, int threads,
               const best_progress* told = nullptr);

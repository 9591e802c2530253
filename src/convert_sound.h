// SPDX-License-Identifier: MIT
// A conversion of a sound file of any common format (--rate): prepared
// first (prepare.h), then coded against the targets it gives.
#pragma once

#include "conversion.h"
#include "prepare.h"

// Codes a prepared sound into sink: the default coder codes each target
// rounded to a whole level, the least-squares one the targets themselves.
// The output has the shape it has for an 8-bit source of the same number
// of samples: the codes, then the zero fill.
conversion_result code_prepared(const prepared_sound& sound, code_sink sink, void* context, coder_choice coder);

// Prepares source and codes it into sink; cant_read_source when it cannot
// be read as a sound.
conversion_result code_sound(const char* source_name, const preparation& how, code_sink sink, void* context,
                             coder_choice coder);

// Into <tag>.dat, which changes only when the conversion succeeds.
conversion_result convert_sound(const char* source_name, const char* tag, const preparation& how,
                                coder_choice coder);

// SPDX-License-Identifier: MIT
// One conversion: source file in, <tag>.dat out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "conversion.h"

// The source's first header_size bytes are skipped unread.

// The whole conversion, with any failure returned. <tag>.dat changes only
// when the conversion succeeds, from its old content to the new.
conversion_result convert(const char* source_name, const char* tag, coder_choice coder = coder_choice::greedy);

// Reads the source and codes it block by block, handing every output byte to
// sink. Returns converted, cant_open_source, cant_read_source, or what the
// sink returned. The sink is never called when the source cannot be opened.
conversion_result code_source(const char* source_name, code_sink sink, void* context,
                              coder_choice coder = coder_choice::greedy);

// The steps of code_source, for callers that look at the source in between.

struct source_file {
    std::FILE* stream;
    std::int64_t length; // L: the whole length, capped at length_cap
    file_identity info;
};

// Opens the source, takes its length and looks at its header, warning on
// standard error when it is not the canonical one.
conversion_result open_source_file(const char* name, source_file& source);

// Codes the samples of an opened source into sink, and closes the source.
// idle, when given, is called with context whenever the coder is behind:
// work of the sink's that may as well be done then. It returns whether it
// did any.
conversion_result code_samples(source_file& source, code_sink sink, void* context,
                               bool (*idle)(void* context) = nullptr, coder_choice coder = coder_choice::greedy);

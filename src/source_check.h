// SPDX-License-Identifier: MIT
// A look at the source's first 44 bytes, to warn when they are not the
// canonical header that the coder assumes. It never changes what is coded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What the header shows, when it is not that of a canonical 8-bit mono PCM
// WAVE file ("RIFF", "WAVE", a 16-byte "fmt " chunk of PCM, 1 channel, 8 bits,
// then "data" at offset 36), and what that means for the output: the rest of
// a sentence that starts with the source's name. Empty for a canonical
// header. header holds the first header_bytes bytes (at most 44) of a file
// whose samples past them, as they will be coded, are sample_count.
std::string source_warning(const std::uint8_t* header, std::size_t header_bytes, std::int64_t sample_count);

// Prints "adpcm8: warning: <name> <warning>" on standard error, when there
// is a warning.
void warn_about_source(const char* name, const std::string& warning);

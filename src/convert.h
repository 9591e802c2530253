// One conversion: source file in, <tag>.dat out.
#pragma once

#include <cstdint>
#include <cstdio>

// Bytes at the start of the source that are skipped unread: the length of a
// canonical RIFF WAVE header.
inline constexpr std::int64_t header_size = 44;

// Converts the source into <tag>.dat. Returns only after a complete
// conversion; on any failure prints one line and ends the process with -1.
void adp_encode(const char* source_name, const char* tag);

// The steps below return their failure instead of ending the process.

// The source's whole length in bytes, header included, capped at the size of
// wavebuf; -1 when it cannot be taken.
std::int64_t source_length(std::FILE* source);

// Reads up to length bytes from past the header into samples. Returns the
// number of bytes that arrived (a short read at end of file is no error), or
// -1 on a read error.
std::int64_t read_samples(std::FILE* source, std::int64_t length, std::uint8_t* samples);

enum class conversion_result { converted, cant_open_source, cant_read_source, cant_open_output, cant_write_output };

// The whole conversion, with any failure returned. It relies on adpbuf
// holding zeros past the coded bytes, as it does once in a fresh process.
conversion_result convert(const char* source_name, const char* tag);

// The two buffers a conversion works in, static for the whole run.
#pragma once

#include <cstddef>
#include <cstdint>

// Capacity of wavebuf, and so the cap on the source length.
inline constexpr std::int64_t wavebuf_size = 100 * 1'048'576;
inline constexpr std::int64_t adpbuf_size = wavebuf_size / 2;

// One unsigned 8-bit sample per byte.
extern std::uint8_t wavebuf[wavebuf_size];
// Two 4-bit codes per byte.
extern std::uint8_t adpbuf[adpbuf_size];

// Asks for huge pages over the part of both buffers that a source of
// source_length bytes will use, where the platform offers them; this spares
// tens of thousands of page faults on a large source. Only a hint: nothing
// depends on it succeeding.
void prepare_buffers(std::int64_t source_length);

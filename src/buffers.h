// The two buffers a conversion streams through, static for the whole run.
#pragma once

#include <cstddef>
#include <cstdint>

// Samples read and coded at a time. Even, so that no pair of codes is split
// between blocks; the size was chosen by measurement, to stay in cache.
inline constexpr std::int64_t block_samples = 2 * 1'048'576;

// One unsigned 8-bit sample per byte.
extern std::uint8_t wavebuf[block_samples];
// Two 4-bit codes per byte.
extern std::uint8_t adpbuf[block_samples / 2];

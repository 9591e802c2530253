// SPDX-License-Identifier: MIT
// The buffers a conversion streams through, static for the whole run: a
// few slots, so that blocks can be read and written while others are coded.
#pragma once

#include <cstddef>
#include <cstdint>

// Samples read and coded at a time: about 1 MiB, which measured as fast as
// anything from 256 KiB to 4 MiB. Even, so that no pair of codes is split
// between blocks; and a multiple of 4,096 that is not one of 64 * 4,096, so
// that the lane coder cuts each block into segments with nothing left over
// for the one-at-a-time coder, at strides that are not powers of two.
inline constexpr std::int64_t block_samples = 255 * 4096;

// Blocks in flight at most: one being coded, one read ahead, one being
// written. A fourth was a few percent faster on some sources, not on
// others, and took the peak resident memory of a 100 MiB loud drifting tone
// to 8.1 MB, at the limit of 8 MiB; with three it is 6.3 MB.
inline constexpr int slot_count = 3;

// One unsigned 8-bit sample per byte.
extern std::uint8_t wavebuf[slot_count][block_samples];
// Two 4-bit codes per byte.
extern std::uint8_t adpbuf[slot_count][block_samples / 2];

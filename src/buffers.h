// SPDX-License-Identifier: MIT
// The buffers a conversion streams through, owned by the conversion: a few
// slots, so that blocks can be read and written while others are coded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Samples read and coded at a time: as fast as any size measured, and small
// enough for the memory bar. Even, so that no pair of codes is split
// between blocks; and a length that the lane coder cuts into whole
// segments, nothing left over for the serial coder, at strides that are not
// powers of two (docs/constants.md#blocks).
inline constexpr std::int64_t block_samples = 255 * 4096;

// Blocks in flight at most: one being coded, one read ahead, one being
// written. One more gained on some sources only, and took the peak memory
// past the bar (docs/constants.md#blocks).
inline constexpr int slot_count = 3;

struct alignas(64) sample_block {
    std::uint8_t bytes[block_samples]; // one unsigned 8-bit sample per byte
};
struct alignas(64) code_block {
    std::uint8_t bytes[block_samples / 2]; // two 4-bit codes per byte
};

// Left unset: each block is written before it is read.
struct stream_buffers {
    std::unique_ptr<sample_block[]> wavebuf = std::make_unique_for_overwrite<sample_block[]>(slot_count);
    std::unique_ptr<code_block[]> adpbuf = std::make_unique_for_overwrite<code_block[]>(slot_count);
};

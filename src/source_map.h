// SPDX-License-Identifier: MIT
// Blocks of a source read in place: mapped from the file, so that the
// samples reach the coder without a copy. Should the file shrink while a
// block is mapped, reading the pages past its new end would end the process
// with SIGBUS; a handler maps zeros there instead and notes it, so that the
// conversion can fail as a read would.
#pragma once

#include <cstddef>
#include <cstdint>

// Blocks mapped at once at most: one for each of the converter's slots.
inline constexpr int mapped_block_count = 3;

struct mapped_block {
    void* base = nullptr;
    std::size_t length = 0;
    const std::uint8_t* bytes = nullptr; // the block's first byte
};

// Maps count bytes of the file fd from offset as block number slot (below
// mapped_block_count). Returns false where the file cannot be mapped.
bool map_block(int fd, std::int64_t offset, std::int64_t count, int slot, mapped_block& block);
void unmap_block(int slot, mapped_block& block);

// Whether a mapped file was found shorter than its mapping since the last
// forget_shrinking().
bool mapped_file_shrank();
void forget_shrinking();

// SPDX-License-Identifier: MIT
// Blocks of a source read in place: mapped from the file, so that the
// samples reach the coder without a copy. Should the file shrink while a
// block is mapped, reading the pages past its new end would end the process
// with SIGBUS; a handler maps zeros there instead and notes it in the
// block's entry, so that the conversion can fail as a read would.
#pragma once

#include <cstddef>
#include <cstdint>

// Blocks mapped at once at most, in the whole process: the handler's table
// has an entry for each. Where it is full, a block is read instead.
inline constexpr int mapped_block_count = 24;

struct mapped_block {
    void* base = nullptr;
    std::size_t length = 0;
    const std::uint8_t* bytes = nullptr; // the block's first byte
    int entry = -1;                      // in the handler's table
};

// Maps count bytes of the file fd from offset. Returns false where the file
// cannot be mapped, or the handler's table is full.
bool map_block(int fd, std::int64_t offset, std::int64_t count, mapped_block& block);
void unmap_block(mapped_block& block);

// Whether the block's file was found shorter than its mapping, so that
// some of its bytes read as zeros.
bool block_shrank(const mapped_block& block);

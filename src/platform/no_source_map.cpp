// SPDX-License-Identifier: MIT
// For a system that maps no block (Windows): every block is read into the
// converter's buffers, and a source that shrinks shows as a short read.
#include "platform/source_map.h"

bool map_block(int, std::int64_t, std::int64_t, mapped_block&) { return false; }
void unmap_block(mapped_block& block) { block = {}; }
bool block_shrank(const mapped_block&) { return false; }

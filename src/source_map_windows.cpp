// SPDX-License-Identifier: MIT
// Windows: no block is mapped, so every block is read into the converter's
// buffers, and a source that shrinks shows as a short read.
#include "source_map.h"

bool map_block(int, std::int64_t, std::int64_t, int, mapped_block&) { return false; }
void unmap_block(int, mapped_block& block) { block = {}; }
bool mapped_file_shrank() { return false; }
void forget_shrinking() {}

// SPDX-License-Identifier: MIT
#include "buffers.h"

// Both row sizes are multiples of 64, so every slot starts aligned.
alignas(64) std::uint8_t wavebuf[slot_count][block_samples];
alignas(64) std::uint8_t adpbuf[slot_count][block_samples / 2];

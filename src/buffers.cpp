#include "buffers.h"

alignas(64) std::uint8_t wavebuf[block_samples];
alignas(64) std::uint8_t adpbuf[block_samples / 2];

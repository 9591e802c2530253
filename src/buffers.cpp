#include "buffers.h"

alignas(64) std::uint8_t wavebuf[2][block_samples];
alignas(64) std::uint8_t adpbuf[2][block_samples / 2];

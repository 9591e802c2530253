// SPDX-License-Identifier: MIT
#include "codec/adpcm.h"

// Each byte gives two samples, high four bits first (0x3A applies 3, then 10), so samples needs
// room for 2 * code_bytes; state is left ready for the next block.
void decode_from(std::uint8_t* samples, const std::uint8_t* codes, std::int64_t code_bytes, adpcm_state& state)
{
    for (std::int64_t i = 0; i < code_bytes; ++i) {
        apply_code(state, codes[i] >> 4);
        samples[2 * i] = static_cast<std::uint8_t>(state.predicted);
        apply_code(state, codes[i] & 0x0F);
        samples[2 * i + 1] = static_cast<std::uint8_t>(state.predicted);
    }
}

void decode(std::uint8_t* samples, const std::uint8_t* codes, std::int64_t code_bytes)
{
    adpcm_state state = start_state;
    decode_from(samples, codes, code_bytes, state);
}

// SPDX-License-Identifier: MIT
#include "codec/adpcm.h"

void encode_serial(std::uint8_t* codes, const std::uint8_t* samples, std::int64_t sample_count,
                   adpcm_state& state)
{
    std::int64_t i = 0;
    for (; i + 1 < sample_count; i += 2) {
        const int high = encode_sample(state, samples[i]);
        const int low = encode_sample(state, samples[i + 1]);
        codes[i / 2] = static_cast<std::uint8_t>((high << 4) | low);
    }
    // An odd last sample still moves the state; its code has no byte to go in.
    if (i < sample_count) encode_sample(state, samples[i]);
}

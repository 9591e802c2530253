// SPDX-License-Identifier: MIT
// The library's decoder (adpcm8::preview, the device's decoder) on
// arbitrary code bytes: exactly two samples per byte, each the prediction
// that the format's rule (apply_code) reaches after its code, high nibble
// first, from the start state.
#include "adpcm8/adpcm8.h"
#include "codec/adpcm.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> dat(data, size);

    // Buffers of exactly twice the input: a write past them is caught by the
    // address checks, and two different prefills show every byte written.
    std::vector<std::uint8_t> whole(2 * size, 0x00), again(2 * size, 0xFF);
    adpcm8::preview(dat, whole.data());
    adpcm8::preview(dat, again.data());
    if (whole != again) __builtin_trap();

    adpcm_state state = start_state;
    for (std::size_t i = 0; i < size; ++i) {
        apply_code(state, data[i] >> 4);
        if (whole[2 * i] != state.predicted) __builtin_trap();
        apply_code(state, data[i] & 0x0F);
        if (whole[2 * i + 1] != state.predicted) __builtin_trap();
    }
    return 0;
}

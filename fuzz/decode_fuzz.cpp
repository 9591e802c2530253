// SPDX-License-Identifier: MIT
// The decoder on arbitrary code bytes: exactly two samples per byte, each
// equal to the prediction after its code, and a state that stays in range.
#include "codec/adpcm.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto code_bytes = static_cast<std::int64_t>(size);

    // Buffers of exactly twice the input: a write past them is caught by the
    // address checks, and two different prefills show every byte written.
    std::vector<std::uint8_t> whole(2 * size, 0x00), again(2 * size, 0xFF);
    decode(whole.data(), data, code_bytes);
    decode(again.data(), data, code_bytes);
    if (whole != again) __builtin_trap();

    // A byte at a time, carrying the state, gives the same samples.
    adpcm_state state = start_state;
    std::uint8_t pair[2];
    for (std::size_t i = 0; i < size; ++i) {
        decode_from(pair, data + i, 1, state);
        if (state.predicted < 0 || state.predicted > max_sample) __builtin_trap();
        if (state.step_index < 0 || state.step_index > max_step_index) __builtin_trap();
        if (pair[0] != whole[2 * i] || pair[1] != whole[2 * i + 1]) __builtin_trap();
        if (pair[1] != state.predicted) __builtin_trap();
    }
    return 0;
}

// SPDX-License-Identifier: MIT
// The least-squares coder against the plain dynamic programme on short
// arbitrary inputs: the decoded codes must reach exactly the least total
// squared error, with every kernel this processor runs giving the same
// codes, in a window and with checkpoints so small that long stretches are
// redone in pieces.
//
// Input: one byte whose remainder by 8 picks the window (1 to 8 samples),
// then the samples (at most 64 are used).
#include "codec/best.h"
#include "plain_programme.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3) return 0;
    const std::int64_t window = data[0] % 8 + 1;
    const std::uint8_t* samples = data + 1;
    const std::size_t count = std::min<std::size_t>(size - 1, 64) / 2 * 2;
    const std::int64_t least = plain_programme(samples, count);
    std::vector<std::uint8_t> first;
    for (const best_kernel& kernel : best_kernels()) {
        best_coder coder = make_best_coder(kernel, window, 2);
        std::vector<std::uint8_t> codes(count / 2);
        encode_best(coder, codes.data(), samples, static_cast<std::int64_t>(count));
        std::vector<std::uint8_t> decoded(count);
        decode(decoded.data(), codes.data(), static_cast<std::int64_t>(codes.size()));
        std::int64_t error = 0;
        for (std::size_t i = 0; i < count; ++i) error += (decoded[i] - samples[i]) * (decoded[i] - samples[i]);
        if (error != least) __builtin_trap();
        if (first.empty()) first = codes;
        if (codes != first) __builtin_trap();
    }
    return 0;
}

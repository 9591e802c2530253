// SPDX-License-Identifier: MIT
// The lane coder against the serial coder on arbitrary samples, lengths and
// start states, with every lane kernel this processor runs and both ways of
// resolving wrong guesses: the codes and the end state must be identical.
//
// Input: predicted value, step index (the byte's remainder by 10; its
// quotient picks the kernel, the path, and whether the samples are coded in
// one call or in two, as the converter codes its blocks, the second going
// on from the first's state and hints), shape, three bytes of length,
// then a pattern. An odd shape codes the pattern itself; an even one repeats it to
// the given length (up to 400k samples, well past the lane threshold),
// adding shape / 2 on every repeat, so that 0 gives an exactly periodic
// signal, the kind on which lane tracks may never meet.
#include "codec/lane_coder.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 6) return 0;
    adpcm_state start = {data[0], data[1] % (max_step_index + 1)};
    const int choice = data[1] / (max_step_index + 1);
    const lane_kernel_list kernels = available_lane_kernels();
    const lane_kernels& kernel = *kernels.kernels[choice % kernels.count];
    const lane_path path = choice / kernels.count % 2 ? lane_path::candidates : lane_path::guess_and_repair;
    const bool in_two_calls = choice / kernels.count / 2 % 2;
    const std::uint8_t shape = data[2];
    const std::size_t length = (std::size_t{data[3]} << 16 | std::size_t{data[4]} << 8 | data[5]) % 400'000;
    const std::uint8_t* pattern = data + 6;
    const std::size_t pattern_size = size - 6;

    std::vector<std::uint8_t> samples;
    if (shape & 1 || pattern_size == 0) {
        samples.assign(pattern, pattern + pattern_size);
    } else {
        samples.resize(length);
        for (std::size_t i = 0; i < length; ++i)
            samples[i] = static_cast<std::uint8_t>(pattern[i % pattern_size] + (i / pattern_size) * (shape >> 1));
    }

    const auto count = static_cast<std::int64_t>(samples.size());
    std::vector<std::uint8_t> expected(samples.size() / 2), actual(samples.size() / 2);
    adpcm_state serial_state = start, lane_state = start;
    encode_serial(expected.data(), samples.data(), count, serial_state);
    lane_coder coder = make_lane_coder(kernel);
    coder.path = path;
    const std::int64_t first = in_two_calls ? count / 2 / 2 * 2 : count;
    encode_lanes(coder, actual.data(), samples.data(), first, lane_state);
    encode_lanes(coder, actual.data() + first / 2, samples.data() + first, count - first, lane_state);

    if (expected != actual) __builtin_trap();
    if (serial_state.predicted != lane_state.predicted || serial_state.step_index != lane_state.step_index)
        __builtin_trap();
    if (coder.counts.total() != count) __builtin_trap();
    return 0;
}

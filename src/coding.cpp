// SPDX-License-Identifier: MIT
#include "coding.h"

#include "codec/kernels.h"

#include <algorithm>

// Sets up and runs the two coders: the lane coder carries its state from call to call, while the
// least-squares coder is kept between sources and remade only when too small.
default_coder make_default_coder() { return {make_lane_coder()}; }

void encode_default(default_coder& coder, std::uint8_t* codes, const std::uint8_t* levels, std::int64_t count)
{
    encode_lanes(coder.lanes, codes, levels, count, coder.state);
}

best_coder make_sound_coder(std::int64_t sample_count)
{
    // A short source needs a short window, and no checkpoints.
    const std::int64_t window = std::clamp<std::int64_t>(sample_count, 16, 4096);
    return make_best_coder(chosen_best_kernel(), window, sample_count > window ? 1024 : 1);
}

bool code_best(best_coder& coder, const best_source& source, const best_sink& sink, int threads,
               const best_progress* told)
{
    const std::int64_t count = source.sample_count;
    const std::int64_t window = std::clamp<std::int64_t>(count, 16, 4096);
    // A coder made for 4096 samples already asks for the full window but one checkpoint, so 5000
    // samples need the last test to get 1024.
    if (!coder.kernel.step || coder.window < window || (count > window && coder.checkpoints < 1024))
        coder = make_sound_coder(count);
    // Set after any remake, which replaces the whole coder, thread count included.
    coder.threads = std::max(threads, 1);
    return encode_best(coder, source, sink, told);
}

// SPDX-License-Identifier: MIT
// The converter with the straightforward coder in place of the lane coder,
// for timing the whole process against it.
#include "codec/kernels.h"
#include "codec/lane_coder.h"

extern const best_kernel bestPortableNarrowKernel;

const best_kernel& chosen_best_kernel() { return bestPortableNarrowKernel; }

lane_coder make_lane_coder() { return {}; }

void encode_lanes(lane_coder&, std::uint8_t* codes, const std::uint8_t* samples, std::int64_t sample_count,
                  adpcm_state& state)
{
    encode_serial(codes, samples, sample_count, state);
}

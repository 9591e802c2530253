// The converter with the straightforward coder in place of the lane coder,
// for timing the whole process against it.
#include "codec/adpcm.h"

void encode_lanes(std::uint8_t* codes, const std::uint8_t* samples, std::int64_t sample_count, adpcm_state& state)
{
    encode_scalar(codes, samples, sample_count, state);
}

// No lanes, so nothing to help with.
void lanes_have_helper(bool) {}
bool help_with_lanes() { return false; }

// One sample at a time by table lookup, for the long stretches that no lane
// can share: the state and the sample index a table of the next state and
// the code, so each sample costs one load and two logic operations, with no
// branch to mispredict.
#include "codec/lanes.h"

namespace {

// Entry for state s (step index << 8 | predicted) and sample x, at
// s << 8 | x: the next state << 8, and the code in the low byte.
std::uint32_t nextStateTable[state_count << 8];
bool tableBuilt = false;

void build_table(const lane_kernels& kernels)
{
    alignas(64) std::uint8_t predicted[256], stepindex[256], samples[256], codes[256];
    for (int state = 0; state < state_count; ++state) {
        for (int x = 0; x < 256; ++x) {
            predicted[x] = static_cast<std::uint8_t>(state & 0xFF);
            stepindex[x] = static_cast<std::uint8_t>(state >> 8);
            samples[x] = static_cast<std::uint8_t>(x);
        }
        kernels.step(predicted, stepindex, samples, codes, 256);
        for (int x = 0; x < 256; ++x)
            nextStateTable[state << 8 | x] =
                static_cast<std::uint32_t>((stepindex[x] << 8 | predicted[x]) << 8 | codes[x]);
    }
    tableBuilt = true;
}

} // namespace

bool serial_table_built() { return tableBuilt; }

void encode_by_table(std::uint8_t* codes, const std::uint8_t* samples, std::int64_t sample_count, adpcm_state& state,
                     const lane_kernels& kernels)
{
    if (!tableBuilt) build_table(kernels);
    constexpr std::uint32_t row = ~std::uint32_t {0xFF};
    std::uint32_t entry = static_cast<std::uint32_t>(state.step_index << 8 | state.predicted) << 8;
    std::int64_t i = 0;
    for (; i + 1 < sample_count; i += 2) {
        entry = nextStateTable[(entry & row) | samples[i]];
        const std::uint32_t high = entry & 0xF;
        entry = nextStateTable[(entry & row) | samples[i + 1]];
        codes[i / 2] = static_cast<std::uint8_t>(high << 4 | (entry & 0xF));
    }
    // An odd last sample still moves the state; its code has no byte to go in.
    if (i < sample_count) entry = nextStateTable[(entry & row) | samples[i]];
    state = {static_cast<int>(entry >> 8 & 0xFF), static_cast<int>(entry >> 16)};
}

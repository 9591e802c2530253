// One sample at a time by table lookup, for the long stretches that no lane
// can share. The sample picks a row and the state a column, whose entry is
// the next state: each sample costs one dependent load, with no branch to
// mispredict. The code comes from a second table, read beside it.
#include "codec/lanes.h"

namespace {

// Row x holds, for each state s (step index << 8 | predicted), the state
// that sample x leads to and the code it takes. A row's states are side by
// side, so the few samples of a loud tone keep their rows in the
// first-level cache. (Rows by state instead are a fifth slower there, but
// a fifth faster on noise, which reaches these tables only in repairs.)
std::uint16_t nextStateTable[max_sample + 1][state_count];
std::uint8_t codeTable[max_sample + 1][state_count];
bool tableBuilt = false;

void build_table(const lane_kernels& kernels)
{
    alignas(64) static std::uint8_t predicted[state_count], stepindex[state_count], samples[state_count];
    for (int x = 0; x <= max_sample; ++x) {
        for (int state = 0; state < state_count; ++state) {
            predicted[state] = static_cast<std::uint8_t>(state & 0xFF);
            stepindex[state] = static_cast<std::uint8_t>(state >> 8);
            samples[state] = static_cast<std::uint8_t>(x);
        }
        kernels.step(predicted, stepindex, samples, codeTable[x], state_count);
        for (int state = 0; state < state_count; ++state)
            nextStateTable[x][state] = static_cast<std::uint16_t>(stepindex[state] << 8 | predicted[state]);
    }
    tableBuilt = true;
}

} // namespace

bool serial_table_built() { return tableBuilt; }

void encode_by_table(std::uint8_t* codes, const std::uint8_t* samples, std::int64_t sample_count, adpcm_state& state,
                     const lane_kernels& kernels)
{
    if (!tableBuilt) build_table(kernels);
    unsigned s = static_cast<unsigned>(state.step_index << 8 | state.predicted);
    std::int64_t i = 0;
    for (; i + 1 < sample_count; i += 2) {
        const unsigned high = codeTable[samples[i]][s];
        s = nextStateTable[samples[i]][s];
        const unsigned low = codeTable[samples[i + 1]][s];
        s = nextStateTable[samples[i + 1]][s];
        codes[i / 2] = static_cast<std::uint8_t>(high << 4 | low);
    }
    // An odd last sample still moves the state; its code has no byte to go in.
    if (i < sample_count) s = nextStateTable[samples[i]][s];
    state = {static_cast<int>(s & 0xFF), static_cast<int>(s >> 8)};
}

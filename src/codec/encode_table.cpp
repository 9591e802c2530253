// One sample at a time by table lookup, for the long stretches that no lane
// can share. The sample picks a row and the state a column, whose entry is
// the next state: each sample costs one dependent load, with no branch to
// mispredict. The code comes from a second table, read beside it.
#include "codec/lanes.h"

#include <cstring>

namespace {

// Row x holds, for each state s (step index << 8 | predicted), the state
// that sample x leads to, as the byte offset of its own entry in a row (2s),
// and the code it takes. A row's states are side by side, so the few
// samples of a loud tone keep their rows in the first-level cache. (Rows by state instead are a fifth slower there, but
// a fifth faster on noise, which reaches these tables only in repairs.)
std::uint16_t nextStateTable[max_sample + 1][state_count];
std::uint8_t codeTable[max_sample + 1][state_count];
// A row is filled when its sample first comes, which takes a few
// microseconds (all 256 about 1.5 ms): a short sound needs only the rows of
// its samples.
bool rowFilled[max_sample + 1];
bool tableUsed = false;

void fill_row(int x, const lane_kernels& kernels)
{
    alignas(64) static std::uint8_t predicted[state_count], stepindex[state_count], samples[state_count];
    std::memcpy(predicted, every_state().predicted, state_count);
    std::memcpy(stepindex, every_state().step_index, state_count);
    std::memset(samples, x, state_count);
    kernels.step(predicted, stepindex, samples, codeTable[x], state_count);
    for (int state = 0; state < state_count; ++state)
        nextStateTable[x][state] =
            static_cast<std::uint16_t>((stepindex[state] << 8 | predicted[state]) * sizeof(std::uint16_t));
    rowFilled[x] = true;
}

// Sample x, once its row is filled.
inline unsigned with_row(unsigned x, const lane_kernels& kernels)
{
    if (!rowFilled[x]) [[unlikely]]
        fill_row(static_cast<int>(x), kernels);
    return x;
}

// The entry at byte offset s of row x.
inline unsigned next_of(unsigned x, unsigned s)
{
    std::uint16_t next;
    std::memcpy(&next, reinterpret_cast<const unsigned char*>(nextStateTable[x]) + s, sizeof next);
    return next;
}

} // namespace

bool serial_table_used() { return tableUsed; }

void encode_by_table(std::uint8_t* codes, const std::uint8_t* samples, std::int64_t sample_count, adpcm_state& state,
                     const lane_kernels& kernels)
{
    tableUsed = true;
    // The state as its entry's byte offset in a row: the next load's address
    // is then the row's plus it, with no addition on the chain of loads.
    unsigned s = static_cast<unsigned>(state.step_index << 8 | state.predicted) * sizeof(std::uint16_t);
    std::int64_t i = 0;
    for (; i + 1 < sample_count; i += 2) {
        const unsigned first = with_row(samples[i], kernels), second = with_row(samples[i + 1], kernels);
        const unsigned high = codeTable[first][s / 2];
        s = next_of(first, s);
        const unsigned low = codeTable[second][s / 2];
        s = next_of(second, s);
        codes[i / 2] = static_cast<std::uint8_t>(high << 4 | low);
    }
    // An odd last sample still moves the state; its code has no byte to go in.
    if (i < sample_count) s = next_of(with_row(samples[i], kernels), s);
    s /= 2;
    state = {static_cast<int>(s & 0xFF), static_cast<int>(s >> 8)};
}

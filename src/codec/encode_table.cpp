// One sample at a time by table lookup, for the long stretches that no lane
// can share. The sample and the state pick an entry, which holds the next
// state: each sample costs one dependent load, with no branch to
// mispredict. The code comes from a second table, read beside it.
#include "codec/lanes.h"

#include <cstring>

namespace {

// The table is filled in groups of states, each for one sample value at a
// time, as the coder first meets them: a loud tone passes through a few
// groups only, and only their pages take memory: 0.4 MB over a 100 MiB
// loud drifting tone, 0.1 MB over a square wave.
constexpr int group_states = lane_count;
constexpr int group_count = state_count / group_states;
static_assert(state_count % group_states == 0);

// Group g of row x holds, for each state s = g * group_states + i, the
// entry of the state that sample x leads to, and the code it takes. The
// rows of a group lie side by side, so the few samples of a loud tone keep
// theirs in the first-level cache.
std::uint32_t nextTable[group_count][max_sample + 1][group_states];
std::uint8_t codeTable[group_count][max_sample + 1][group_states];
bool groupFilled[group_count][max_sample + 1];
bool tableUsed = false;
// Groups filled at most: 1.25 MiB of the table's 3.1. Over 100 MiB, noise
// meets groups worth 2.3 MB, speech 1.4 MB; past the limit, samples are
// coded one at a time without the table.
constexpr int most_groups = 2048;
int groupsLeft = most_groups;

constexpr std::uint32_t group_bytes = sizeof nextTable[0];
constexpr std::uint32_t row_bytes = sizeof nextTable[0][0];

// A state is carried as its entry's byte offset in row 0: the next load's
// address is then the sample's row plus it, with no arithmetic on the chain
// of loads.
unsigned key_of(adpcm_state state)
{
    const auto s = static_cast<unsigned>(state.step_index << 8 | state.predicted);
    return s / group_states * group_bytes + s % group_states * sizeof nextTable[0][0][0];
}
adpcm_state state_of(unsigned key)
{
    const unsigned s = key / group_bytes * group_states + key % group_bytes / sizeof nextTable[0][0][0];
    return {static_cast<int>(s & 0xFF), static_cast<int>(s >> 8)};
}

void fill_group(unsigned g, unsigned x, const lane_kernels& kernels)
{
    alignas(64) static std::uint8_t predicted[group_states], stepindex[group_states], samples[group_states],
        codes[group_states];
    std::memcpy(predicted, every_state().predicted + g * group_states, group_states);
    std::memcpy(stepindex, every_state().step_index + g * group_states, group_states);
    std::memset(samples, static_cast<int>(x), group_states);
    kernels.step(predicted, stepindex, samples, codes, group_states);
    for (int i = 0; i < group_states; ++i) {
        nextTable[g][x][i] = key_of({predicted[i], stepindex[i]});
        codeTable[g][x][i] = codes[i];
    }
    groupFilled[g][x] = true;
    --groupsLeft;
}

// Moves key on by sample x, as encode_sample does, and returns the code.
unsigned code_without_table(unsigned& key, unsigned x)
{
    adpcm_state state = state_of(key);
    const auto code = static_cast<unsigned>(encode_sample(state, static_cast<int>(x)));
    key = key_of(state);
    return code;
}

// Moves key on by sample x and returns the code it takes.
inline unsigned code_sample(unsigned& key, unsigned x, const lane_kernels& kernels)
{
    const unsigned g = key / group_bytes;
    if (!groupFilled[g][x]) [[unlikely]] {
        if (groupsLeft == 0) return code_without_table(key, x);
        fill_group(g, x, kernels);
    }
    const unsigned code = (&codeTable[0][0][0])[key / sizeof nextTable[0][0][0] + x * group_states];
    const unsigned char* row = reinterpret_cast<const unsigned char*>(nextTable) + x * row_bytes;
#if defined(__GNUC__)
    // Keeps the compiler from adding the table's address to the key, on the
    // chain, instead of to the row, beside it.
    asm("" : "+r"(row));
#endif
    std::memcpy(&key, row + key, sizeof key);
    return code;
}

} // namespace

bool serial_table_used() { return tableUsed; }

void forget_serial_table()
{
    std::memset(groupFilled, 0, sizeof groupFilled);
    groupsLeft = most_groups;
    tableUsed = false;
}

void encode_by_table(std::uint8_t* codes, const std::uint8_t* samples, std::int64_t sample_count, adpcm_state& state,
                     const lane_kernels& kernels)
{
    tableUsed = true;
    unsigned key = key_of(state);
    std::int64_t i = 0;
    for (; i + 1 < sample_count; i += 2) {
        const unsigned high = code_sample(key, samples[i], kernels);
        const unsigned low = code_sample(key, samples[i + 1], kernels);
        codes[i / 2] = static_cast<std::uint8_t>(high << 4 | low);
    }
    // An odd last sample still moves the state; its code has no byte to go in.
    if (i < sample_count) code_sample(key, samples[i], kernels);
    state = state_of(key);
}

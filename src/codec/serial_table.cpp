// SPDX-License-Identifier: MIT
// One sample at a time by table lookup, for the long stretches that no lane
// can share. The sample and the state pick an entry, which holds the next
// state: each sample costs one dependent load, with no branch to
// mispredict. The code comes from a second table, read beside it. The
// entries are the kernels' step on every state, so the codes are exact.
// What it gains: the drifting loud tone, coded this way, takes a fraction of
// the time it takes with encode_serial (docs/performance.md).
#include "codec/serial_table.h"

#include <cstring>

namespace {

constexpr std::uint32_t entry_bytes = sizeof serial_table::next[0][0][0];
constexpr std::uint32_t row_bytes = sizeof serial_table::next[0][0];
constexpr std::uint32_t group_bytes = sizeof serial_table::next[0];

// A state is carried as its entry's byte offset in row 0: the next load's
// address is then the sample's row plus it, with no arithmetic on the chain
// of loads.
unsigned key_of(adpcm_state state)
{
    const auto s = static_cast<unsigned>(state.step_index << 8 | state.predicted);
    return s / group_states * group_bytes + s % group_states * entry_bytes;
}
adpcm_state state_of(unsigned key)
{
    const unsigned s = key / group_bytes * group_states + key % group_bytes / entry_bytes;
    return {static_cast<int>(s & 0xFF), static_cast<int>(s >> 8)};
}

void fill_group(serial_table& table, unsigned g, unsigned x, const lane_kernels& kernels)
{
    alignas(64) std::uint8_t predicted[group_states], stepindex[group_states], samples[group_states],
        codes[group_states];
    std::memcpy(predicted, every_state().predicted + g * group_states, group_states);
    std::memcpy(stepindex, every_state().step_index + g * group_states, group_states);
    std::memset(samples, static_cast<int>(x), group_states);
    kernels.step(predicted, stepindex, samples, codes, group_states);
    for (int i = 0; i < group_states; ++i) {
        table.next[g][x][i] = key_of({predicted[i], stepindex[i]});
        table.code[g][x][i] = codes[i];
    }
    table.filled[g][x] = true;
    --table.groups_left;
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
inline unsigned code_sample(serial_table& table, unsigned& key, unsigned x, const lane_kernels& kernels)
{
    const unsigned g = key / group_bytes;
    if (!table.filled[g][x]) [[unlikely]] {
        if (table.groups_left == 0) return code_without_table(key, x);
        fill_group(table, g, x, kernels);
    }
    const unsigned code = (&table.code[0][0][0])[key / entry_bytes + x * group_states];
    const unsigned char* row = reinterpret_cast<const unsigned char*>(table.next) + x * row_bytes;
#if defined(__GNUC__)
    // Keeps the compiler from adding the table's address to the key, on the
    // chain, instead of to the row, beside it.
    asm("" : "+r"(row));
#endif
    std::memcpy(&key, row + key, sizeof key);
    return code;
}

} // namespace

void encode_by_table(serial_table& table, std::uint8_t* codes, const std::uint8_t* samples, std::int64_t sample_count,
                     adpcm_state& state, const lane_kernels& kernels)
{
    table.used = true;
    unsigned key = key_of(state);
    std::int64_t i = 0;
    for (; i + 1 < sample_count; i += 2) {
        const unsigned high = code_sample(table, key, samples[i], kernels);
        const unsigned low = code_sample(table, key, samples[i + 1], kernels);
        codes[i / 2] = static_cast<std::uint8_t>(high << 4 | low);
    }
    // An odd last sample still moves the state; its code has no byte to go in.
    if (i < sample_count) code_sample(table, key, samples[i], kernels);
    state = state_of(key);
}

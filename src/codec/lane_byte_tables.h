// SPDX-License-Identifier: MIT
// The format's tables cut to bytes, for a lane step whose instruction set
// looks sixteen bytes up at once (vpshufb on x86, tbl on NEON).
#pragma once

#include "codec/adpcm.h"

#include <cstdint>

namespace {

// Per step index: the step, its half, quarter and eighth; per magnitude:
// the step-index change. Each looked up sixteen bytes at once.
struct byte_tables {
    std::uint8_t step[16], half[16], quarter[16], eighth[16];
    std::int8_t index_change[16];
};

constexpr byte_tables make_byte_tables()
{
    byte_tables tables{};
    for (int i = 0; i <= max_step_index; ++i) {
        tables.step[i] = static_cast<std::uint8_t>(stepsizeTable[i]);
        tables.half[i] = static_cast<std::uint8_t>(stepsizeTable[i] >> 1);
        tables.quarter[i] = static_cast<std::uint8_t>(stepsizeTable[i] >> 2);
        tables.eighth[i] = static_cast<std::uint8_t>(stepsizeTable[i] >> 3);
    }
    for (int magnitude = 0; magnitude < 8; ++magnitude)
        tables.index_change[magnitude] = static_cast<std::int8_t>(indexTable[magnitude]);
    return tables;
}

alignas(16) constexpr byte_tables byteTables = make_byte_tables();

} // namespace

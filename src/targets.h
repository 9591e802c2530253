// SPDX-License-Identifier: MIT
// What the coders take of a prepared sample x (in -1 to 1) under a gain:
// its level 128 + 128 gain x, clamped to 0..255, rounded to sixteenths of a
// level for the least-squares coder or to whole levels for the default one.
// The programs' --rate and the C library share it, so that both code the
// same float samples alike.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

inline double prepared_level(double gain, float x) { return std::clamp(128 + 128 * gain * x, 0.0, 255.0); }

// 0 to 4080.
inline std::uint16_t level_in_sixteenths(double level) { return static_cast<std::uint16_t>(std::lround(16 * level)); }

// 0 to 255.
inline std::uint8_t whole_level(double level) { return static_cast<std::uint8_t>(std::lround(level)); }

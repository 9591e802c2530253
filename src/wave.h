// SPDX-License-Identifier: MIT
// The canonical PCM WAVE header, the one length that every part speaks of:
// the converter skips it unread, the preview writes it, and the look at a
// source compares it.
#pragma once

#include <cstdint>

inline constexpr std::int64_t header_size = 44;

// The cap on the source length L, header included. The output is L / 2
// bytes: the codes of the samples, then zeros.
inline constexpr std::int64_t length_cap = 100 * 1'048'576;

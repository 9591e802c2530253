// SPDX-License-Identifier: MIT
// --peak auto: the level a prepared sound's peaks are brought to, chosen
// for that sound. Louder plays louder, but a sound whose peaks are rare
// (clipped speech, a sweep) codes better quieter, where the coder's steps
// follow the bulk of it. The choice is the loudest peak, in whole dB from 0
// down, whose SNR under the default coder stays within a decibel of the
// best any of them gives; the SNR is taken on stretches spread over the
// sound, so that a long sound costs no more than a short one.
#pragma once

#include <cstdint>

// Reads count prepared samples from first (in -1 to 1); false on a failure.
struct prepared_reader {
    bool (*read)(void* context, std::int64_t first, float* samples, std::int64_t count) = nullptr;
    void* context = nullptr;
};

// The peak chosen, in dBFS, for count samples whose largest magnitude is
// peak; ok is false when a read failed.
struct peak_choice {
    double peak_db = 0;
    bool ok = true;
};
peak_choice choose_peak(std::int64_t count, double peak, const prepared_reader& reader);

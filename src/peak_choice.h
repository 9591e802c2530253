// SPDX-License-Identifier: MIT
// --peak auto: the level a prepared sound's peaks are brought to, chosen
// for that sound. Louder plays louder, but a sound whose peaks are rare
// (clipped speech, a sweep) codes better quieter, where the coder's steps
// follow the bulk of it. The choice is the loudest peak, in whole dB from 0
// down, whose SNR under the default coder stays within a few dB of the
// best any of them gives (its top is broad); the SNR is taken on stretches
// spread over the sound, so that a long sound costs no more than a short
// one.
#pragma once

#include <cmath>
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

// The gain that brings a sound whose largest magnitude is peak to peak_db.
inline double peak_gain(double peak_db, double peak) { return std::pow(10.0, peak_db / 20) / peak; }

// A prepared sample under a gain, as a float: what --prepared writes and
// the page codes, so that both code to the same levels.
inline float gained_sample(double gain, float x) { return static_cast<float>(gain * x); }

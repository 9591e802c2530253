// SPDX-License-Identifier: MIT
// The options that read the source as a sound file: --rate HZ, and with it
// --lowpass HZ|off, --peak DB|auto|off and --prepared FILE (a folder, for
// adpcm8-embed), shared by adpcm8 and adpcm8-embed.
#pragma once

#include "prepare.h"

#include <optional>

struct sound_options {
    const char* rate = nullptr;
    const char* lowpass = nullptr;
    const char* peak = nullptr;
    const char* prepared = nullptr;
    bool bad = false; // an option without its value
};

// Takes argv[first] and its value when it is one of the four options,
// moving first past both. An option at the end with no value sets bad.
bool take_sound_option(int argc, char** argv, int& first, sound_options& options);

// The preparation the options ask for: nothing without --rate; bad when a
// value is not one the option takes (a rate outside 1000 to 192000, a
// low-pass at or above half the rate, a peak above 0 dBFS) or --lowpass,
// --peak or --prepared comes without --rate. --prepared's value is in keep.
struct sound_choice {
    std::optional<preparation> how;
    bool bad = false;
};
sound_choice choose_preparation(const sound_options& options);

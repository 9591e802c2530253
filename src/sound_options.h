// SPDX-License-Identifier: MIT
// The options that read the source as a sound file: --rate HZ, and with it
// --lowpass HZ|off, --peak DB|auto|off and --prepared FILE (a folder, for
// adpcm8-embed), shared by adpcm8 and adpcm8-embed.
#pragma once

#include "adpcm8/adpcm8.h"

#include <optional>
#include <string>

struct sound_options {
    const char* rate = nullptr;
    const char* lowpass = nullptr;
    const char* peak = nullptr;
    const char* prepared = nullptr;
    bool bad = false; // an option without its value, or given twice
    std::string problem; // then, what is wrong, as "--rate is given twice"
};

// Takes argv[first] and its value when it is one of the four options,
// moving first past both. An option at the end with no value, or one given
// again, sets bad.
bool take_sound_option(int argc, char** argv, int& first, sound_options& options);

// The preparation the options ask for: nothing without --rate; bad when a
// value is not one the option takes (a rate outside 1000 to 192000, a
// low-pass at or above half the rate, a peak above 0 dBFS) or --lowpass,
// --peak or --prepared comes without --rate. --prepared's value is in keep.
// problem then says which option and what it takes, as "--rate takes a rate
// from 1000 to 192000 Hz, not 500", for the program to print after its name.
struct sound_choice {
    std::optional<adpcm8::preparation> how;
    bool bad = false;
    std::string problem;
};
sound_choice choose_preparation(const sound_options& options);

// SPDX-License-Identifier: MIT
#include "sound_options.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool number(const char* text, double& value)
{
    if (!*text) return false;
    char* end = nullptr;
    value = std::strtod(text, &end);
    return *end == '\0' && std::isfinite(value);
}

} // namespace

bool take_sound_option(int argc, char** argv, int& first, sound_options& options)
{
    if (first >= argc) return false;
    const char* word = argv[first];
    const char** into = std::strcmp(word, "--rate") == 0      ? &options.rate
                        : std::strcmp(word, "--lowpass") == 0 ? &options.lowpass
                        : std::strcmp(word, "--peak") == 0    ? &options.peak
                        : std::strcmp(word, "--prepared") == 0 ? &options.prepared
                                                              : nullptr;
    if (!into) return false;
    // Each at most once, as every option: a repeated one gives the usage.
    if (first + 1 >= argc || *into) {
        options.bad = true;
        return false;
    }
    *into = argv[first + 1];
    first += 2;
    return true;
}

sound_choice choose_preparation(const sound_options& options)
{
    sound_choice choice;
    if (options.bad) return {std::nullopt, true};
    if (!options.rate) return {std::nullopt, options.lowpass || options.peak || options.prepared};
    double rate = 0;
    if (!number(options.rate, rate) || rate != std::floor(rate) || rate < lowest_rate || rate > highest_rate)
        return {std::nullopt, true};
    preparation how = default_preparation(static_cast<int>(rate));
    if (options.lowpass) {
        if (std::strcmp(options.lowpass, "off") == 0) {
            how.filter = false;
        } else if (!number(options.lowpass, how.lowpass) || how.lowpass <= 0 || how.lowpass >= rate / 2) {
            return {std::nullopt, true};
        } else {
            how.filter = true;
        }
    }
    if (options.peak) {
        if (std::strcmp(options.peak, "off") == 0) {
            how.normalise = false;
        } else if (std::strcmp(options.peak, "auto") == 0) {
            how.choose_peak = true;
        } else if (!number(options.peak, how.peak_db) || how.peak_db > 0) {
            return {std::nullopt, true};
        } else {
            how.choose_peak = false;
        }
    }
    if (options.prepared && !*options.prepared) return {std::nullopt, true};
    how.keep = options.prepared;
    choice.how = how;
    return choice;
}

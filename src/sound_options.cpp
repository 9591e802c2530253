// SPDX-License-Identifier: MIT
#include "sound_options.h"

#include <cmath>
#include <cstdio>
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

std::string what_it_takes(const char* option, const char* value, const std::string& takes)
{
    std::string text = std::string(option) + " takes " + takes;
    if (value) text += std::string(", not ") + value;
    return text;
}

const char* const rate_takes = "a rate from 1000 to 192000 Hz";
const char* const peak_takes = "a level in dBFS of at most 0, auto or off";

std::string lowpass_takes(double rate)
{
    char text[96];
    std::snprintf(text, sizeof text, "a cut-off above 0 and below half the rate (%g Hz), or off", rate / 2);
    return text;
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
    // Each at most once, as every option.
    if (*into) {
        options.bad = true;
        options.problem = std::string(word) + " is given twice";
        return false;
    }
    if (first + 1 >= argc) {
        options.bad = true;
        options.problem = into == &options.rate ? what_it_takes(word, nullptr, rate_takes)
                          : into == &options.peak     ? what_it_takes(word, nullptr, peak_takes)
                          : into == &options.prepared ? std::string(word) + " takes a name"
                                                      : std::string(word) + " takes a cut-off in Hz, or off";
        return false;
    }
    *into = argv[first + 1];
    first += 2;
    return true;
}

sound_choice choose_preparation(const sound_options& options)
{
    sound_choice choice;
    if (options.bad) return {std::nullopt, true, options.problem};
    if (!options.rate) {
        if (options.lowpass) return {std::nullopt, true, "--lowpass goes with --rate, which is not given"};
        if (options.peak) return {std::nullopt, true, "--peak goes with --rate, which is not given"};
        if (options.prepared) return {std::nullopt, true, "--prepared goes with --rate, which is not given"};
        return choice;
    }
    double rate = 0;
    if (!number(options.rate, rate) || rate != std::floor(rate) || rate < adpcm8::lowest_rate ||
        rate > adpcm8::highest_rate)
        return {std::nullopt, true, what_it_takes("--rate", options.rate, rate_takes)};
    adpcm8::preparation how;
    how.rate = static_cast<int>(rate);
    if (options.lowpass) {
        if (std::strcmp(options.lowpass, "off") == 0) {
            how.filter = false;
        } else if (!number(options.lowpass, how.lowpass) || how.lowpass <= 0 || how.lowpass >= rate / 2) {
            return {std::nullopt, true, what_it_takes("--lowpass", options.lowpass, lowpass_takes(rate))};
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
            return {std::nullopt, true, what_it_takes("--peak", options.peak, peak_takes)};
        } else {
            how.choose_peak = false;
        }
    }
    if (options.prepared && !*options.prepared) return {std::nullopt, true, "--prepared takes a name, not an empty one"};
    how.keep = options.prepared;
    choice.how = how;
    return choice;
}

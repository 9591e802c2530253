// SPDX-License-Identifier: MIT
// Writes the sound files that the firmware builds take with RATE, made
// with libsndfile: beep.flac (stereo, 22,050 Hz), chime.mp3 (44,100 Hz) and
// long.flac (ten seconds at 8,000 Hz, too big for one array on AVR).
#include "sound_libraries.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace {

bool write_tone(sound_libraries& l, const std::string& path, int format, int rate, int channels, double seconds,
                double hz)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = l.sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> samples;
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples.push_back(static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate)));
    const bool ok = l.sf_writef_float(file, samples.data(), static_cast<sf_count_t>(frames)) ==
                    static_cast<sf_count_t>(frames);
    return l.sf_close(file) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    sound_libraries l;
    if (!open_sound_libraries(l).empty()) return 1;
    const std::string dir = argv[1];
    const bool ok =
        write_tone(l, dir + "/beep.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 2, 0.5, 440) &&
        write_tone(l, dir + "/chime.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1, 0.5, 880) &&
        write_tone(l, dir + "/long.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 1, 10, 300);
    close_sound_libraries(l);
    return ok ? 0 : 1;
}

// SPDX-License-Identifier: MIT
// Signal-to-noise ratio of a decoded preview against its source, both 8-bit
// mono WAVE files with the canonical 44-byte header: over the whole sound,
// and over each of a number of equal stretches of it (for a sweep, each
// stretch is a band of frequencies), and the segmental SNR: the mean of
// the SNRs of 256-sample frames, each held to -10..35 dB, over the frames
// that are not silent. A source named *.f32 is raw 32-bit floats, a sound
// in -1 to 1 before it was made 8-bit, compared as 128 + 128 x (clamped to
// 0 to 255): the full-precision sound that the 8-bit one stands for.
//
//   snr <source.wav|source.f32> <preview.wav> [stretches]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> samples_of(const char* name)
{
    std::ifstream file(name, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file || bytes.size() < 44) {
        std::printf("can't read %s\n", name);
        std::exit(-1);
    }
    return std::vector<unsigned char>(bytes.begin() + 44, bytes.end());
}

std::vector<double> levels_of(const char* name)
{
    const std::string path = name;
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".f32") != 0) {
        const auto samples = samples_of(name);
        return std::vector<double>(samples.begin(), samples.end());
    }
    std::ifstream file(name, std::ios::binary);
    std::vector<double> levels;
    float x;
    while (file.read(reinterpret_cast<char*>(&x), sizeof x)) levels.push_back(std::clamp(128 + 128.0 * x, 0.0, 255.0));
    return levels;
}

// Signal power about the silence level 128 against the power of the error.
double snr_db(const std::vector<double>& source, const std::vector<unsigned char>& preview, std::size_t begin,
              std::size_t end)
{
    double signal = 0, noise = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const double s = source[i] - 128.0, e = static_cast<double>(preview[i]) - source[i];
        signal += s * s;
        noise += e * e;
    }
    return noise == 0 ? INFINITY : 10 * std::log10(signal / noise);
}

// Frames of 32 ms at 8000 Hz; a frame whose signal power is below one
// step of the 8-bit scale is silence and left out.
double segmental_snr_db(const std::vector<double>& source, const std::vector<unsigned char>& preview,
                        std::size_t count)
{
    constexpr std::size_t frame = 256;
    double sum = 0;
    int frames = 0;
    for (std::size_t begin = 0; begin + frame <= count; begin += frame) {
        double signal = 0, noise = 0;
        for (std::size_t i = begin; i < begin + frame; ++i) {
            const double s = source[i] - 128.0, e = static_cast<double>(preview[i]) - source[i];
            signal += s * s;
            noise += e * e;
        }
        if (signal < frame) continue;
        sum += noise == 0 ? 35 : std::clamp(10 * std::log10(signal / noise), -10.0, 35.0);
        ++frames;
    }
    return frames == 0 ? 0 : sum / frames;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::printf("%s <source.wav> <preview.wav> [stretches]\n", argc > 0 ? argv[0] : "snr");
        return -1;
    }
    const auto source = levels_of(argv[1]);
    const auto preview = samples_of(argv[2]);
    // The preview also holds the zero fill's samples, and may lack an odd
    // last sample: only the samples both have are compared.
    const std::size_t count = std::min(source.size(), preview.size());
    const int stretches = argc == 4 ? std::atoi(argv[3]) : 0;
    std::printf("overall %.2f dB\n", snr_db(source, preview, 0, count));
    std::printf("segmental %.2f dB\n", segmental_snr_db(source, preview, count));
    for (int k = 0; k < stretches; ++k)
        std::printf("stretch %d %.1f dB\n", k, snr_db(source, preview, count * k / stretches, count * (k + 1) / stretches));
    return 0;
}

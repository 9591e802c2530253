// SPDX-License-Identifier: MIT
#include "signals.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

std::uint8_t to_sample(double value)
{
    return static_cast<std::uint8_t>(std::clamp(std::lround(128.0 + value), 0L, 255L));
}

} // namespace

std::vector<std::uint8_t> tone(std::size_t n, double period, double amplitude)
{
    std::vector<std::uint8_t> samples(n);
    // The period counts samples, not hertz, and need not be whole. With period 4 and amplitude 127
    // the samples run 128, 255, 128, 1.
    for (std::size_t i = 0; i < n; ++i)
        samples[i] = to_sample(amplitude * std::sin(2.0 * M_PI * static_cast<double>(i) / period));
    return samples;
}

std::vector<std::uint8_t> noise(std::size_t n, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    std::vector<std::uint8_t> samples(n);
    for (auto& sample : samples) sample = static_cast<std::uint8_t>(generator() & 0xFF);
    return samples;
}

std::vector<std::uint8_t> speech_like(std::size_t n, std::uint32_t seed)
{
    // Voiced stretches (a pitch pulse train through two formant resonances)
    // under a syllable-rate envelope, with pauses and a little breath noise.
    std::mt19937 generator(seed);
    std::normal_distribution<double> breath(0.0, 2.0);
    std::vector<std::uint8_t> samples(n);
    double y1[2] = {0, 0}, y2[2] = {0, 0};
    const double formant[2] = {700.0, 1800.0};
    double pitch = 120.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 8000.0;
        pitch = 110.0 + 30.0 * std::sin(2.0 * M_PI * 0.7 * t);
        const double phase = std::fmod(t * pitch, 1.0);
        const double excitation = phase < 0.05 ? 1.0 : 0.0;
        double voiced = 0.0;
        for (int f = 0; f < 2; ++f) {
            // A two-pole resonator with poles at radius r. As r is below 1, each pulse rings and
            // dies away, halving in about 23 samples; at 1 or more it would not decay.
            const double r = 0.97, w = 2.0 * M_PI * formant[f] / 8000.0;
            const double y = excitation + 2.0 * r * std::cos(w) * y1[f] - r * r * y2[f];
            // The older output has to be saved before y1 is overwritten.
            y2[f] = y1[f];
            y1[f] = y;
            voiced += y;
        }
        // Each syllable is a squared half sine of 2,000 samples. In every 16,000 samples the last
        // 3,200 are a pause, where only the breath noise is left.
        const double syllable = std::sin(M_PI * std::fmod(t * 4.0, 1.0));
        const double envelope = std::fmod(t, 2.0) < 1.6 ? syllable * syllable : 0.0;
        samples[i] = to_sample(envelope * 12.0 * voiced + breath(generator));
    }
    return samples;
}

std::vector<std::uint8_t> square_16bit_as_bytes(std::size_t n, double frequency)
{
    std::vector<std::uint8_t> samples(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i / 2) / 8000.0;
        // As bytes, low one first, the two levels are FF 7F and 01 80: the low bytes swing almost
        // full scale while the high bytes move by one.
        const auto value = static_cast<std::uint16_t>(std::fmod(t * frequency, 1.0) < 0.5 ? 32767 : -32767);
        samples[i] = static_cast<std::uint8_t>(i % 2 ? value >> 8 : value & 0xFF);
    }
    return samples;
}

std::vector<std::uint8_t> loud_2khz_tone(std::size_t n) { return tone(n, 4.0, 127.0); }

std::vector<std::uint8_t> dithered_loud_2khz_tone(std::size_t n, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> half(-0.5, 0.5);
    std::vector<std::uint8_t> samples(n);
    // Taking i modulo 4 keeps the angle to four values, however long the signal. Two uniform draws
    // add up to triangular dither between -1 and 1.
    for (std::size_t i = 0; i < n; ++i)
        samples[i] = to_sample(127.0 * std::sin(M_PI / 2.0 * static_cast<double>(i % 4)) + half(generator) + half(generator));
    return samples;
}

std::vector<std::uint8_t> dithered_square_16bit_as_bytes(std::size_t n, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> half(-0.5, 0.5);
    std::vector<std::uint8_t> samples(n);
    // Drawn at even i and kept for the odd i that follows, so both bytes come from one dithered
    // sample.
    std::uint16_t value = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % 2 == 0) {
            const double t = static_cast<double>(i / 2) / 8000.0;
            const double level = std::fmod(t * 216.0, 1.0) < 0.5 ? 32767.0 : -32767.0;
            // Dither can lift 32767 to 32768, which as 16 bits would read as the most negative
            // sample; the clamp prevents that flip.
            value = static_cast<std::uint16_t>(
                std::clamp(std::lround(level + half(generator) + half(generator)), -32768L, 32767L));
        }
        samples[i] = static_cast<std::uint8_t>(i % 2 ? value >> 8 : value & 0xFF);
    }
    return samples;
}

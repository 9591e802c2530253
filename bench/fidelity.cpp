// SPDX-License-Identifier: MIT
// How close a decoded sound is to the original recording at its rate, for
// bench/quality.sh. Both files are read with libsndfile (the first channel,
// as floats), compared sample for sample over the length both have, lag 0.
// The decoded sound is first scaled by the gain that fits it best to the
// reference (least squares), since a coder's output level is its own
// choice; then:
//   snr      strict SNR over the whole sound;
//   seg      segmental SNR: the mean over 20 ms frames of each frame's SNR,
//            held to -10..35 dB, over the frames the reference is not
//            silent in (above -60 dBFS RMS);
//   low      SNR in 0 to a quarter of the rate: reference and error through
//            the same linear-phase low-pass (a windowed sinc), its delay
//            taken out;
//   rms      the decoded sound's RMS level as played, in dBFS, unscaled.
//
//   fidelity <reference.wav> <decoded.wav>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

struct sound {
    std::vector<double> samples;
    int rate = 0;
};

bool read_sound(const char* name, sound& into)
{
    SF_INFO info {};
    SNDFILE* file = sf_open(name, SFM_READ, &info);
    if (!file) return false;
    std::vector<float> frames(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    const sf_count_t got = sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    into.rate = info.samplerate;
    into.samples.resize(static_cast<std::size_t>(got));
    for (sf_count_t i = 0; i < got; ++i) into.samples[static_cast<std::size_t>(i)] = frames[static_cast<std::size_t>(i * info.channels)];
    return true;
}

double db(double signal, double noise) { return noise == 0 ? 99 : 10 * std::log10(signal / noise); }

// A linear-phase low-pass at a quarter of the rate: 255 taps of a
// Blackman-windowed sinc, applied centred so that it adds no delay.
std::vector<double> quarter_band(const std::vector<double>& x)
{
    constexpr int half = 127;
    std::vector<double> taps(2 * half + 1);
    double sum = 0;
    for (int k = -half; k <= half; ++k) {
        const double t = k * 0.5; // cut-off 0.25 of the rate: sinc(2 fc k)
        const double sinc = k == 0 ? 1 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
        const double w = 0.42 + 0.5 * std::cos(std::numbers::pi * k / (half + 1)) +
                         0.08 * std::cos(2 * std::numbers::pi * k / (half + 1));
        taps[static_cast<std::size_t>(k + half)] = sinc * w;
        sum += sinc * w;
    }
    for (double& tap : taps) tap /= sum;
    const auto n = static_cast<std::ptrdiff_t>(x.size());
    std::vector<double> y(x.size());
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        double acc = 0;
        const std::ptrdiff_t lo = std::max<std::ptrdiff_t>(-half, -i), hi = std::min<std::ptrdiff_t>(half, n - 1 - i);
        for (std::ptrdiff_t k = lo; k <= hi; ++k) acc += taps[static_cast<std::size_t>(k + half)] * x[static_cast<std::size_t>(i + k)];
        y[static_cast<std::size_t>(i)] = acc;
    }
    return y;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::printf("%s <reference.wav> <decoded.wav>\n", argc > 0 ? argv[0] : "fidelity");
        return -1;
    }
    sound reference, decoded;
    if (!read_sound(argv[1], reference) || !read_sound(argv[2], decoded)) {
        std::printf("can't read %s or %s\n", argv[1], argv[2]);
        return -1;
    }
    const std::size_t n = std::min(reference.samples.size(), decoded.samples.size());
    if (n == 0) {
        std::printf("no samples\n");
        return -1;
    }
    const std::vector<double>& r = reference.samples;
    const std::vector<double>& d = decoded.samples;
    double rd = 0, dd = 0, rr = 0;
    for (std::size_t i = 0; i < n; ++i) rd += r[i] * d[i], dd += d[i] * d[i], rr += r[i] * r[i];
    const double gain = dd > 0 ? rd / dd : 0;
    std::vector<double> error(n), ref(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(n));
    double ee = 0;
    for (std::size_t i = 0; i < n; ++i) {
        error[i] = r[i] - gain * d[i];
        ee += error[i] * error[i];
    }
    const std::size_t frame = static_cast<std::size_t>(std::max(1, reference.rate / 50));
    const double silent = frame * 1e-6; // -60 dBFS RMS
    double seg = 0;
    int frames = 0;
    for (std::size_t begin = 0; begin + frame <= n; begin += frame) {
        double s = 0, e = 0;
        for (std::size_t i = begin; i < begin + frame; ++i) s += r[i] * r[i], e += error[i] * error[i];
        if (s < silent) continue;
        seg += std::clamp(db(s, e), -10.0, 35.0);
        ++frames;
    }
    const std::vector<double> low_ref = quarter_band(ref), low_error = quarter_band(error);
    double ls = 0, le = 0;
    for (std::size_t i = 0; i < n; ++i) ls += low_ref[i] * low_ref[i], le += low_error[i] * low_error[i];
    std::printf("snr %.2f seg %.2f low %.2f rms %.2f\n", db(rr, ee), frames ? seg / frames : 0.0, db(ls, le),
                10 * std::log10(std::max(dd / static_cast<double>(n), 1e-20)));
    return 0;
}

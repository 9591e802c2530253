// SPDX-License-Identifier: MIT
#include "peak_choice.h"

#include "codec/adpcm.h"
#include "codec/lane_coder.h"
#include "targets.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A sound up to this many samples is tried whole; a longer one on this
// many stretches of this length (even, so that codes fill whole bytes).
constexpr std::int64_t stretch_length = 4096;
constexpr std::int64_t stretch_count = 64;
// The peaks tried, 0 dBFS down, and how far below the best SNR the loudest
// may stay.
constexpr int quietest_db = -30;
constexpr double tolerance_db = 1;

} // namespace

peak_choice choose_peak(std::int64_t count, double peak, const prepared_reader& reader)
{
    peak_choice choice;
    if (count < 2 || !(peak > 0)) return choice;
    // The stretches' samples side by side, each coded from the start state.
    std::vector<std::int64_t> starts;
    std::int64_t length = 0;
    if (count <= stretch_length * stretch_count) {
        length = count & ~std::int64_t {1};
        starts.push_back(0);
    } else {
        length = stretch_length;
        for (std::int64_t k = 0; k < stretch_count; ++k) starts.push_back((count - length) * k / (stretch_count - 1));
    }
    std::vector<float> samples(static_cast<std::size_t>(length) * starts.size());
    for (std::size_t k = 0; k < starts.size(); ++k)
        if (!reader.read(reader.context, starts[k], samples.data() + k * static_cast<std::size_t>(length), length))
            return {0, false};

    lane_coder coder = make_lane_coder();
    std::vector<std::uint8_t> levels(static_cast<std::size_t>(length)), codes(static_cast<std::size_t>(length / 2)),
        decoded(static_cast<std::size_t>(length));
    double best = -INFINITY;
    std::vector<double> snr;
    for (int db = 0; db >= quietest_db; --db) {
        const double gain = std::pow(10.0, db / 20.0) / peak;
        double signal = 0, error = 0;
        for (std::size_t k = 0; k < starts.size(); ++k) {
            const float* x = samples.data() + k * static_cast<std::size_t>(length);
            for (std::int64_t i = 0; i < length; ++i) levels[static_cast<std::size_t>(i)] = whole_level(prepared_level(gain, x[i]));
            adpcm_state state = start_state;
            encode_lanes(coder, codes.data(), levels.data(), length, state);
            adpcm_state decoding = start_state;
            decode_from(decoded.data(), codes.data(), length / 2, decoding);
            // Against the level aimed at, before it was clamped: what a
            // peak too loud clips counts.
            for (std::int64_t i = 0; i < length; ++i) {
                const double s = 128 * gain * x[i];
                const double e = (decoded[static_cast<std::size_t>(i)] - 128.0) - s;
                signal += s * s;
                error += e * e;
            }
        }
        snr.push_back(error > 0 ? 10 * std::log10(signal / error) : INFINITY);
        best = std::max(best, snr.back());
    }
    for (std::size_t k = 0; k < snr.size(); ++k) {
        if (snr[k] >= best - tolerance_db) {
            choice.peak_db = -static_cast<double>(k);
            break;
        }
    }
    return choice;
}

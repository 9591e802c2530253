// SPDX-License-Identifier: MIT
#include "peak_choice.h"

#include "coding.h"
#include "targets.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A sound up to this many samples is tried whole; a longer one on this
// many stretches of this length (even, so that codes fill whole bytes).
constexpr std::int64_t stretch_length = 4096;
constexpr std::int64_t stretch_count = 16;
// The peaks tried, 0 dBFS down, how far below the best SNR the loudest may
// stay, and how far below it the trial stops: the SNR falls on from there
// as the coder's smallest steps take over. The default coder's SNR tops out
// lower and quieter than --best's, on a broad plateau, so a tolerance as
// narrow as --best's own would leave the choice on that plateau's quiet
// end; this one, under the default coder, lands where --best's SNR is still
// near its own best or a little louder, for one serial trial a peak
// whichever coder then runs.
constexpr int quietest_db = -30;
constexpr double tolerance_db = 2.5;
constexpr double given_up_db = 4;

struct stretch {
    std::int64_t first, length;
    bool goes_on; // from where the one before it ended
};

} // namespace

peak_choice choose_peak(std::int64_t count, double peak, const prepared_reader& reader)
{
    peak_choice choice;
    if (count < 2 || !(peak > 0)) return choice;
    // The whole sound in pieces, one after another, or stretches spread
    // over it, each coded from the start state.
    std::vector<stretch> stretches;
    if (count <= stretch_length * stretch_count) {
        const std::int64_t whole = count & ~std::int64_t {1};
        for (std::int64_t first = 0; first < whole; first += stretch_length)
            stretches.push_back({first, std::min(stretch_length, whole - first), first > 0});
    } else {
        for (std::int64_t k = 0; k < stretch_count; ++k)
            stretches.push_back({(count - stretch_length) * k / (stretch_count - 1) & ~std::int64_t {1}, stretch_length, false});
    }
    std::vector<float> samples(stretch_length);
    std::vector<std::uint8_t> levels(stretch_length), codes(stretch_length / 2), decoded(stretch_length);
    double best = -INFINITY;
    std::vector<double> snr;
    for (int db = 0; db >= quietest_db; --db) {
        const double gain = peak_gain(db, peak);
        double signal = 0, error = 0;
        adpcm_state coding = start_state, decoding = start_state;
        for (const stretch& piece : stretches) {
            if (!reader.read(reader.context, piece.first, samples.data(), piece.length)) return {0, false};
            if (!piece.goes_on) coding = decoding = start_state;
            const auto length = static_cast<std::size_t>(piece.length);
            for (std::size_t i = 0; i < length; ++i) levels[i] = whole_level(prepared_level(1, gained_sample(gain, samples[i])));
            encode_serial(codes.data(), levels.data(), piece.length, coding);
            decode_from(decoded.data(), codes.data(), piece.length / 2, decoding);
            // Against the level aimed at, before it was clamped: what a
            // peak too loud clips counts.
            for (std::size_t i = 0; i < length; ++i) {
                const double aimed = 128 * gain * samples[i];
                const double missed = (decoded[i] - 128.0) - aimed;
                signal += aimed * aimed;
                error += missed * missed;
            }
        }
        snr.push_back(error > 0 ? 10 * std::log10(signal / error) : INFINITY);
        best = std::max(best, snr.back());
        if (snr.back() < best - given_up_db) break;
    }
    for (std::size_t db_below = 0; db_below < snr.size(); ++db_below) {
        if (snr[db_below] >= best - tolerance_db) {
            choice.peak_db = -static_cast<double>(db_below);
            break;
        }
    }
    return choice;
}

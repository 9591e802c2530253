// SPDX-License-Identifier: MIT
// The least-squares coder against independent searches: every sequence of
// codes for short inputs, and a plain dynamic programme, written here from
// apply_code alone, for long ones; on every kernel this processor runs,
// with windows and checkpoints small enough to reach every path of the
// coder, and the same codes from all of them.
#include "codec/best.h"
#include "coding.h"
#include "plain_programme.h"
#include "signals.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace {

// The total squared error of the codes against the samples they stand for.
std::int64_t error_of(const bytes& codes, const bytes& samples)
{
    bytes decoded(codes.size() * 2);
    decode(decoded.data(), codes.data(), static_cast<std::int64_t>(codes.size()));
    std::int64_t error = 0;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const std::int64_t e = decoded[i] - samples[i];
        error += e * e;
    }
    return error;
}

bytes best_codes(best_coder& coder, const bytes& samples)
{
    bytes codes(samples.size() / 2, 0xEE);
    encode_best(coder, codes.data(), samples.data(), static_cast<std::int64_t>(samples.size()));
    return codes;
}

// The least error of every sequence of codes, tried one by one.
std::int64_t brute_force(const bytes& samples, std::size_t at = 0, adpcm_state state = start_state,
                         std::int64_t so_far = 0)
{
    if (at == samples.size()) return so_far;
    std::int64_t least = std::numeric_limits<std::int64_t>::max();
    for (int code = 0; code < 16; ++code) {
        adpcm_state next = state;
        apply_code(next, code);
        const std::int64_t e = next.predicted - samples[at];
        least = std::min(least, brute_force(samples, at + 1, next, so_far + e * e));
    }
    return least;
}

std::int64_t plain_programme(const bytes& samples) { return ::plain_programme(samples.data(), samples.size()); }

bytes random_bytes(std::size_t n, std::uint32_t seed, int low = 0, int high = 255)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(low, high);
    bytes samples(n);
    for (auto& s : samples) s = static_cast<std::uint8_t>(value(random));
    return samples;
}

struct named_signal {
    std::string name;
    bytes samples;
};
void PrintTo(const named_signal& signal, std::ostream* out) { *out << signal.name; }

std::vector<named_signal> short_signals(std::size_t n)
{
    std::vector<named_signal> signals = {
        {"silence", bytes(n, 128)},
        {"zero", bytes(n, 0)},
        {"full", bytes(n, 255)},
        {"constant_200", bytes(n, 200)},
        {"constant_3", bytes(n, 3)},
    };
    bytes alternation(n), ramp_up(n), ramp_down(n), step(n);
    for (std::size_t i = 0; i < n; ++i) {
        alternation[i] = i % 2 ? 0 : 255;
        ramp_up[i] = static_cast<std::uint8_t>(128 + 9 * i);
        ramp_down[i] = static_cast<std::uint8_t>(120 - 13 * i);
        step[i] = i < n / 2 ? 128 : 160;
    }
    signals.push_back({"alternation", alternation});
    signals.push_back({"ramp_up", ramp_up});
    signals.push_back({"ramp_down", ramp_down});
    signals.push_back({"step", step});
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        signals.push_back({"random_" + std::to_string(seed), random_bytes(n, seed)});
        signals.push_back({"near_silence_" + std::to_string(seed), random_bytes(n, seed, 110, 146)});
    }
    return signals;
}

// A loud sweep: the coder cannot follow it, and nearly equal sequences run
// side by side for thousands of samples.
bytes loud_sweep(std::size_t n)
{
    bytes samples(n);
    double phase = 0;
    for (std::size_t i = 0; i < n; ++i) {
        phase += 2 * M_PI * (200.0 + 2800.0 * static_cast<double>(i) / static_cast<double>(n)) / 8000.0;
        samples[i] = static_cast<std::uint8_t>(std::lround(128 + 126 * std::sin(phase)));
    }
    return samples;
}

bytes repeated(const bytes& once, int times)
{
    bytes all;
    for (int i = 0; i < times; ++i) all.insert(all.end(), once.begin(), once.end());
    return all;
}

// Speech that turns into a loud sweep halfway.
bytes ending_in_sweep(bytes samples)
{
    const bytes sweep = loud_sweep(samples.size() / 2);
    std::copy(sweep.begin(), sweep.end(), samples.end() - static_cast<std::ptrdiff_t>(sweep.size()));
    return samples;
}

// Clicks in silence: a full-scale sample now and then.
bytes clicks(std::size_t n)
{
    bytes samples(n, 128);
    for (std::size_t i = 50; i < n; i += 397) samples[i] = i % 2 ? 255 : 0;
    return samples;
}

// Levels held long enough for the costs to settle between stretches of
// sound: 0, where the survivors never meet, then 255 and 128.
bytes held_levels(std::size_t n)
{
    bytes samples = speech_like(n);
    const std::size_t part = n / 5;
    std::fill_n(samples.begin(), part, 0);
    std::fill_n(samples.begin() + 2 * part, part, 255);
    std::fill_n(samples.begin() + 4 * part, n - 4 * part, 128);
    return samples;
}

#if defined(ADPCM8_SANITIZER_ADDRESS_SPACE)
constexpr std::size_t long_length = 1'200;
#else
constexpr std::size_t long_length = 3'000;
#endif

// Quiet patterns repeated, their periods changing, once with noise
// between: cycles of costs, and where the period changes, the step that
// leaves one.
bytes periodic_patterns(std::size_t n)
{
    bytes samples = noise(n, 5);
    for (auto& x : samples) x = static_cast<std::uint8_t>(96 + x / 4);
    std::size_t at = 0;
    for (const std::size_t period : {4, 2, 4, 3}) {
        const std::size_t end = std::min(n, at + n / 4);
        for (std::size_t i = at + period; i < end; ++i) samples[i] = samples[i - period];
        at = end + (period == 2 ? 40 : 0);
    }
    return samples;
}

// The full-scale square of half-period 2, 0, 0, 255, 255, ...
bytes full_scale_square(std::size_t n)
{
    bytes square(n);
    for (std::size_t i = 0; i < n; ++i) square[i] = i / 2 % 2 ? 255 : 0;
    return square;
}

std::vector<named_signal> long_signals()
{
    return {
        {"speech_like", speech_like(long_length)},
        {"noise", noise(long_length)},
        {"loud_sweep", loud_sweep(long_length)},
        {"loud_2khz_tone", dithered_loud_2khz_tone(long_length)},
        {"square", dithered_square_16bit_as_bytes(long_length)},
        {"full_scale_square", full_scale_square(long_length)},
        {"periodic_patterns", periodic_patterns(long_length)},
        {"clicks", clicks(long_length)},
        {"held_levels", held_levels(long_length)},
        {"silence_at_0", bytes(long_length, 0)},
        {"tone", tone(long_length)},
        {"odd_length_noise", noise(long_length + 1, 9)},
    };
}

struct coder_shape {
    std::int64_t window;
    int checkpoints;
};

// The default, and windows so short that the survivors rarely meet within
// them, with so few checkpoints that long stretches are redone in pieces
// that are redone in pieces again.
const coder_shape shapes[] = {{4096, 1024}, {64, 4}, {16, 2}, {5, 3}};

TEST(best, every_sequence_of_up_to_five_codes)
{
    for (const best_kernel& kernel : best_kernels()) {
        for (const coder_shape shape : {shapes[0], shapes[3]}) {
            best_coder coder = make_best_coder(kernel, shape.window, shape.checkpoints);
            for (std::size_t n = 1; n <= 5; ++n) {
                for (const named_signal& signal : short_signals(n)) {
                    SCOPED_TRACE(std::string(kernel.name) + " n=" + std::to_string(n) + " " + signal.name);
                    // Only the samples whose codes are stored count.
                    const bytes counted(signal.samples.begin(), signal.samples.begin() + n / 2 * 2);
                    const bytes codes = best_codes(coder, signal.samples);
                    EXPECT_EQ(error_of(codes, counted), brute_force(counted));
                }
            }
        }
    }
}

class best_long : public testing::TestWithParam<named_signal> {};

TEST_P(best_long, plain_programme_in_every_shape)
{
    const auto kernels = best_kernels();
    const bytes& samples = GetParam().samples;
    const bytes counted(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2 * 2));
    const std::int64_t least = plain_programme(counted);
    bytes first_codes;
    for (const best_kernel& kernel : kernels) {
        // Every shape on the default kernel, two on the others.
        const bool default_kernel = kernel.step == kernels.back().step;
        for (const coder_shape shape : shapes) {
            if (!default_kernel && shape.window != shapes[0].window && shape.window != shapes[2].window) continue;
            SCOPED_TRACE(std::string(kernel.name) + " window " + std::to_string(shape.window));
            best_coder coder = make_best_coder(kernel, shape.window, shape.checkpoints);
            const bytes codes = best_codes(coder, samples);
            EXPECT_EQ(error_of(codes, counted), least);
            // The same codes from every kernel and shape: the tie order.
            if (first_codes.empty()) first_codes = codes;
            EXPECT_EQ(codes, first_codes);
        }
    }
    // On threads, in slices short enough that every signal crosses many
    // slice boundaries, some slices guessing their start wrong.
    for (const int threads : {2, 3, 7}) {
        for (const std::int64_t slice : {256, 700}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, slices of " + std::to_string(slice));
            best_coder coder = make_best_coder(kernels.back());
            coder.threads = threads;
            coder.slice = slice;
            EXPECT_EQ(best_codes(coder, samples), first_codes);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(signals, best_long, testing::ValuesIn(long_signals()),
                         [](const testing::TestParamInfo<named_signal>& info) { return info.param.name; });

// A stretch too long to hold its codes is worked out twice, in pieces that
// are cut again, or with no checkpoints left for that, a window at a time:
// the same codes.
TEST(best, stretches_too_long_to_hold_are_worked_out_twice)
{
    for (const bytes& samples : {loud_sweep(long_length), bytes(long_length, 0)}) {
        best_coder plain = make_best_coder(best_kernels().back());
        const bytes expected = best_codes(plain, samples);
        for (const coder_shape shape : {coder_shape {64, 1024}, coder_shape {16, 4}, coder_shape {5, 2}}) {
            SCOPED_TRACE("window " + std::to_string(shape.window));
            best_coder coder = make_best_coder(best_kernels().back(), shape.window, shape.checkpoints);
            coder.held_limit = 100;
            EXPECT_EQ(best_codes(coder, samples), expected);
            EXPECT_GT(coder.statistics.redone_stretches, 0);
        }
    }
}

// Which ways through the coder the signals take: the survivors meeting
// within the window, and stretches redone in pieces, in pieces again.
TEST(best, signals_reach_every_path)
{
    best_coder wide = make_best_coder(best_kernels().back());
    best_codes(wide, speech_like(long_length));
    EXPECT_GT(wide.statistics.merges, 0);
    EXPECT_EQ(wide.statistics.redone_stretches, 0);

    // Periodic targets: steps kept from a cycle of costs, in 32 bits.
    for (const bytes& samples : {full_scale_square(long_length), periodic_patterns(long_length)}) {
        best_coder cycling = make_best_coder(best_kernels().back());
        cycling.narrow_limit = 0;
        best_codes(cycling, samples);
        EXPECT_GT(cycling.statistics.cycle_steps, 0);
    }

    best_coder narrow = make_best_coder(best_kernels().back(), 16, 4);
    best_codes(narrow, loud_sweep(long_length));
    // More redone stretches than stretches left the window: pieces redone in
    // pieces.
    EXPECT_GT(narrow.statistics.redone_stretches, 2);

    // On threads: slices joined by their proven codes, and on the loud
    // sweep, slices whose guessed start missed, coded again.
    best_coder threaded = make_best_coder(best_kernels().back());
    threaded.threads = 3;
    threaded.slice = 256;
    best_codes(threaded, speech_like(long_length));
    EXPECT_GT(threaded.statistics.merges, 0);
    threaded.statistics = {};
    // Long enough for that in every build.
    best_codes(threaded, loud_sweep(3'000));
    EXPECT_GT(threaded.statistics.recoded_slices, 0);
}

// A full-scale square from sample at on.
bytes ending_in_square(bytes samples, std::size_t at)
{
    const bytes square = dithered_square_16bit_as_bytes(samples.size() - at);
    std::copy(square.begin(), square.end(), samples.begin() + static_cast<std::ptrdiff_t>(at));
    return samples;
}

// The 16-bit kernels: proven on speech; where a loud sound's best sequence
// reaches the cap, found out, and gone on from kept costs, or from the start
// where it comes before any, in 32 bits; where the survivors do not meet
// within a short window, coded again in 32 bits. Every way, the 32-bit
// kernel's codes.
TEST(best, narrow_costs_proven_or_coded_again)
{
    const auto kernels = best_kernels();
    for (const best_kernel& kernel : kernels) {
        if (!kernel.narrow) continue;
        SCOPED_TRACE(kernel.name);
        const best_kernel wide {kernel.name, kernel.step};
        struct case_ {
            const char* name;
            bytes samples;
            std::int64_t window;
            std::int64_t best_statistics::*reached;
            std::int64_t best_statistics::*went_back; // or null
        };
        const case_ cases[] = {
            {"speech", speech_like(long_length), 4096, &best_statistics::narrow_passes, nullptr},
            // Found out before any costs are kept, and gone on from the start.
            {"square", dithered_square_16bit_as_bytes(long_length), 4096, &best_statistics::narrow_passes,
             &best_statistics::narrow_restarted},
            // Found out late, and gone on from costs kept.
            {"square late", ending_in_square(speech_like(long_length), long_length * 2 / 3), 4096,
             &best_statistics::narrow_passes, &best_statistics::narrow_resumed},
            {"loud sweep, short window", loud_sweep(long_length), 16, &best_statistics::narrow_unmet, nullptr},
        };
        for (const case_& c : cases) {
            SCOPED_TRACE(c.name);
            best_coder coder = make_best_coder(kernel, c.window, 4);
            const bytes codes = best_codes(coder, c.samples);
            EXPECT_EQ(coder.statistics.*c.reached, 1);
            EXPECT_EQ(coder.statistics.narrow_passes + coder.statistics.narrow_disproven + coder.statistics.narrow_unmet, 1);
            for (auto went_back : {&best_statistics::narrow_resumed, &best_statistics::narrow_restarted})
                EXPECT_EQ(coder.statistics.*went_back > 0, went_back == c.went_back);
            best_coder plain = make_best_coder(wide, c.window, 4);
            EXPECT_EQ(codes, best_codes(plain, c.samples));
        }
    }
}

// Also run under ThreadSanitizer (the threads preset).
TEST(best, slices_on_threads)
{
    const bytes samples = ending_in_sweep(speech_like(long_length));
    best_coder one = make_best_coder(best_kernels().back());
    const bytes expected = best_codes(one, samples);
    best_coder threaded = make_best_coder(best_kernels().back());
    threaded.threads = 4;
    threaded.slice = 200;
    EXPECT_EQ(best_codes(threaded, samples), expected);
}

// Sounds on which the survivors never meet within a short window: a loud
// sweep, a full-scale square of half-period 6, and digital silence at 0.
std::vector<named_signal> unmerging_signals(std::size_t n)
{
    bytes square(n);
    for (std::size_t i = 0; i < n; ++i) square[i] = i / 6 % 2 ? 0 : 255;
    return {{"loud_sweep", loud_sweep(n)}, {"square", square}, {"zero", bytes(n, 0)}};
}

// On every thread count, at lengths where a slice ends exactly where the
// window fills, and one or two samples either side, around 2, 3 and 5
// slices: every code present, the one-thread codes, the plain programme's
// least error.
TEST(best, threads_at_slice_ends)
{
    constexpr std::int64_t slice = 64;
    for (const std::int64_t slices : {2, 3, 5}) {
        for (std::int64_t n = slices * slice - 2; n <= slices * slice + 2; ++n) {
            for (const named_signal& signal : unmerging_signals(static_cast<std::size_t>(n))) {
                const bytes counted(signal.samples.begin(), signal.samples.begin() + n / 2 * 2);
                best_coder one = make_best_coder(best_kernels().back(), 16, 4);
                const bytes expected = best_codes(one, signal.samples);
                SCOPED_TRACE(signal.name + " n=" + std::to_string(n));
                EXPECT_EQ(error_of(expected, counted), plain_programme(counted));
                for (int threads = 1; threads <= 8; ++threads) {
                    SCOPED_TRACE(std::to_string(threads) + " threads");
                    best_coder coder = make_best_coder(best_kernels().back(), 16, 4);
                    coder.threads = threads;
                    coder.slice = slice;
                    coder.shared_from = 0;
                    EXPECT_EQ(best_codes(coder, signal.samples), expected);
                }
            }
        }
    }
}

// The same with the coder's own window and slices, at two slices: the
// length at which a source at the cap ends.
TEST(best, threads_at_slice_ends_full_size)
{
    const std::size_t n = 2 << 15;
    for (const named_signal& signal : unmerging_signals(n)) {
        if (signal.name == "loud_sweep") continue;
        SCOPED_TRACE(signal.name);
        best_coder one = make_best_coder();
        const bytes expected = best_codes(one, signal.samples);
        for (const int threads : {2, 3, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            best_coder coder = make_best_coder();
            coder.threads = threads;
            EXPECT_EQ(best_codes(coder, signal.samples), expected);
        }
    }
}

// Where the slices' guesses keep missing, the join codes the slices alone
// for a while, lets the workers try again, and goes on alone again; the
// stretches no slice proves are worked out by all threads side by side: the
// codes are still the one pass's.
TEST(best, threads_go_alone_where_guesses_miss)
{
    const bytes sweep = loud_sweep(20'000);
    best_coder one = make_best_coder(best_kernels().back(), 64, 4);
    const bytes expected = best_codes(one, sweep);
    for (const int threads : {2, 3, 4, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        best_coder coder = make_best_coder(best_kernels().back(), 64, 4);
        coder.threads = threads;
        coder.slice = 128;
        coder.shared_from = 0;
        EXPECT_EQ(best_codes(coder, sweep), expected);
        EXPECT_GE(coder.statistics.alone_spells, 2);
        // Its stretches worked out on the threads too, where there are
        // four or more.
        EXPECT_EQ(coder.statistics.side_by_side > 0, threads >= 4);
    }
}

// A stretch whose steps are mostly a cycle's, the full-scale square's
// (its survivors never meet), is worked out by the join alone, however
// long: waking the threads batch after batch would cost more than its
// steps. The same codes as one pass, at slice ends and one either side.
TEST(best, stretches_of_cycles_are_worked_out_alone)
{
    for (const std::size_t n : {8'190, 8'192, 8'194}) {
        const bytes square = full_scale_square(n);
        best_coder one = make_best_coder(best_kernels().back(), 64, 4);
        one.narrow_limit = 0;
        const bytes expected = best_codes(one, square);
        EXPECT_GT(one.statistics.cycle_steps, 0);
        for (const int threads : {2, 3, 4, 8}) {
            SCOPED_TRACE(std::to_string(n) + " samples, " + std::to_string(threads) + " threads");
            best_coder coder = make_best_coder(best_kernels().back(), 64, 4);
            coder.threads = threads;
            coder.slice = 1'024;
            coder.shared_from = 0;
            EXPECT_EQ(best_codes(coder, square), expected);
            EXPECT_EQ(coder.statistics.side_by_side, 0);
        }
    }
}

// Progress counts the work as it is done, redone stretches and a 16-bit
// pass given up included: the work known to come is all the work there was
// once the coder ends, and it is reported all along, not only between
// stretches.
TEST(best, progress_counts_every_step)
{
    const struct {
        const char* name;
        bytes samples;
        std::int64_t window;
        int threads;
        // The coder's own number, or a few: its stretches are then worked
        // out a window at a time, more than is foreseen.
        int checkpoints;
        // How far the fraction may be from the work's true fraction, from
        // a tenth of it on (0: not held); a stretch that closes surprises.
        double within;
    } progressCases[] = {
        {"speech", speech_like(20'000), 4096, 1, 1024, 1.01},
        {"loud sweep, 16-bit pass given up", loud_sweep(60'000), 4096, 1, 1024, 2},
        {"loud sweep, redone in pieces", loud_sweep(20'000), 64, 1, 4, 0},
        {"loud sweep on threads", loud_sweep(20'000), 64, 3, 4, 0},
        {"square on threads", full_scale_square(70'000), 4096, 3, 1024, 1.5},
        {"square", full_scale_square(70'000), 4096, 1, 1024, 1.5},
        // Many stretches, each closing before the end: the work to come is
        // foreseen from the stretches so far, not as one to the end.
        {"loud sweeps, over and over", repeated(loud_sweep(30'000), 8), 4096, 1, 1024, 1.15},
        {"loud sweeps, over and over, on threads", repeated(loud_sweep(30'000), 8), 4096, 3, 1024, 1.15},
    };
    for (const auto& c : progressCases) {
        SCOPED_TRACE(c.name);
        std::vector<double> reports;
        std::vector<std::int64_t> steps;
        best_coder coder = make_best_coder(best_kernels().back(), c.window, c.checkpoints);
        struct seen {
            std::vector<double>* reports;
            std::vector<std::int64_t>* steps;
            const best_coder* coder;
        } seen_so_far {&reports, &steps, &coder};
        const best_progress progress {[](void* to, double done) {
                                          auto& s = *static_cast<seen*>(to);
                                          s.reports->push_back(done);
                                          s.steps->push_back(s.coder->work.done);
                                      },
                                      &seen_so_far};
        coder.threads = c.threads;
        coder.slice = 4096;
        bytes out;
        const best_source source {[](void* from, std::int64_t first, std::uint8_t* to, std::int64_t count) {
                                      std::copy_n(static_cast<const bytes*>(from)->begin() + first, count, to);
                                      return true;
                                  },
                                  const_cast<bytes*>(&c.samples), static_cast<std::int64_t>(c.samples.size())};
        const best_sink sink {[](void* to, const std::uint8_t* codes, std::size_t count) {
                                  static_cast<bytes*>(to)->insert(static_cast<bytes*>(to)->end(), codes, codes + count);
                                  return true;
                              },
                              &out};
        ASSERT_TRUE(encode_best(coder, source, sink, &progress));
        EXPECT_EQ(out.size(), c.samples.size() / 2);
        EXPECT_EQ(coder.work.done, coder.work.total);
        EXPECT_GE(coder.work.done, static_cast<std::int64_t>(c.samples.size()));
        if (c.threads == 1) {
            EXPECT_GE(static_cast<std::int64_t>(reports.size()), coder.work.done / (1 << 13));
        }
        for (std::size_t i = 0; i < reports.size(); ++i) {
            const double done = reports[i];
            EXPECT_GE(done, 0);
            EXPECT_LE(done, 1);
            // Near the work's true fraction: the working out of a stretch
            // is foreseen, not found at its end.
            const double truly = static_cast<double>(steps[i]) / static_cast<double>(coder.work.total);
            if (truly >= 0.1 && c.within > 0) {
                EXPECT_LE(done, c.within * truly) << "at " << truly;
                EXPECT_GE(done, truly / c.within) << "at " << truly;
            }
        }
    }
}

// coding.h's door, as the library takes it: one coder from sound to sound,
// made again where a sound needs a longer window, on one or more threads,
// gives each sound the codes a coder made for it alone gives.
TEST(coding, one_coder_for_sounds_of_every_length)
{
    best_coder kept = make_sound_coder(40);
    ASSERT_EQ(kept.window, 40);
    for (const std::size_t length : {40, 10, 9000, 70000, 40}) {
        const bytes samples = speech_like(length, static_cast<std::uint32_t>(length));
        best_coder alone = make_best_coder();
        const bytes expected = best_codes(alone, samples);
        for (const int threads : {1, 3}) {
            bytes out;
            const best_source source {[](void* from, std::int64_t first, std::uint8_t* to, std::int64_t count) {
                                          std::copy_n(static_cast<const bytes*>(from)->begin() + first, count, to);
                                          return true;
                                      },
                                      const_cast<bytes*>(&samples), static_cast<std::int64_t>(samples.size())};
            const best_sink sink {[](void* to, const std::uint8_t* codes, std::size_t count) {
                                      static_cast<bytes*>(to)->insert(static_cast<bytes*>(to)->end(), codes, codes + count);
                                      return true;
                                  },
                                  &out};
            ASSERT_TRUE(code_best(kept, source, sink, threads)) << length;
            EXPECT_EQ(out, expected) << length << " samples, " << threads << " threads";
            EXPECT_GE(kept.window, std::min<std::int64_t>(static_cast<std::int64_t>(length), 4096));
        }
    }
}

TEST(best, codes_from_a_file_in_pieces_and_a_failed_read)
{
    const bytes samples = speech_like(10'001);
    best_coder coder = make_best_coder(best_kernels().back(), 64, 4);
    const bytes expected = best_codes(coder, samples);

    struct context {
        const bytes* samples;
        std::int64_t fail_at;
        bytes out;
    } file {&samples, -1, {}};
    auto read = [](void* c, std::int64_t first, std::uint8_t* to, std::int64_t count) {
        auto& f = *static_cast<context*>(c);
        if (f.fail_at >= 0 && first + count > f.fail_at) return false;
        std::copy_n(f.samples->begin() + first, count, to);
        return true;
    };
    auto take = [](void* c, const std::uint8_t* codes, std::size_t count) {
        auto& f = *static_cast<context*>(c);
        f.out.insert(f.out.end(), codes, codes + count);
        return true;
    };
    const best_source source {read, &file, static_cast<std::int64_t>(samples.size())};
    const best_sink sink {take, &file};
    EXPECT_TRUE(encode_best(coder, source, sink));
    EXPECT_EQ(file.out, expected);

    file.fail_at = 7'000;
    file.out.clear();
    EXPECT_FALSE(encode_best(coder, source, sink));
}

} // namespace

namespace {

// Targets finer than samples, in sixteenths of a level, from real-valued
// ones: a loud tone with noise, touching both ends, and a quiet one.
struct target_signal {
    const char* name;
    std::vector<double> real; // 0 to 255
    // How far above the real-valued optimum the codes may be: sixteenths
    // cost a sound whose error is tiny a larger part of it.
    double tolerance;
};

void PrintTo(const target_signal& signal, std::ostream* os) { *os << signal.name; }

std::vector<target_signal> target_signals()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-3, 3);
    std::vector<double> loud(3000), quiet(3000), clipped(1200);
    for (std::size_t i = 0; i < loud.size(); ++i) {
        loud[i] = std::clamp(128 + 120 * std::sin(i * 0.07) + noise(random), 0.0, 255.0);
        quiet[i] = 128 + 2.3 * std::sin(i * 0.01) + noise(random) / 5;
    }
    for (std::size_t i = 0; i < clipped.size(); ++i)
        clipped[i] = std::clamp(128 + 400 * std::sin(i * 0.05), 0.0, 255.0);
    // Held at either end, where the costliest states cost the most.
    std::vector<double> ends(1600);
    for (std::size_t i = 0; i < ends.size(); ++i) ends[i] = (i / 400) % 2 ? 255.0 : 0.0;
    return {{"loud_tone", loud, 0.005},
            {"quiet_tone", quiet, 0.02},
            {"clipped", clipped, 0.005},
            {"held_at_the_ends", ends, 0.005}};
}

struct memory_targets {
    const std::vector<std::uint16_t>* targets;
};

bool read_memory_targets(void* context, std::int64_t first, std::uint16_t* into, std::int64_t count)
{
    const auto& targets = *static_cast<memory_targets*>(context)->targets;
    std::copy(targets.begin() + first, targets.begin() + first + count, into);
    return true;
}

bool take_codes(void* context, const std::uint8_t* codes, std::size_t count)
{
    auto& into = *static_cast<bytes*>(context);
    into.insert(into.end(), codes, codes + count);
    return true;
}

} // namespace

class best_targets : public testing::TestWithParam<target_signal> {};

// Against targets in sixteenths of a level: the least total of (16 p - T)^2
// that a plain programme finds, on every kernel, in short windows, and on
// threads, the same codes from all; and close to the least error against
// the real-valued targets themselves.
TEST_P(best_targets, plain_programme_on_fine_targets)
{
    const std::vector<double>& real = GetParam().real;
    const std::size_t n = real.size() / 2 * 2;
    std::vector<std::uint16_t> targets;
    for (double t : real) targets.push_back(static_cast<std::uint16_t>(std::lround(16 * t)));
    const double least = plain_programme_for(n, [&](int p, std::size_t i) {
        const double e = 16.0 * p - targets[i];
        return e * e;
    });
    const double least_real = plain_programme_for(n, [&](int p, std::size_t i) { return (p - real[i]) * (p - real[i]); });
    memory_targets context {&targets};
    best_source source {nullptr, &context, static_cast<std::int64_t>(targets.size())};
    source.read_targets = read_memory_targets;
    source.objective = best_objective::targets;
    auto coded_with = [&](best_coder& coder) {
        bytes codes;
        EXPECT_TRUE(encode_best(coder, source, {take_codes, &codes}));
        return codes;
    };
    auto errors_of = [&](const bytes& codes) {
        bytes decoded(codes.size() * 2);
        decode(decoded.data(), codes.data(), static_cast<std::int64_t>(codes.size()));
        double fine = 0, against_real = 0;
        for (std::size_t i = 0; i < decoded.size(); ++i) {
            const double e = 16.0 * decoded[i] - targets[i];
            fine += e * e;
            against_real += (decoded[i] - real[i]) * (decoded[i] - real[i]);
        }
        return std::pair {fine, against_real};
    };
    bytes first_codes;
    for (const best_kernel& kernel : best_kernels()) {
        for (const coder_shape shape : shapes) {
            SCOPED_TRACE(std::string(kernel.name) + " window " + std::to_string(shape.window));
            best_coder coder = make_best_coder(kernel, shape.window, shape.checkpoints);
            const bytes codes = coded_with(coder);
            ASSERT_EQ(codes.size(), n / 2);
            // The 16-bit kernels take targets too.
            const best_statistics& s = coder.statistics;
            EXPECT_EQ(s.narrow_passes + s.narrow_disproven + s.narrow_unmet, kernel.narrow_targets ? 1 : 0);
            const auto [fine, against_real] = errors_of(codes);
            EXPECT_EQ(fine, least);
            EXPECT_LE(against_real, least_real * (1 + GetParam().tolerance));
            if (first_codes.empty()) first_codes = codes;
            EXPECT_EQ(codes, first_codes);
        }
    }
    for (const int threads : {2, 3, 7}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        best_coder coder = make_best_coder(best_kernels().back());
        coder.threads = threads;
        coder.slice = 256;
        EXPECT_EQ(coded_with(coder), first_codes);
    }
}

INSTANTIATE_TEST_SUITE_P(signals, best_targets, testing::ValuesIn(target_signals()),
                         [](const testing::TestParamInfo<target_signal>& info) { return std::string(info.param.name); });

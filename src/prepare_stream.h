// SPDX-License-Identifier: MIT
// The steps from a sound's frames to its prepared samples: mixed to mono,
// resampled by libsoxr, clamped to full scale, low-passed if asked. The
// programs (prepare.cpp, libsoxr opened at run time) and the page's
// WebAssembly (libsoxr built in) both run these, in the same blocks, so
// that a recording prepares to the same floats in both.
#pragma once

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <vector>

// Frames are taken this many at a time.
inline constexpr std::size_t preparation_block = 4096;

// The libsoxr calls used, from wherever the library is.
struct resampler_calls {
    decltype(&::soxr_create) create;
    decltype(&::soxr_process) process;
    decltype(&::soxr_delete) destroy;
    decltype(&::soxr_io_spec) io_spec;
    decltype(&::soxr_quality_spec) quality_spec;
    decltype(&::soxr_runtime_spec) runtime_spec;
};

// The low-pass filter, asked for with --lowpass: two poles, Butterworth (Q
// of 1/sqrt 2), the cookbook biquad that sox's lowpass effect is.
struct lowpass_filter {
    bool on = false;
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    void design(double cutoff_fraction) // cut-off over the sample rate
    {
        on = true;
        const double w0 = 2 * std::numbers::pi * cutoff_fraction;
        const double alpha = std::sin(w0) / (2 * std::numbers::sqrt2 / 2);
        const double a0 = 1 + alpha;
        b0 = (1 - std::cos(w0)) / 2 / a0;
        b1 = (1 - std::cos(w0)) / a0;
        b2 = b0;
        a1 = -2 * std::cos(w0) / a0;
        a2 = (1 - alpha) / a0;
    }

    float push(float input)
    {
        if (!on) return input;
        const double x = input;
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return static_cast<float>(std::clamp(y, -1.0, 1.0));
    }
};

// Prepares frames into out, whose put(float) takes each prepared sample.
// Each step's output is a sound in -1 to 1, as a file would hold it: what
// the resampler's and the filter's ringing take past full scale is clipped.
template <class output>
struct prepare_stream {
    const resampler_calls& calls;
    output& out;
    soxr_t resampler = nullptr;
    lowpass_filter filter;
    std::vector<float> mono = std::vector<float>(preparation_block);
    std::vector<float> resampled = std::vector<float>(2 * preparation_block + 64);

    prepare_stream(const resampler_calls& resampling, output& into) : calls(resampling), out(into) {}
    prepare_stream(const prepare_stream&) = delete;
    prepare_stream& operator=(const prepare_stream&) = delete;
    ~prepare_stream()
    {
        if (resampler) calls.destroy(resampler);
    }

    // From frames at from_rate to samples at to_rate, with a low-pass at
    // lowpass Hz when it is above 0. The resampler's reason when it can't.
    const char* start(double from_rate, int to_rate, double lowpass)
    {
        if (lowpass > 0) filter.design(lowpass / to_rate);
        if (from_rate == to_rate) return nullptr;
        const soxr_io_spec_t io = calls.io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = calls.quality_spec(SOXR_VHQ, 0);
        const soxr_runtime_spec_t runtime = calls.runtime_spec(1);
        soxr_error_t error = nullptr;
        resampler = calls.create(from_rate, to_rate, 1, &error, &io, &quality, &runtime);
        return resampler ? nullptr : error ? error : "the resampler could not start";
    }

    // count frames (at most preparation_block) of channels samples each,
    // interleaved; the reason when they can't be prepared, else null.
    const char* add_frames(const float* frames, std::size_t count, std::size_t channels)
    {
        for (std::size_t i = 0; i < count; ++i) {
            float sum = 0;
            for (std::size_t c = 0; c < channels; ++c) sum += frames[i * channels + c];
            mono[i] = channels == 1 ? sum : sum / static_cast<float>(channels);
        }
        // A NaN (or an infinity, which the resampler turns into NaNs) would
        // pass the clamps and the filter and code the rest of the sound as
        // silence: such a sound is refused. (A NaN fails every comparison;
        // testing the whole block keeps the loop vectorised.)
        bool finite = true;
        for (std::size_t i = 0; i < count; ++i) finite &= std::fabs(mono[i]) <= std::numeric_limits<float>::max();
        if (!finite) {
            const bool nan = std::any_of(mono.begin(), mono.begin() + static_cast<std::ptrdiff_t>(count),
                                         [](float x) { return std::isnan(x); });
            return nan ? "a sample is not a number" : "a sample is infinite";
        }
        if (!resampler) {
            put(mono.data(), count);
            return nullptr;
        }
        return resample(mono.data(), count) ? nullptr : "the resampler failed";
    }

    // The resampler's last samples; false when it fails.
    bool finish() { return !resampler || resample(nullptr, 0); }

  private:
    void put(const float* samples, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) out.put(filter.push(std::clamp(samples[i], -1.0f, 1.0f)));
    }
    // The resampler's output, as much as it has, for input (or none: the end).
    bool resample(const float* input, std::size_t count)
    {
        for (;;) {
            std::size_t used = 0, made = 0;
            if (calls.process(resampler, input, count, &used, resampled.data(), resampled.size(), &made)) return false;
            put(resampled.data(), made);
            input = input ? input + used : nullptr;
            count -= used;
            if (input ? count == 0 : made == 0) return true;
        }
    }
};

// SPDX-License-Identifier: MIT
// The page's preparation of a recording, as adpcm8 --rate prepares it: the
// same steps (prepare_stream.h) over libsoxr built into the WebAssembly,
// the same peak choice, the same gained floats.
#include "peak_choice.h"
#include "prepare_stream.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct kept_samples {
    std::vector<float> samples;
    double peak = 0;
    void put(float x)
    {
        peak = std::max(peak, static_cast<double>(std::fabs(x)));
        samples.push_back(x);
    }
};

bool read_kept(void* context, std::int64_t first, float* samples, std::int64_t count)
{
    const auto& kept = *static_cast<const kept_samples*>(context);
    std::memcpy(samples, kept.samples.data() + first, static_cast<std::size_t>(count) * sizeof(float));
    return true;
}

} // namespace

extern "C" {

// frame_count frames of channels interleaved samples at file_rate, prepared
// at rate: with normalise, its peak chosen as --peak auto chooses it (as
// adpcm8 --rate <rate>), else as it is (--peak off). Returns the prepared
// floats, *count of them, in memory the caller frees with free(), or null
// when a sample is not finite, the resampler fails or memory runs out.
float* adpcm8_prepare(const float* frames, std::size_t frame_count, int channels, double file_rate, int rate,
                      int normalise, std::size_t* count)
{
    const resampler_calls calls {soxr_create, soxr_process, soxr_delete, soxr_io_spec, soxr_quality_spec,
                                 soxr_runtime_spec};
    kept_samples kept;
    {
        prepare_stream<kept_samples> stream(calls, kept);
        if (stream.start(file_rate, rate, 0)) return nullptr;
        const auto width = static_cast<std::size_t>(channels);
        for (std::size_t first = 0; first < frame_count; first += preparation_block) {
            const std::size_t piece = std::min(preparation_block, frame_count - first);
            if (stream.add_frames(frames + first * width, piece, width)) return nullptr;
        }
        if (!stream.finish()) return nullptr;
    }
    double gain = 1;
    if (normalise && kept.peak > 0) {
        const prepared_reader reader {read_kept, &kept};
        const auto n = static_cast<std::int64_t>(kept.samples.size());
        gain = peak_gain(choose_peak(n, kept.peak, reader).peak_db, kept.peak);
    }
    auto* out = static_cast<float*>(std::malloc(std::max<std::size_t>(kept.samples.size(), 1) * sizeof(float)));
    if (!out) return nullptr;
    for (std::size_t i = 0; i < kept.samples.size(); ++i) out[i] = gained_sample(gain, kept.samples[i]);
    *count = kept.samples.size();
    return out;
}

}

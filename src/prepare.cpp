// SPDX-License-Identifier: MIT
#include "prepare.h"

#include "convert.h"
#include "ogg_pages.h"
#include "platform/files.h"
#include "platform/system.h"
#include "sound_libraries.h"
#include "targets.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

preparation default_preparation(int rate)
{
    preparation how;
    how.rate = rate;
    how.lowpass = 0.3 * rate;
    return how;
}

void explain_unsupported_build()
{
    std::printf("this build reads 8-bit WAVE sources only: --rate needs libsndfile and libsoxr\n");
}

namespace {

// The prepared samples on their way to the temporary file, a block at a
// time, with the largest magnitude among them.
struct prepared_writer {
    std::FILE* file;
    std::int64_t count = 0;
    double peak = 0;
    bool ok = true;
    std::vector<float> block;

    void put(float x)
    {
        if (count >= length_cap) return;
        ++count;
        peak = std::max(peak, static_cast<double>(std::fabs(x)));
        block.push_back(x);
        if (block.size() == 4096) flush();
    }
    void flush()
    {
        if (ok && !block.empty()) ok = std::fwrite(block.data(), sizeof(float), block.size(), file) == block.size();
        block.clear();
    }
};

// The low-pass filter: two poles, Butterworth (Q of 1/sqrt 2), the
// cookbook biquad that sox's lowpass effect is, so that a sound prepared
// here matches one that sox prepares with the same steps.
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

    void push(float input, prepared_writer& out)
    {
        if (!on) return out.put(input);
        const double x = input;
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        out.put(static_cast<float>(std::clamp(y, -1.0, 1.0)));
    }
};

#if ADPCM8_SOUND_FILES

void explain(const char* name, const char* why) { std::fprintf(stderr, "adpcm8: %s: %s\n", name, why); }

// Why libsndfile's log of a file's header shows the file not to hold what
// the header says, or nullptr: a data chunk longer than the file (it was cut
// short), or one that claims 0 bytes with bytes after it that are no chunk
// (its samples, which would be read as none).
const char* header_disagrees(sound_libraries& l, SNDFILE* file)
{
    std::vector<char> log(1 << 14);
    l.sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    log.back() = '\0';
    bool claimed_empty = false;
    for (const char* line = log.data(); *line;) {
        const char* end = std::strchr(line, '\n');
        const std::string text(line, end ? end : line + std::strlen(line));
        // "data : <claimed> (should be <there>)"; a claim of all ones is a
        // writer's that did not know the length, and is read to the end.
        long long claimed = 0, there = 0;
        if (std::sscanf(text.c_str(), "data : %lld (should be %lld)", &claimed, &there) == 2 && claimed > there &&
            claimed != 0xFFFF'FFFF)
            return "the file ends before its last sample";
        if (text == "data : 0") claimed_empty = true;
        if (claimed_empty && text.rfind("*** Unknown chunk marker", 0) == 0)
            return "its data chunk says it holds 0 bytes, yet the file goes on with bytes that are no chunk";
        if (!end) break;
        line = end + 1;
    }
    return nullptr;
}

struct open_sound {
    sound_libraries& libraries;
    SNDFILE* file = nullptr;
    soxr_t resampler = nullptr;
    ~open_sound()
    {
        if (resampler) libraries.soxr_delete(resampler);
        if (file) libraries.sf_close(file);
    }
};

preparation_result prepare_with(sound_libraries& l, const char* name, const preparation& how, prepared_writer& out)
{
    open_sound sound {l};
    SF_INFO info {};
    {
        const standard_error_hidden quiet;
        sound.file = l.sf_open(name, SFM_READ, &info);
    }
    if (!sound.file) {
        explain(name, l.sf_strerror(nullptr));
        return preparation_result::cant_read;
    }
    if (info.channels < 1 || info.samplerate < 1) {
        explain(name, "no channels or no sample rate");
        return preparation_result::cant_read;
    }
    // Float sources are taken as they are, beyond full scale too: the targets are clamped.
    if (how.rate != info.samplerate) {
        const soxr_io_spec_t io = l.soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = l.soxr_quality_spec(SOXR_VHQ, 0);
        const soxr_runtime_spec_t runtime = l.soxr_runtime_spec(1);
        soxr_error_t error = nullptr;
        sound.resampler = l.soxr_create(info.samplerate, how.rate, 1, &error, &io, &quality, &runtime);
        if (!sound.resampler) {
            explain(name, error ? error : "the resampler could not start");
            return preparation_result::cant_read;
        }
    }
    lowpass_filter filter;
    if (how.filter) filter.design(how.lowpass / how.rate);

    constexpr sf_count_t block = 4096;
    const auto channels = static_cast<std::size_t>(info.channels);
    std::vector<float> frames(block * channels), mono(block), resampled(2 * block + 64);
    // Each step's output is a sound in -1 to 1, as a file would hold it:
    // what the resampler's and the filter's ringing take past full scale is
    // clipped, and the peak is found among the clipped samples.
    auto take = [&](const float* samples, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) filter.push(std::clamp(samples[i], -1.0f, 1.0f), out);
    };
    // The resampler's output, as much as it has, for input (or none: the end).
    auto resample = [&](const float* input, std::size_t count) {
        for (;;) {
            std::size_t used = 0, made = 0;
            if (l.soxr_process(sound.resampler, input, count, &used, resampled.data(), resampled.size(), &made))
                return false;
            take(resampled.data(), made);
            input = input ? input + used : nullptr;
            count -= used;
            if (input ? count == 0 : made == 0) return true;
        }
    };
    sf_count_t total = 0;
    standard_error_hidden quiet; // while the libraries read; shown again for a reason
    for (;;) {
        const sf_count_t got = l.sf_readf_float(sound.file, frames.data(), block);
        if (got <= 0) break;
        total += got;
        for (sf_count_t i = 0; i < got; ++i) {
            float sum = 0;
            for (std::size_t c = 0; c < channels; ++c) sum += frames[static_cast<std::size_t>(i) * channels + c];
            mono[static_cast<std::size_t>(i)] = channels == 1 ? sum : sum / static_cast<float>(channels);
        }
        // A NaN (or an infinity, which the resampler turns into NaNs) would
        // pass the clamps and the filter and code the rest of the sound as
        // silence: such a float file is refused. (A NaN fails every
        // comparison; the test of the whole block keeps the loop vectorised.)
        bool finite = true;
        for (sf_count_t i = 0; i < got; ++i)
            finite &= std::fabs(mono[static_cast<std::size_t>(i)]) <= std::numeric_limits<float>::max();
        if (!finite) {
            quiet.show();
            const bool nan = std::any_of(mono.begin(), mono.begin() + got, [](float x) { return std::isnan(x); });
            explain(name, nan ? "a sample is not a number" : "a sample is infinite");
            return preparation_result::cant_read;
        }
        if (sound.resampler) {
            if (!resample(mono.data(), static_cast<std::size_t>(got))) {
                quiet.show();
                explain(name, "the resampler failed");
                return preparation_result::cant_read;
            }
        } else {
            take(mono.data(), static_cast<std::size_t>(got));
        }
        if (!out.ok || out.count >= length_cap) break;
    }
    quiet.show();
    if (!out.ok) return preparation_result::cant_write_temporary;
    if (l.sf_error(sound.file) != SF_ERR_NO_ERROR) {
        explain(name, l.sf_strerror(sound.file));
        return preparation_result::cant_read;
    }
    // A file whose header promises more than it holds was cut short: fewer
    // frames came than it claimed, or libsndfile found its data chunk
    // longer than the file and read only what is there. An Ogg stream's
    // pages tell it, where libsndfile does not know the length.
    const bool ogg = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG;
    const ogg_ending ending = ogg && out.count < length_cap ? ogg_file_ending(name) : ogg_ending::whole;
    if ((info.frames != SF_COUNT_MAX && total < info.frames && out.count < length_cap) ||
        ending == ogg_ending::cut_short) {
        explain(name, "the file ends before its last sample");
        return preparation_result::cant_read;
    }
    if (ending == ogg_ending::chained) {
        explain(name, "it holds Ogg streams one after another (a chained file), of which only one would be read");
        return preparation_result::cant_read;
    }
    if (const char* why = header_disagrees(l, sound.file)) {
        explain(name, why);
        return preparation_result::cant_read;
    }
    if (sound.resampler && !resample(nullptr, 0)) {
        explain(name, "the resampler failed");
        return preparation_result::cant_read;
    }
    out.flush();
    return out.ok ? preparation_result::prepared : preparation_result::cant_write_temporary;
}

#endif

} // namespace

preparation_result prepare_sound(const char* name, const preparation& how, prepared_sound& sound)
{
    if (!sound_files_supported()) return preparation_result::unsupported_build;
#if ADPCM8_SOUND_FILES
    sound_libraries libraries;
    const std::string missing = open_sound_libraries(libraries);
    if (!missing.empty()) {
        explain(name, missing.c_str());
        return preparation_result::cant_read;
    }
    sound.samples = open_temporary(temporary_folder());
    if (!sound.samples) {
        close_sound_libraries(libraries);
        return preparation_result::cant_write_temporary;
    }
    prepared_writer out {sound.samples, 0, 0, true, {}};
    const preparation_result result = prepare_with(libraries, name, how, out);
    close_sound_libraries(libraries);
    if (result != preparation_result::prepared) {
        close_prepared(sound);
        return result;
    }
    if (out.ok && std::fflush(sound.samples) != 0) {
        close_prepared(sound);
        return preparation_result::cant_write_temporary;
    }
    sound.count = out.count;
    sound.gain = how.normalise && out.peak > 0 ? std::pow(10.0, how.peak_db / 20) / out.peak : 1.0;
    return preparation_result::prepared;
#else
    (void)name, (void)how, (void)sound;
    return preparation_result::unsupported_build;
#endif
}

namespace {

template <class level, class rounding>
bool read_as(const prepared_sound& sound, std::int64_t first, level* into, std::int64_t count, rounding round_level)
{
    float block[4096];
    while (count > 0) {
        const std::int64_t piece = std::min<std::int64_t>(count, 4096);
        const auto bytes = static_cast<std::size_t>(piece) * sizeof(float);
        if (read_at(sound.samples, block, bytes, first * static_cast<std::int64_t>(sizeof(float))) !=
            static_cast<std::int64_t>(bytes))
            return false;
        for (std::int64_t i = 0; i < piece; ++i) into[i] = round_level(prepared_level(sound.gain, block[i]));
        into += piece, first += piece, count -= piece;
    }
    return true;
}

} // namespace

bool read_targets(const prepared_sound& sound, std::int64_t first, std::uint16_t* targets, std::int64_t count)
{
    return read_as(sound, first, targets, count, level_in_sixteenths);
}

bool read_levels(const prepared_sound& sound, std::int64_t first, std::uint8_t* levels, std::int64_t count)
{
    return read_as(sound, first, levels, count, whole_level);
}

void close_prepared(prepared_sound& sound)
{
    if (sound.samples) std::fclose(sound.samples);
    sound = {};
}

// SPDX-License-Identifier: MIT
#include "adpcm8/adpcm8.h"

#include "coding.h"
#include "embed.h"
#include "targets.h"
#include "wave.h"

#include "adpcm8_device.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

namespace adpcm8 {

struct best_state {
    best_coder coder;
    int threads;
};

void best_state_deleter::operator()(best_state* state) const { delete state; }

namespace {

std::size_t code_bytes(std::size_t sample_count) { return sample_count / 2; }

// The samples that adpcm8 codes of a sound: those of an 8-bit source of as
// many, whose length is capped with its header counted (the reading takes
// up to the capped length past the header).
std::size_t coded_samples(std::size_t sample_count)
{
    return std::min(sample_count, static_cast<std::size_t>(length_cap));
}

void zero_fill(std::size_t sample_count, std::uint8_t* dat)
{
    const std::size_t codes = code_bytes(coded_samples(sample_count));
    std::memset(dat + codes, 0, dat_size(sample_count) - codes);
}

// A coding the caller may stop: once its progress says stop, every read
// fails, which ends every pass of the coder, on every thread.
struct stoppable {
    const void* samples;
    const progress* told;
    std::atomic<bool> stopped {false};
};

bool read_unless_stopped(void* context, std::int64_t first, std::uint8_t* samples, std::int64_t count)
{
    auto& job = *static_cast<stoppable*>(context);
    if (job.stopped.load(std::memory_order_relaxed)) return false;
    std::memcpy(samples, static_cast<const std::uint8_t*>(job.samples) + first, static_cast<std::size_t>(count));
    return true;
}

// Float samples as targets, as the programs' --rate reads them with no gain.
bool read_float_targets(void* context, std::int64_t first, std::uint16_t* targets, std::int64_t count)
{
    auto& job = *static_cast<stoppable*>(context);
    if (job.stopped.load(std::memory_order_relaxed)) return false;
    const float* samples = static_cast<const float*>(job.samples) + first;
    for (std::int64_t i = 0; i < count; ++i) targets[i] = level_in_sixteenths(prepared_level(1, samples[i]));
    return true;
}

void report(void* context, double done)
{
    auto& job = *static_cast<stoppable*>(context);
    if (!job.stopped.load(std::memory_order_relaxed) && job.told->report &&
        !job.told->report(job.told->context, done))
        job.stopped.store(true, std::memory_order_relaxed);
}

bool copy_codes(void* context, const std::uint8_t* codes, std::size_t count)
{
    auto& out = *static_cast<std::uint8_t**>(context);
    std::memcpy(out, codes, count);
    out += count;
    return true;
}

// Codes source into dat and ends it with the zero fill; false when stopped.
bool code_best(best_encoder& encoder, best_source source, stoppable& job, std::size_t sample_count,
               std::uint8_t* dat)
{
    std::uint8_t* out = dat;
    const best_sink sink {copy_codes, &out};
    const best_progress told {report, &job};
    if (!code_best(encoder.state->coder, source, sink, encoder.state->threads, &told) || job.stopped) return false;
    zero_fill(sample_count, dat);
    return true;
}

} // namespace

std::size_t dat_size(std::size_t sample_count)
{
    const auto cap = static_cast<std::size_t>(length_cap), header = static_cast<std::size_t>(header_size);
    return (sample_count >= cap - header ? cap : sample_count + header) / 2;
}

void encode(std::span<const std::uint8_t> samples, std::uint8_t* dat)
{
    default_coder coder = make_default_coder();
    encode_default(coder, dat, samples.data(), static_cast<std::int64_t>(coded_samples(samples.size())));
    zero_fill(samples.size(), dat);
}

void encode(std::span<const float> samples, std::uint8_t* dat)
{
    // A block of levels at a time, even, so that each block's codes fill
    // whole bytes. Coded one sample after another, not by coding.h's
    // default coder: blocks this short it codes one at a time too, and in
    // blocks long enough for its lanes the page's build of it, which has
    // only the portable lanes, is slower than this loop (docs/performance.md).
    constexpr std::size_t block = 4096;
    std::uint8_t levels[block];
    adpcm_state state = start_state;
    const std::size_t coded = coded_samples(samples.size());
    for (std::size_t first = 0; first < coded; first += block) {
        const std::size_t piece = std::min(block, coded - first);
        for (std::size_t i = 0; i < piece; ++i) levels[i] = whole_level(prepared_level(1, samples[first + i]));
        encode_serial(dat + first / 2, levels, static_cast<std::int64_t>(piece), state);
    }
    zero_fill(samples.size(), dat);
}

best_encoder make_best_encoder(int threads)
{
    // Its scratch is had here, for a sound of any length.
    return {std::unique_ptr<best_state, best_state_deleter>(
        new best_state {make_sound_coder(std::numeric_limits<std::int64_t>::max()), std::max(threads, 1)})};
}

bool encode_best(best_encoder& encoder, std::span<const std::uint8_t> samples, std::uint8_t* dat,
                 const progress& told)
{
    stoppable job {samples.data(), &told};
    return code_best(encoder, {read_unless_stopped, &job, static_cast<std::int64_t>(coded_samples(samples.size()))},
                     job, samples.size(), dat);
}

bool encode_best(best_encoder& encoder, std::span<const float> samples, std::uint8_t* dat, const progress& told)
{
    stoppable job {samples.data(), &told};
    best_source source {nullptr, &job, static_cast<std::int64_t>(coded_samples(samples.size()))};
    source.read_targets = read_float_targets;
    source.objective = best_objective::targets;
    return code_best(encoder, source, job, samples.size(), dat);
}

void preview(std::span<const std::uint8_t> dat, std::uint8_t* samples)
{
    struct adpcm8_decoder decoder;
    adpcm8_decoder_init(&decoder);
    adpcm8_decode(&decoder, dat.data(), dat.size(), samples);
}

std::string c_name(std::string_view path) { return sound_name(path); }

header_text sounds_header(std::string_view header_name, std::span<const header_sound> given, int rate)
{
    std::vector<embedded_sound> sounds;
    for (const header_sound& sound : given) sounds.push_back({sound.path, sound_name(sound.path), sound.dat.size()});
    header_text made;
    const name_clash clash = find_name_clash(default_prefix, sounds);
    if (clash.found && clash.first == reserved_owner) {
        made.refusal = sounds[clash.second].path + " gives the name " + clash.symbol +
                       ", which adpcm8_device.h or the C headers declare";
        return made;
    }
    if (clash.found) {
        const std::string owner = clash.first == table_owner ? "the table" : sounds[clash.first].path;
        made.refusal = sounds[clash.second].path + " and " + owner + " both give the name " + clash.symbol;
        return made;
    }
    constexpr embed_layout layout = embed_layout::single_header;
    std::string& out = made.text;
    begin_header(out, header_name, default_prefix, sounds, layout, std::max(rate, 0));
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        begin_array(out, default_prefix, sounds[i], layout);
        const array_cuts cuts = cuts_of(default_prefix, sounds[i], layout);
        array_bytes(out, given[i].dat.data(), given[i].dat.size(), 0, &cuts);
        end_array(out, default_prefix, sounds[i], layout);
    }
    sound_table(out, default_prefix, sounds, layout);
    end_header(out);
    return made;
}

} // namespace adpcm8

// SPDX-License-Identifier: MIT
// The C library over the in-memory coders, the device decoder and
// adpcm8-embed's text (adpcm8_c.h).
#include "adpcm8_c.h"

#include "codec/adpcm.h"
#include "codec/best.h"
#include "convert.h"
#include "embed.h"
#include "targets.h"

#include "adpcm8_device.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <vector>

struct adpcm8_best {
    best_coder coder;
};

struct adpcm8_header {
    std::string header_name;
    int rate = 0;
    std::vector<embedded_sound> sounds;
    std::vector<std::vector<std::uint8_t>> dats;
    std::string text;
    std::string message;
};

namespace {

// The dat of sample_count samples is that of a WAVE file of header_size +
// sample_count bytes: half of it, the codes first and zeros after them.
std::size_t code_bytes(std::size_t sample_count) { return sample_count / 2; }

// A coding the caller may stop: once its progress says stop, every read
// fails, which ends every pass of the coder, on every thread.
struct stoppable {
    const void* samples;
    adpcm8_progress progress;
    void* context;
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
    if (!job.stopped.load(std::memory_order_relaxed) && job.progress && !job.progress(job.context, done))
        job.stopped.store(true, std::memory_order_relaxed);
}

bool take_codes(void* context, const std::uint8_t* codes, std::size_t count)
{
    auto& out = *static_cast<std::uint8_t**>(context);
    std::memcpy(out, codes, count);
    out += count;
    return true;
}

// Codes source into dat and ends it with the zero fill; 0 when stopped.
int code_best(adpcm8_best& coder, best_source source, stoppable& job, size_t sample_count, uint8_t* dat)
{
    std::uint8_t* out = dat;
    const best_sink sink {take_codes, &out};
    const best_progress told {report, &job};
    if (!encode_best(coder.coder, source, sink, &told) || job.stopped) return 0;
    std::memset(dat + code_bytes(sample_count), 0, adpcm8_dat_size(sample_count) - code_bytes(sample_count));
    return 1;
}

} // namespace

extern "C" {

size_t adpcm8_dat_size(size_t sample_count)
{
    return static_cast<std::size_t>(header_size) / 2 + code_bytes(sample_count);
}

void adpcm8_encode(const uint8_t* samples, size_t sample_count, uint8_t* dat)
{
    encode(dat, samples, static_cast<std::int64_t>(sample_count));
    std::memset(dat + code_bytes(sample_count), 0, adpcm8_dat_size(sample_count) - code_bytes(sample_count));
}

void adpcm8_encode_float(const float* samples, size_t sample_count, uint8_t* dat)
{
    // A block of levels at a time, even, so that each block's codes fill whole bytes.
    constexpr std::size_t block = 4096;
    std::uint8_t levels[block];
    adpcm_state state = start_state;
    for (std::size_t first = 0; first < sample_count; first += block) {
        const std::size_t piece = std::min(block, sample_count - first);
        for (std::size_t i = 0; i < piece; ++i) levels[i] = whole_level(prepared_level(1, samples[first + i]));
        encode_serial(dat + first / 2, levels, static_cast<std::int64_t>(piece), state);
    }
    std::memset(dat + code_bytes(sample_count), 0, adpcm8_dat_size(sample_count) - code_bytes(sample_count));
}

struct adpcm8_best* adpcm8_best_new(int threads)
{
    auto* made = new (std::nothrow) adpcm8_best {make_best_coder()};
    if (made) made->coder.threads = threads < 1 ? 1 : threads;
    return made;
}

void adpcm8_best_free(struct adpcm8_best* coder) { delete coder; }

int adpcm8_best_encode(struct adpcm8_best* coder, const uint8_t* samples, size_t sample_count, uint8_t* dat,
                       adpcm8_progress progress, void* context)
{
    stoppable job {samples, progress, context};
    return code_best(*coder, {read_unless_stopped, &job, static_cast<std::int64_t>(sample_count)}, job, sample_count,
                     dat);
}

int adpcm8_best_encode_float(struct adpcm8_best* coder, const float* samples, size_t sample_count, uint8_t* dat,
                             adpcm8_progress progress, void* context)
{
    stoppable job {samples, progress, context};
    best_source source {nullptr, &job, static_cast<std::int64_t>(sample_count)};
    source.read_targets = read_float_targets;
    return code_best(*coder, source, job, sample_count, dat);
}

void adpcm8_preview(const uint8_t* dat, size_t dat_bytes, uint8_t* samples)
{
    struct adpcm8_decoder decoder;
    adpcm8_decoder_init(&decoder);
    adpcm8_decode(&decoder, dat, dat_bytes, samples);
}

void adpcm8_name(const char* path, char* name)
{
    const std::string made = sound_name(path);
    std::memcpy(name, made.c_str(), made.size() + 1);
}

struct adpcm8_header* adpcm8_header_new(const char* header_name)
{
    auto* made = new (std::nothrow) adpcm8_header;
    if (made) made->header_name = header_name;
    return made;
}

void adpcm8_header_free(struct adpcm8_header* header) { delete header; }

void adpcm8_header_add(struct adpcm8_header* header, const char* path, const uint8_t* dat, size_t dat_bytes)
{
    header->sounds.push_back({path, sound_name(path), dat_bytes});
    header->dats.emplace_back(dat, dat + dat_bytes);
}

void adpcm8_header_set_rate(struct adpcm8_header* header, int rate) { header->rate = rate < 0 ? 0 : rate; }

const char* adpcm8_header_text(struct adpcm8_header* header, size_t* length)
{
    std::string& out = header->text;
    const std::vector<embedded_sound>& sounds = header->sounds;
    out.clear();
    header->message.clear();
    if (length) *length = 0;
    const name_clash clash = find_name_clash(default_prefix, sounds);
    if (clash.found && clash.first == reserved_owner) {
        header->message = sounds[clash.second].path + " gives the name " + clash.symbol +
                          ", which adpcm8_device.h or the C headers declare";
        return nullptr;
    }
    if (clash.found) {
        const std::string owner = clash.first == table_owner ? "the table" : sounds[clash.first].path;
        header->message = sounds[clash.second].path + " and " + owner + " both give the name " + clash.symbol;
        return nullptr;
    }
    constexpr embed_layout layout = embed_layout::single_header;
    begin_header(out, header->header_name, default_prefix, sounds, layout, header->rate);
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        begin_array(out, default_prefix, sounds[i], layout);
        array_bytes(out, header->dats[i].data(), header->dats[i].size(), 0);
        end_array(out, default_prefix, sounds[i], layout);
    }
    sound_table(out, default_prefix, sounds, layout);
    end_header(out);
    if (length) *length = out.size();
    return out.c_str();
}

const char* adpcm8_header_message(const struct adpcm8_header* header) { return header->message.c_str(); }

} // extern "C"

// SPDX-License-Identifier: MIT
// The C library (adpcm8_c.h): the C++ face (adpcm8.h) in C.
#include "adpcm8_c.h"

#include "adpcm8.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

struct adpcm8_best {
    adpcm8::best_encoder encoder;
};

struct adpcm8_header {
    std::string header_name;
    int rate = 0;
    std::vector<adpcm8::header_sound> sounds;
    adpcm8::header_text made;
};

namespace {

// The C progress as the face's.
struct c_progress {
    adpcm8_progress progress;
    void* context;
};

bool report(void* context, double done)
{
    const auto& told = *static_cast<c_progress*>(context);
    return told.progress == nullptr || told.progress(told.context, done) != 0;
}

} // namespace

extern "C" {

size_t adpcm8_dat_size(size_t sample_count) { return adpcm8::dat_size(sample_count); }

void adpcm8_encode(const uint8_t* samples, size_t sample_count, uint8_t* dat)
{
    adpcm8::encode(std::span<const std::uint8_t>(samples, sample_count), dat);
}

void adpcm8_encode_float(const float* samples, size_t sample_count, uint8_t* dat)
{
    adpcm8::encode(std::span<const float>(samples, sample_count), dat);
}

struct adpcm8_best* adpcm8_best_new(int threads)
{
    try {
        return new adpcm8_best {adpcm8::make_best_encoder(threads)};
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void adpcm8_best_free(struct adpcm8_best* coder) { delete coder; }

int adpcm8_best_encode(struct adpcm8_best* coder, const uint8_t* samples, size_t sample_count, uint8_t* dat,
                       adpcm8_progress progress, void* context)
{
    c_progress told {progress, context};
    return adpcm8::encode_best(coder->encoder, std::span<const std::uint8_t>(samples, sample_count), dat,
                               {report, &told});
}

int adpcm8_best_encode_float(struct adpcm8_best* coder, const float* samples, size_t sample_count, uint8_t* dat,
                             adpcm8_progress progress, void* context)
{
    c_progress told {progress, context};
    return adpcm8::encode_best(coder->encoder, std::span<const float>(samples, sample_count), dat, {report, &told});
}

void adpcm8_preview(const uint8_t* dat, size_t dat_bytes, uint8_t* samples)
{
    adpcm8::preview(std::span<const std::uint8_t>(dat, dat_bytes), samples);
}

void adpcm8_name(const char* path, char* name)
{
    const std::string made = adpcm8::c_name(path);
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
    header->sounds.push_back({path, std::vector<std::uint8_t>(dat, dat + dat_bytes)});
}

void adpcm8_header_set_rate(struct adpcm8_header* header, int rate) { header->rate = rate < 0 ? 0 : rate; }

const char* adpcm8_header_text(struct adpcm8_header* header, size_t* length)
{
    header->made = adpcm8::sounds_header(header->header_name, header->sounds, header->rate);
    const bool refused = !header->made.refusal.empty();
    if (length) *length = refused ? 0 : header->made.text.size();
    return refused ? nullptr : header->made.text.c_str();
}

const char* adpcm8_header_message(const struct adpcm8_header* header) { return header->made.refusal.c_str(); }

} // extern "C"

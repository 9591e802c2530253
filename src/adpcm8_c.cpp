// SPDX-License-Identifier: MIT
// The C library (adpcm8_c.h): the C++ face (adpcm8.h) in C.
#include "adpcm8/adpcm8_c.h"

#include "adpcm8/adpcm8.h"

#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

// What a C caller holds by pointer only. It keeps the encoder between calls, so the scratch that
// make_best_encoder sets up serves one sound after another.
struct adpcm8_best {
    adpcm8::best_encoder encoder;
};

// Sounds gather here until adpcm8_header_text builds the header from all of them at once. made
// keeps the outcome of the latest build, and the pointers handed out by adpcm8_header_text and
// adpcm8_header_message point into it.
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

// Turns C's int into the face's bool: any nonzero value goes on, 0 stops. A null progress counts
// as going on, so the encode functions pass this callback whether or not the caller gave one.
bool report(void* context, double done)
{
    const auto& told = *static_cast<c_progress*>(context);
    return told.progress == nullptr || told.progress(told.context, done) != 0;
}

// The result of the exception being handled, so that none leaves a C
// call: more than a vector can hold is as much a want of memory as an
// allocation that failed.
adpcm8_result thrown() noexcept
{
    try {
        // Rethrows the exception in flight so that its type can be sorted below. This works only
        // inside a catch handler: with no exception being handled, a bare throw ends the program.
        throw;
    } catch (const std::bad_alloc&) {
        return ADPCM8_OUT_OF_MEMORY;
    } catch (const std::length_error&) {
        return ADPCM8_OUT_OF_MEMORY;
    } catch (...) {
        return ADPCM8_FAILED;
    }
}

// false means stopped and nothing else, since failures arrive as exceptions and go through
// thrown().
adpcm8_result coded(bool finished) { return finished ? ADPCM8_OK : ADPCM8_STOPPED; }

} // namespace

extern "C" {

const char* adpcm8_version(void) noexcept { return ADPCM8_VERSION_STRING; }

// Worked out from the macros when the library is built, so it tells of the library linked, not of
// the caller's header: 1 * 10000 + 0 * 100 + 0 = 10000.
unsigned adpcm8_version_number(void) noexcept { return ADPCM8_VERSION_NUMBER; }

// An odd last sample adds no byte: 1001 samples give 22 + 500 = 522 bytes, as 1000 do.
size_t adpcm8_dat_size(size_t sample_count) noexcept { return adpcm8::dat_size(sample_count); }

adpcm8_result adpcm8_encode(const uint8_t* samples, size_t sample_count, uint8_t* dat) noexcept
{
    try {
        adpcm8::encode(std::span<const std::uint8_t>(samples, sample_count), dat);
        return ADPCM8_OK;
    } catch (...) {
        return thrown();
    }
}

adpcm8_result adpcm8_encode_float(const float* samples, size_t sample_count, uint8_t* dat) noexcept
{
    try {
        adpcm8::encode(std::span<const float>(samples, sample_count), dat);
        return ADPCM8_OK;
    } catch (...) {
        return thrown();
    }
}

struct adpcm8_best* adpcm8_best_new(int threads) noexcept
{
    try {
        // A thread count below 1 is taken as 1 by make_best_encoder.
        return new adpcm8_best {adpcm8::make_best_encoder(threads)};
    } catch (...) {
        return nullptr;
    }
}

void adpcm8_best_free(struct adpcm8_best* coder) noexcept { delete coder; }

adpcm8_result adpcm8_best_encode(struct adpcm8_best* coder, const uint8_t* samples, size_t sample_count,
                                 uint8_t* dat, adpcm8_progress progress, void* context) noexcept
{
    // On the stack, as the coding calls report only while encode_best runs.
    c_progress told {progress, context};
    try {
        return coded(adpcm8::encode_best(coder->encoder, std::span<const std::uint8_t>(samples, sample_count), dat,
                                         {report, &told}));
    } catch (...) {
        return thrown();
    }
}

adpcm8_result adpcm8_best_encode_float(struct adpcm8_best* coder, const float* samples, size_t sample_count,
                                       uint8_t* dat, adpcm8_progress progress, void* context) noexcept
{
    c_progress told {progress, context};
    try {
        return coded(
            adpcm8::encode_best(coder->encoder, std::span<const float>(samples, sample_count), dat, {report, &told}));
    } catch (...) {
        return thrown();
    }
}

void adpcm8_preview(const uint8_t* dat, size_t dat_bytes, uint8_t* samples) noexcept
{
    adpcm8::preview(std::span<const std::uint8_t>(dat, dat_bytes), samples);
}

adpcm8_result adpcm8_name(const char* path, char* name) noexcept
{
    try {
        const std::string made = adpcm8::c_name(path);
        // The name is complete before the caller's buffer is touched, so a failure above leaves it
        // as it was. The + 1 copies the terminating NUL.
        std::memcpy(name, made.c_str(), made.size() + 1);
        return ADPCM8_OK;
    } catch (...) {
        return thrown();
    }
}

struct adpcm8_header* adpcm8_header_new(const char* header_name) noexcept
{
    try {
        // Owned here until the name is copied, which can throw; release then hands it to the
        // caller, who ends it with adpcm8_header_free.
        auto made = std::make_unique<adpcm8_header>();
        made->header_name = header_name;
        return made.release();
    } catch (...) {
        return nullptr;
    }
}

void adpcm8_header_free(struct adpcm8_header* header) noexcept { delete header; }

adpcm8_result adpcm8_header_add(struct adpcm8_header* header, const char* path, const uint8_t* dat,
                                size_t dat_bytes) noexcept
{
    // More than a vector holds is refused before dat + dat_bytes is formed,
    // which might not point anywhere.
    if (dat_bytes > std::vector<std::uint8_t>().max_size()) return ADPCM8_OUT_OF_MEMORY;
    try {
        // Path and bytes are copied, so the caller may reuse its buffers at once. If a copy or the
        // list's growth fails, the sounds added before stay as they were.
        header->sounds.push_back({path, std::vector<std::uint8_t>(dat, dat + dat_bytes)});
        return ADPCM8_OK;
    } catch (...) {
        return thrown();
    }
}

// Takes effect at the next adpcm8_header_text; text already made is not altered.
void adpcm8_header_set_rate(struct adpcm8_header* header, int rate) noexcept { header->rate = rate < 0 ? 0 : rate; }

adpcm8_result adpcm8_header_text(struct adpcm8_header* header, const char** text, size_t* length) noexcept
{
    *text = nullptr;
    // The failure values are set first, so that the early returns below need not set them.
    if (length) *length = 0;
    adpcm8::header_text& made = header->made;
    try {
        // Builds everything anew on each call, even when nothing was added, so a text pointer from
        // an earlier call must not be used after this.
        made = adpcm8::sounds_header(header->header_name, header->sounds, header->rate);
    } catch (...) {
        // No text, and no message left over from before.
        made.text.clear();
        made.refusal.clear();
        return thrown();
    }
    if (!made.refusal.empty()) return ADPCM8_REFUSED;
    *text = made.text.c_str();
    if (length) *length = made.text.size();
    return ADPCM8_OK;
}

const char* adpcm8_header_message(const struct adpcm8_header* header) noexcept
{
    // An empty string, not null, when no text has been asked for yet or the last build was not
    // refused.
    return header->made.refusal.c_str();
}

} // extern "C"

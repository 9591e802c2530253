// SPDX-License-Identifier: MIT
// adpcm8 as a C++ library, for sounds in memory: the two coders, on 8-bit
// samples or on prepared float samples (x in -1 to 1, coded as --rate codes
// them), the device's preview and adpcm8-embed's header. Every object is
// owned by its caller, and two never share anything. The C library
// (adpcm8_c.h) is this face in C; the programs add the files, options and
// messages, and the preparation of recordings sits beside it (prepare.h).
//
// A sound's "dat" is what adpcm8 writes to <tag>.dat for it: the codes, two
// to a byte, then the zero fill, dat_size(sample_count) bytes (up to the
// cap on adpcm8's output: of more samples than it codes, the first ones).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace adpcm8 {

std::size_t dat_size(std::size_t sample_count);

// The default coder into dat, which has room for dat_size bytes.
void encode(std::span<const std::uint8_t> samples, std::uint8_t* dat);
void encode(std::span<const float> samples, std::uint8_t* dat);

// Told how much of the work is done, 0 to 1, now and then on the caller's
// thread; returns false to stop the coding.
struct progress {
    bool (*report)(void* context, double done) = nullptr;
    void* context = nullptr;
};

// The least-squares coder, its scratch kept from one sound to the next; on
// threads long sounds are coded in slices side by side, with the same
// bytes.
struct best_state;
struct best_state_deleter {
    void operator()(best_state* state) const;
};
struct best_encoder {
    std::unique_ptr<best_state, best_state_deleter> state;
};
best_encoder make_best_encoder(int threads);

// The least-squares coder into dat, as encode; on float samples against
// their levels in sixteenths, as --best --rate. false when progress stopped
// it, dat then unfinished.
bool encode_best(best_encoder& encoder, std::span<const std::uint8_t> samples, std::uint8_t* dat,
                 const progress& told = {});
bool encode_best(best_encoder& encoder, std::span<const float> samples, std::uint8_t* dat,
                 const progress& told = {});

// What the device plays: two samples for each byte of dat, decoded by the
// device decoder, as adpcm8-decode writes them.
void preview(std::span<const std::uint8_t> dat, std::uint8_t* samples);

// adpcm8-embed's C name of a sound given as path: "Door Bell.mp3" gives
// "door_bell".
std::string c_name(std::string_view path);

// One header holding every sound, as "adpcm8-embed [--best] [--rate rate]
// <header_name> - <path>..." writes it for sounds with these dats (rate 0:
// none given). Its text, or where two sounds give one C name, or one gives
// a name the device header declares, no text and adpcm8-embed's reason.
struct header_sound {
    std::string path;
    std::vector<std::uint8_t> dat;
};
struct header_text {
    std::string text;
    std::string refusal;
};
header_text sounds_header(std::string_view header_name, std::span<const header_sound> sounds, int rate = 0);

} // namespace adpcm8

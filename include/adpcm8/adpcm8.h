// SPDX-License-Identifier: MIT
// adpcm8 as a C++ library. For sounds in memory: the two coders, on 8-bit
// samples or on prepared float samples (x in -1 to 1, coded as --rate codes
// them), the device's preview and adpcm8-embed's header. For files, at the
// end: the programs' conversions and preview, of which the three programs
// are clients, adding their options and messages. Every object is owned by
// its caller, and two never share anything. The C library (adpcm8_c.h) is
// the in-memory half in C.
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

// Files, as the programs convert them: a source into <tag>.dat (adpcm8) or
// into a sink (adpcm8-embed), and a dat file into a WAVE file to listen to
// (adpcm8-decode). Each prints what the programs print on standard error
// meanwhile (a warning about a source's header or ADPCM8_KERNEL, the
// least-squares coder's progress line, a recording's reason it can't be
// read); a failure is returned, its line left to the caller.

// The default coder (encode), or the least-squares one (encode_best).
enum class coder_choice { greedy, least_squares };

// How a recording of any common format (WAVE of any sample type, FLAC, Ogg,
// MP3) is made ready for the coder, as --rate and its company make it:
// mixed to mono, resampled to rate (lowest_rate to highest_rate),
// low-passed at lowpass Hz where filter, its peak brought to peak_db dBFS
// where normalise (a peak chosen for the sound where choose_peak), and
// written to keep as well, a 32-bit float mono WAVE file, where keep is
// given.
inline constexpr int lowest_rate = 1000;
inline constexpr int highest_rate = 192000;
struct preparation {
    int rate = 0;
    bool filter = false;
    double lowpass = 0;
    bool normalise = true;
    bool choose_peak = true;
    double peak_db = 0;
    const char* keep = nullptr;
};

// Whether this build reads recordings (it needs libsndfile and libsoxr);
// where not, only 8-bit WAVE sources.
bool sound_files_supported();

enum class conversion_result {
    converted,
    cant_open_source,
    cant_read_source,
    cant_open_output,
    cant_write_output,
    output_is_source, // the output is the source under another name
    cant_write_temporary, // the prepared sound's temporary file, in TMPDIR (else /tmp)
    codes_missing, // a fault of the coder's: it gave fewer codes than there are samples
    cant_write_prepared, // preparation::keep
};

// Converts source into <tag>.dat, which changes only when it succeeds:
// an 8-bit mono WAVE file whose bytes after its 44-byte header are coded,
// or, given how, a recording prepared so.
conversion_result convert_file(const char* source, const char* tag, coder_choice coder,
                               const preparation* how = nullptr);

// Receives a conversion's dat in order, a piece at a time; returns false
// when it can't keep it, which ends the conversion with cant_write_output.
struct dat_sink {
    bool (*keep)(void* context, const std::uint8_t* bytes, std::size_t count) = nullptr;
    void* context = nullptr;
};

// Converts source as convert_file does, its dat into sink; sink is not
// called when the source can't be opened.
conversion_result convert_file(const char* source, const dat_sink& sink, coder_choice coder,
                               const preparation* how = nullptr);

// The preview, as adpcm8-decode writes it: dat_file decoded into wave_file,
// an 8-bit mono WAVE file at sample_rate (1 to 384000) with two samples for
// each byte. wave_file changes only when it succeeds.
inline constexpr std::uint32_t preview_default_rate = 8000;
inline constexpr std::uint32_t preview_highest_rate = 384000;
enum class preview_result {
    previewed,
    cant_open_input,
    input_too_long, // its samples would not fit a WAVE file's 32-bit sizes
    output_is_input,
    cant_open_output,
    cant_read_input,
    cant_write_output,
};
preview_result preview_file(const char* dat_file, const char* wave_file, std::uint32_t sample_rate);

} // namespace adpcm8

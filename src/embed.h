// SPDX-License-Identifier: MIT
// adpcm8-embed's C text: the naming rule for sounds, the check that no two
// sounds define one symbol, and the pieces of the generated header and source.
//
// The text is appended to a std::string that the caller writes out as it
// grows, so that the codes of a long sound never sit in memory as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* default_prefix = "sound";

struct embedded_sound {
    std::string path; // as given on the command line
    std::string name; // sound_name(path)
    std::size_t size; // byte count of its codes, known once it is converted
};

// The file's stem (the name without folder and last extension) in lower
// case, with every character other than a-z and 0-9 turned into _:
// "dir/2nd Take-B.wav" gives "2nd_take_b".
std::string sound_name(std::string_view path);

// Whether text is a C identifier: a letter or _, then letters, digits and _.
bool is_c_identifier(std::string_view text);

// Two C names the generated files would define twice: the sound at index
// first (or the table, when first is table_owner) and the sound at index
// second both give symbol. found is false when all names are distinct.
// A symbol that adpcm8_device.h or the C headers that the generated files
// include already declare has reserved_owner for first.
inline constexpr std::size_t table_owner = static_cast<std::size_t>(-1);
inline constexpr std::size_t reserved_owner = static_cast<std::size_t>(-2);
struct name_clash {
    bool found;
    std::size_t first;
    std::size_t second;
    std::string symbol;
};
name_clash find_name_clash(std::string_view prefix, const std::vector<embedded_sound>& sounds);

// Whether the header's file name can stand between the quotes of the
// source's #include: no quote, backslash or control character.
bool can_be_included(std::string_view header_name);

// Where the definitions go: a source of their own with the header holding
// extern declarations, or the header alone, as static definitions.
enum class embed_layout { header_and_source, single_header };

// The header up to the per-sound part: include guard (from the prefix and
// the header's file name), includes and struct adpcm8_sound, and where
// sample_rate is given (the sounds were prepared at that rate),
// <PREFIX>_SAMPLE_RATE. With header_and_source it carries every declaration
// and is complete after end_header.
void begin_header(std::string& out, std::string_view header_name, std::string_view prefix,
                  const std::vector<embedded_sound>& sounds, embed_layout layout, int sample_rate = 0);
void end_header(std::string& out);

// The source's opening: it includes the header by its file name.
void begin_source(std::string& out, std::string_view header_name);

// One sound's array: its opening, its code bytes (in as many pieces as they
// come; written counts those already given), and its closing with the size.
// On AVR, whose compiler takes no array past 32,767 bytes, the codes are
// cut every avr_piece_bytes into arrays of their own (the device header's
// ADPCM8_PIECE), and the closing adds the function that gives each piece's
// address; array_bytes cuts them where cuts is given.
inline constexpr std::size_t avr_piece_bytes = 16384;
struct array_cuts {
    std::string symbol; // the sound's array
    embed_layout layout;
};
array_cuts cuts_of(std::string_view prefix, const embedded_sound& sound, embed_layout layout);
void begin_array(std::string& out, std::string_view prefix, const embedded_sound& sound, embed_layout layout);
void array_bytes(std::string& out, const std::uint8_t* bytes, std::size_t count, std::size_t written,
                 const array_cuts* cuts = nullptr);
void end_array(std::string& out, std::string_view prefix, const embedded_sound& sound, embed_layout layout);

// The table of all sounds, in the order given, and their count.
void sound_table(std::string& out, std::string_view prefix, const std::vector<embedded_sound>& sounds,
                 embed_layout layout);

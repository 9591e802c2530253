// SPDX-License-Identifier: MIT
#include "embed.h"

#include <algorithm>

namespace {

constexpr std::size_t bytes_per_line = 16;

// The files are made from the user's sounds and belong to the user: no
// licence of adpcm8's reaches them.
constexpr const char* generated_notice =
    "/* Sounds coded by adpcm8-embed; do not edit.\n"
    "   This file is your data, made from your sounds: use and share it as you\n"
    "   wish. No licence of adpcm8's applies to it. */\n";

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view file_name(std::string_view path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Text safe inside a /* */ comment: no "*/" to end it early, no "/*" for
// a warning, and no control character, so no line ending that a backslash
// or "??/" before it would join to the next line.
std::string comment_text(std::string_view text)
{
    std::string safe;
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
        if (!safe.empty() && ((c == '/' && safe.back() == '*') || (c == '*' && safe.back() == '/'))) safe += ' ';
        safe += c;
    }
    return safe;
}

// The names that adpcm8_device.h and the headers it and the generated files
// include (stddef.h, stdint.h) declare, which a sound's symbols must not take.
const char* const reservedNames[] = {
    "adpcm8_decoder", "adpcm8_decoder_init", "adpcm8_decode_code", "adpcm8_decode", "adpcm8_sound",
    "adpcm8_sound_name", "adpcm8_sound_codes", "adpcm8_sound_size", "adpcm8_sound_byte",
    "adpcm8_sound_code_byte", "adpcm8_sound_piece", "adpcm8_address", "adpcm8_length", "adpcm8_program_byte",
    "size_t", "ptrdiff_t", "wchar_t", "max_align_t", "intptr_t", "uintptr_t", "intmax_t", "uintmax_t",
    "int8_t", "int16_t", "int32_t", "int64_t", "uint8_t", "uint16_t", "uint32_t", "uint64_t",
    "int_least8_t", "int_least16_t", "int_least32_t", "int_least64_t",
    "uint_least8_t", "uint_least16_t", "uint_least32_t", "uint_least64_t",
    "int_fast8_t", "int_fast16_t", "int_fast32_t", "int_fast64_t",
    "uint_fast8_t", "uint_fast16_t", "uint_fast32_t", "uint_fast64_t",
};

std::string symbol(std::string_view prefix, const embedded_sound& sound)
{
    return std::string(prefix) + "_" + sound.name;
}

const char* storage(embed_layout layout) { return layout == embed_layout::single_header ? "static " : ""; }

// A size as a constant of the header: it takes no storage, in RAM or flash.
std::string size_macro(std::string_view prefix, const embedded_sound& sound)
{
    return "#define " + symbol(prefix, sound) + "_size ((adpcm8_length)" + std::to_string(sound.size) + ")\n";
}

// The count and the accessors of a table, which follow its declaration or,
// in a single header, its definition.
void table_accessors(std::string& out, std::string_view prefix, std::size_t count)
{
    const std::string p(prefix);
    out += "#define " + p + "_count ((size_t)" + std::to_string(count) + ")\n\n";
    out += "/* Sound i's byte count, byte k of its codes and its name, read from the\n"
           "   table on every target; on all but AVR its codes are one array too. */\n";
    out += "static inline adpcm8_length " + p + "_size(size_t i) { return adpcm8_sound_size(&" + p +
           "_table[i]); }\n";
    out += "static inline uint8_t " + p + "_code_byte(size_t i, adpcm8_length k)\n{\n"
           "    return adpcm8_sound_code_byte(&" + p + "_table[i], k);\n}\n";
    out += "#ifndef __AVR__\n";
    out += "static inline const uint8_t *" + p + "_codes(size_t i) { return adpcm8_sound_codes(&" + p +
           "_table[i]); }\n";
    out += "#endif\n";
    out += "static inline const char *" + p + "_name(size_t i) { return adpcm8_sound_name(&" + p + "_table[i]); }\n";
}

} // namespace

std::string sound_name(std::string_view path)
{
    std::string_view stem = file_name(path);
    const std::size_t dot = stem.find_last_of('.');
    if (dot != std::string_view::npos) stem = stem.substr(0, dot);

    std::string name;
    for (char c : stem) {
        if (is_upper(c)) c = static_cast<char>(c - 'A' + 'a');
        name += is_lower(c) || is_digit(c) ? c : '_';
    }
    return name;
}

bool is_c_identifier(std::string_view text)
{
    if (text.empty() || is_digit(text[0])) return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == '_' || is_upper(c) || is_lower(c) || is_digit(c); });
}

name_clash find_name_clash(std::string_view prefix, const std::vector<embedded_sound>& sounds)
{
    const std::string p(prefix);
    // The table's own names and its accessors: none of them is reserved.
    std::vector<std::pair<std::string, std::size_t>> taken = {
        {p + "_table", table_owner}, {p + "_count", table_owner},     {p + "_codes", table_owner},
        {p + "_size", table_owner},  {p + "_code_byte", table_owner}, {p + "_name", table_owner}};
    for (const char* reserved : reservedNames) taken.emplace_back(reserved, reserved_owner);
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        const std::string array = symbol(prefix, sounds[i]);
        for (const std::string& name : {array, array + "_size"}) {
            for (const auto& [other, owner] : taken)
                if (other == name) return {true, owner, i, name};
            taken.emplace_back(name, i);
        }
    }
    return {false, 0, 0, {}};
}

bool can_be_included(std::string_view header_name)
{
    return std::none_of(file_name(header_name).begin(), file_name(header_name).end(), [](char c) {
        return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

void begin_header(std::string& out, std::string_view header_name, std::string_view prefix,
                  const std::vector<embedded_sound>& sounds, embed_layout layout, int sample_rate)
{
    // The guard carries the prefix as well as the file name, so that headers
    // of different prefixes (voice's va/sounds.h, sfx's sb/sounds.h) can be
    // included together; ADPCM8_EMBED_ keeps it apart from the device
    // header's macros.
    std::string guard = "ADPCM8_EMBED_";
    const auto add_to_guard = [&guard](std::string_view text) {
        for (const char c : text)
            guard += is_lower(c) ? static_cast<char>(c - 'a' + 'A') : is_upper(c) || is_digit(c) ? c : '_';
    };
    add_to_guard(prefix);
    guard += '_';
    add_to_guard(file_name(header_name));

    out += generated_notice;
    out += "#ifndef " + guard + "\n#define " + guard + "\n\n";
    out += "#include <stddef.h>\n#include <stdint.h>\n\n";
    out += "/* The decoder, and ADPCM8_PROGMEM, which puts the codes in program memory on AVR. */\n";
    out += "#include \"adpcm8_device.h\"\n\n";
    out += "#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n";
    out += "/* Each sound's name, codes (high nibble first, from predicted value 128\n"
           "   and step index 0, as in its .dat) and byte count are an entry of the\n"
           "   table, struct adpcm8_sound of adpcm8_device.h: read them on every target\n"
           "   with adpcm8_sound_name, adpcm8_sound_size and adpcm8_sound_code_byte, or\n"
           "   play them with adpcm8_playback.h or the Arduino library's Adpcm8Player.\n"
           "   On AVR they are all in program memory. */\n\n";
    if (sample_rate > 0) {
        std::string macro;
        for (const char c : prefix) macro += is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c;
        out += "/* Samples a second, for the player's timer. */\n";
        out += "#define " + macro + "_SAMPLE_RATE " + std::to_string(sample_rate) + "\n\n";
    }
    if (layout == embed_layout::single_header) return;

    for (const embedded_sound& sound : sounds) {
        const std::string name = symbol(prefix, sound);
        out += "/* " + comment_text(sound.path) + " */\n";
        out += "extern const uint8_t " + name + "[];\n";
        out += size_macro(prefix, sound);
    }
    out += "\n/* Every sound above, in that order. */\n";
    out += "extern const struct adpcm8_sound " + std::string(prefix) + "_table[];\n";
    table_accessors(out, prefix, sounds.size());
}

void end_header(std::string& out)
{
    out += "\n#ifdef __cplusplus\n}\n#endif\n\n#endif\n";
}

void begin_source(std::string& out, std::string_view header_name)
{
    out += generated_notice;
    out += "#include \"" + std::string(file_name(header_name)) + "\"\n";
}

void begin_array(std::string& out, std::string_view prefix, const embedded_sound& sound, embed_layout layout)
{
    out += "\n/* " + comment_text(sound.path) + " */\n";
    out += std::string(storage(layout)) + "const uint8_t " + symbol(prefix, sound) + "[] ADPCM8_CODES_PROGMEM = {\n";
}

array_cuts cuts_of(std::string_view prefix, const embedded_sound& sound, embed_layout layout)
{
    return {symbol(prefix, sound), layout};
}

// The array of piece k of a sound; _Piece, like _Name, never meets a
// sound's lower-case symbols.
static std::string piece_symbol(const std::string& array, std::size_t k)
{
    return array + "_Piece" + std::to_string(k);
}

void array_bytes(std::string& out, const std::uint8_t* bytes, std::size_t count, std::size_t written,
                 const array_cuts* cuts)
{
    static constexpr char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < count; ++i, ++written) {
        if (cuts && written && written % avr_piece_bytes == 0) {
            const char* const storage_word = cuts->layout == embed_layout::single_header ? "static" : "";
            out += "ADPCM8_PIECE(" + std::string(storage_word) + ", " +
                   piece_symbol(cuts->symbol, written / avr_piece_bytes) + ")\n";
        }
        const std::size_t column = written % bytes_per_line;
        const char item[] = {' ', '0', 'x', digits[bytes[i] >> 4], digits[bytes[i] & 0x0F], ','};
        if (column == 0) out += "   ";
        out.append(item, sizeof item);
        if (column == bytes_per_line - 1) out += '\n';
    }
}

void end_array(std::string& out, std::string_view prefix, const embedded_sound& sound, embed_layout layout)
{
    // C has no empty arrays: an empty .dat still gets one byte, with size 0.
    if (sound.size == 0) out += "    0x00,\n";
    else if (sound.size % bytes_per_line != 0) out += '\n';
    out += "};\n";
    if (layout == embed_layout::single_header) out += size_macro(prefix, sound);
    // Only code can take a 24-bit address: the table holds this function.
    const std::string array = symbol(prefix, sound);
    out += "#ifdef __AVR__\nstatic adpcm8_address " + array + "_Pieces(uint8_t k)\n{\n";
    const std::size_t pieces = (sound.size + avr_piece_bytes - 1) / avr_piece_bytes;
    if (pieces > 1) {
        out += "    switch (k) {\n";
        for (std::size_t k = 1; k < pieces; ++k)
            out += "    case " + std::to_string(k) + ": return ADPCM8_ADDRESS_OF(" + piece_symbol(array, k) + ");\n";
        out += "    default: return ADPCM8_ADDRESS_OF(" + array + ");\n    }\n";
    } else {
        out += "    (void)k;\n    return ADPCM8_ADDRESS_OF(" + array + ");\n";
    }
    out += "}\n#endif\n";
}

void sound_table(std::string& out, std::string_view prefix, const std::vector<embedded_sound>& sounds,
                 embed_layout layout)
{
    // The names get arrays of their own, so that they too stay in program
    // memory on AVR. A sound's symbols are in lower case after the prefix;
    // _Name never meets one of them.
    const std::string p(prefix);
    out += '\n';
    for (const embedded_sound& sound : sounds)
        out += "static const char " + symbol(prefix, sound) + "_Name[] ADPCM8_PROGMEM = \"" + sound.name + "\";\n";
    out += std::string(storage(layout)) + "const struct adpcm8_sound " + p + "_table[] ADPCM8_PROGMEM = {\n";
    for (const embedded_sound& sound : sounds) {
        const std::string name = symbol(prefix, sound);
        out += "    {" + name + "_Name, ADPCM8_SOUND_CODES(" + name + "), " + std::to_string(sound.size) + "},\n";
    }
    out += "};\n";
    if (layout == embed_layout::single_header) {
        out += '\n';
        table_accessors(out, prefix, sounds.size());
    }
}

// SPDX-License-Identifier: MIT
#include "source_check.h"

#include "platform/system.h"
#include "wave.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

constexpr auto canonical_size = static_cast<std::size_t>(header_size);
// Where the canonical header keeps its chunks.
constexpr std::size_t format_chunk_at = 12;
constexpr std::size_t data_chunk_at = 36;
constexpr std::uint32_t canonical_format_size = 16;

const char* const notWaveMeaning = "its bytes after the first 44 are coded as 8-bit samples";
const char* const formatMeaning = "every byte after the first 44 is coded as one 8-bit mono sample";

unsigned read_u16(const std::uint8_t* at) { return at[0] | static_cast<unsigned>(at[1]) << 8; }
std::uint32_t read_u32(const std::uint8_t* at) { return read_u16(at) | static_cast<std::uint32_t>(read_u16(at + 2)) << 16; }
bool has_id(const std::uint8_t* at, const char* id) { return std::memcmp(at, id, 4) == 0; }

// A chunk's four-character name, quoted, with anything unprintable as '?'.
std::string chunk_name(const std::uint8_t* at)
{
    std::string name = "'";
    for (int i = 0; i < 4; ++i) name += at[i] >= 0x20 && at[i] < 0x7F ? static_cast<char>(at[i]) : '?';
    return name + "'";
}

// A chunk's size on disk past its 8-byte head: chunks are padded to even sizes.
std::int64_t padded(std::uint32_t size) { return static_cast<std::int64_t>(size) + (size & 1); }

struct format_tag {
    unsigned tag;
    const char* name;
};

const format_tag formatTags[] = {
    {1, "PCM"},        {2, "Microsoft ADPCM"}, {3, "IEEE float"},   {6, "A-law"},
    {7, "mu-law"},     {0x11, "IMA ADPCM"},    {0x55, "MPEG layer 3"}, {0xFFFE, "WAVE_FORMAT_EXTENSIBLE"},
};

std::string format_tag_name(unsigned tag)
{
    for (const format_tag& known : formatTags)
        if (known.tag == tag) return known.name;
    char name[32];
    std::snprintf(name, sizeof name, "format tag 0x%04X", tag);
    return name;
}

std::string channel_name(unsigned channels)
{
    if (channels == 1) return "mono";
    if (channels == 2) return "stereo";
    return std::to_string(channels) + "-channel";
}

// Files that are plainly something else, by their first bytes.
struct signature {
    std::size_t offset;
    const char* bytes;
    const char* name;
};

const signature otherFormats[] = {
    {0, "RIFX", "a big-endian RIFF file"}, {0, "RF64", "an RF64 file"}, {8, "AIFF", "an AIFF file"},
    {8, "AIFC", "an AIFF-C file"},         {0, "fLaC", "a FLAC file"},  {0, "OggS", "an Ogg file"},
    {0, "ID3", "an MP3 file"},             {0, ".snd", "a Sun audio file"},
};

std::string not_wave(const std::uint8_t* header)
{
    // RIFX is RIFF with its numbers big-endian; of type WAVE, it is a WAVE file.
    if (has_id(header, "RIFX") && has_id(header + 8, "WAVE"))
        return std::string("is a big-endian WAVE file (RIFX); ") + notWaveMeaning;
    for (const signature& other : otherFormats)
        if (std::memcmp(header + other.offset, other.bytes, std::strlen(other.bytes)) == 0)
            return std::string("is ") + other.name + ", not a WAVE file; " + notWaveMeaning;
    // An MPEG audio frame without tags starts with eleven set bits.
    if (header[0] == 0xFF && (header[1] & 0xE0) == 0xE0)
        return std::string("is an MP3 file, not a WAVE file; ") + notWaveMeaning;
    if (has_id(header, "RIFF")) return "is a RIFF file of type " + chunk_name(header + 8) + ", not WAVE; " + notWaveMeaning;
    return std::string("is not a WAVE file; ") + notWaveMeaning;
}

// Bytes that are coded as sound before the samples when the samples start
// at sample_start: at least this many, since more chunks may follow.
std::string coded_as_sound(std::int64_t sample_start)
{
    return "at least " + std::to_string(sample_start - static_cast<std::int64_t>(canonical_size)) +
           " bytes of header are coded as sound";
}

// "a" or "an" before a number of bytes: "an" where the number is said
// starting with a vowel (8, 11, 18, 80 to 89, 800 to 899, 8,000, 11,000, ...).
std::string with_article(std::uint32_t number)
{
    const std::string digits = std::to_string(number);
    const std::size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    const std::string first_group = digits.substr(0, lead);
    const bool vowel = first_group[0] == '8' || first_group == "11" || first_group == "18";
    return (vowel ? "an " : "a ") + digits;
}

// What to do about a sound the 8-bit path does not read as sound.
std::string with_rate_hint(const std::string& warning) { return warning + sound_file_hint(); }

std::string layout_warning(const std::uint8_t* header, std::int64_t sample_count);

} // namespace

std::string source_warning(const std::uint8_t* header, std::size_t header_bytes, std::int64_t sample_count)
{
    // The output is half the length: none at all for 0 or 1 byte.
    if (header_bytes < canonical_size)
        return "is " + std::to_string(header_bytes) + " bytes, shorter than a 44-byte header: it has no samples, and " +
               (header_bytes < 2 ? "its output is empty" : "its output is zeros only");
    const std::string warning = layout_warning(header, sample_count);
    // A file of unknown kind is likely no sound at all.
    if (warning.empty() || warning.rfind("is not a WAVE file", 0) == 0) return warning;
    return with_rate_hint(warning);
}

namespace {

std::string layout_warning(const std::uint8_t* header, std::int64_t sample_count)
{
    if (!has_id(header, "RIFF") || !has_id(header + 8, "WAVE")) return not_wave(header);

    const std::uint32_t first_size = read_u32(header + format_chunk_at + 4);
    if (!has_id(header + format_chunk_at, "fmt ")) {
        // That chunk, a format chunk at least as long as the canonical one,
        // and the head of the data chunk all come before the samples.
        const std::int64_t sample_start = format_chunk_at + 8 + padded(first_size) + 8 + canonical_format_size + 8;
        return "has a " + chunk_name(header + format_chunk_at) + " chunk before its format chunk; " +
               coded_as_sound(sample_start);
    }

    const unsigned tag = read_u16(header + 20), channels = read_u16(header + 22), bits = read_u16(header + 34);
    const bool eight_bit_mono = channels == 1 && bits == 8;
    if (!eight_bit_mono || (tag != 1 && tag != 0xFFFE))
        return "is " + std::to_string(bits) + "-bit " + channel_name(channels) + " " + format_tag_name(tag) + "; " +
               formatMeaning;
    if (first_size < canonical_format_size)
        return "has a format chunk of only " + std::to_string(first_size) + " bytes; " + notWaveMeaning;
    if (first_size != canonical_format_size)
        return "has " + with_article(first_size) + "-byte format chunk (" + format_tag_name(tag) +
               "), longer than the canonical 16; " + coded_as_sound(format_chunk_at + 8 + padded(first_size) + 8);

    const std::uint32_t data_size = read_u32(header + data_chunk_at + 4);
    if (!has_id(header + data_chunk_at, "data"))
        return "has at least " + std::to_string(padded(data_size) + 8) + " bytes of other chunks (" +
               chunk_name(header + data_chunk_at) + ") before its samples; they are coded as sound";

    // Chunks after the samples are coded too. A size of 0 or all ones is
    // what writers leave when they do not know the length.
    const std::int64_t after = sample_count - padded(data_size);
    if (data_size != 0 && data_size != 0xFFFF'FFFF && after > 0)
        return "has " + std::to_string(after) + " bytes of other chunks after its samples; they are coded as sound";
    // A data chunk of odd length is followed by a pad byte, which the
    // header does not count among the samples.
    if ((data_size & 1) != 0 && data_size != 0xFFFF'FFFF && after == 0 && sample_count == padded(data_size))
        return "has a data chunk of odd length: its last byte is the data chunk's pad byte; it is coded as a sample";
    return {};
}

} // namespace

void warn_about_source(const char* name, const std::string& warning)
{
    if (!warning.empty()) std::fprintf(stderr, "adpcm8: warning: %s %s\n", name, warning.c_str());
}

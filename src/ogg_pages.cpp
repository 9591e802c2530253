// SPDX-License-Identifier: MIT
#include "ogg_pages.h"

#include "platform/files.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A page's header: "OggS", the version, the flags, the granule position (8
// bytes), the stream's serial number, the page's (4 each), its checksum (4),
// and the count of segments, whose lengths follow.
constexpr std::int64_t page_header = 27;
constexpr std::uint8_t first_page = 0x02, last_page = 0x04;

// Where the next "OggS" starts at or after offset, or -1: decoders pick up
// again after bytes that are no page, and so does the walk.
std::int64_t next_capture(std::FILE* file, std::int64_t offset)
{
    std::vector<char> block(1 << 16);
    for (;;) {
        const std::int64_t got = read_at(file, block.data(), block.size(), offset);
        if (got < 4) return -1;
        const auto end = block.begin() + got;
        const auto found = std::search(block.begin(), end, "OggS", "OggS" + 4);
        if (found != end) return offset + (found - block.begin());
        offset += got - 3;
    }
}

struct stream_state {
    std::uint32_t serial;
    bool ended;
};

} // namespace

ogg_ending ogg_file_ending(const char* name)
{
    std::FILE* file = open_source(name);
    if (!file) return ogg_ending::whole;
    std::vector<stream_state> streams;
    bool past_first_pages = false, chained = false;
    for (std::int64_t offset = next_capture(file, 0); offset >= 0 && !chained;) {
        std::uint8_t header[page_header + 255];
        if (read_at(file, header, page_header, offset) != page_header) break;
        const int segments = header[26];
        if (read_at(file, header + page_header, static_cast<std::size_t>(segments), offset + page_header) != segments)
            break;
        std::int64_t body = 0;
        for (int i = 0; i < segments; ++i) body += header[page_header + i];
        const std::int64_t end = offset + page_header + segments + body;
        // A page cut off by the file's end is no page: what it marks does not count.
        std::uint8_t last_byte;
        if (body > 0 && read_at(file, &last_byte, 1, end - 1) != 1) break;
        std::uint32_t serial = 0;
        std::memcpy(&serial, header + 14, sizeof serial);
        const auto stream = std::find_if(streams.begin(), streams.end(),
                                         [serial](const stream_state& s) { return s.serial == serial; });
        if (header[5] & first_page) {
            // First pages come together at the start; one after other pages
            // begins another stream, chained after those before.
            if (past_first_pages) chained = true;
            if (stream == streams.end()) streams.push_back({serial, (header[5] & last_page) != 0});
        } else {
            past_first_pages = true;
            if (stream != streams.end() && (header[5] & last_page)) stream->ended = true;
        }
        offset = next_capture(file, end);
    }
    std::fclose(file);
    if (chained) return ogg_ending::chained;
    const bool all_ended = std::all_of(streams.begin(), streams.end(), [](const stream_state& s) { return s.ended; });
    return all_ended ? ogg_ending::whole : ogg_ending::cut_short;
}

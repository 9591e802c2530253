// SPDX-License-Identifier: MIT
#include "preview.h"

#include "coding.h"
#include "platform/files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The input is decoded a chunk at a time, so memory stays small whatever
// its length.
constexpr std::size_t chunk_bytes = 64 * 1024;

// The longest input whose samples still fit the 32-bit sizes of a RIFF file.
constexpr std::int64_t max_code_bytes = (0xFFFF'FFFFLL - (header_size - 8)) / 2;

void put_u16(std::uint8_t* at, std::uint32_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put_u32(std::uint8_t* at, std::uint32_t value)
{
    put_u16(at, value & 0xFFFF);
    put_u16(at + 2, value >> 16);
}

} // namespace

void wave_header(std::uint8_t* header, std::uint32_t sample_rate, std::uint32_t sample_count)
{
    std::memcpy(header, "RIFF", 4);
    put_u32(header + 4, header_size - 8 + sample_count);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put_u32(header + 16, 16);          // size of the format chunk
    put_u16(header + 20, 1);           // PCM
    put_u16(header + 22, 1);           // mono
    put_u32(header + 24, sample_rate);
    put_u32(header + 28, sample_rate); // bytes per second: one byte a sample
    put_u16(header + 32, 1);           // bytes per sample frame
    put_u16(header + 34, 8);           // bits per sample
    std::memcpy(header + 36, "data", 4);
    put_u32(header + 40, sample_count);
}

preview_result write_preview(const char* input_name, const char* output_name, std::uint32_t sample_rate)
{
    std::FILE* input = open_source(input_name);
    if (!input) return preview_result::cant_open_input;
    const std::int64_t code_bytes = file_length(input);
    if (code_bytes < 0 || fseeko(input, 0, SEEK_SET) != 0) {
        std::fclose(input);
        return preview_result::cant_open_input;
    }
    if (code_bytes > max_code_bytes) {
        std::fclose(input);
        return preview_result::input_too_long;
    }

    // An output that is the input would destroy it, were it written in place
    // while the input is read.
    file_identity input_info {}, output_info {};
    if (open_file_status(input, input_info) && file_status(output_name, output_info) &&
        same_file(input_info, output_info)) {
        std::fclose(input);
        return preview_result::output_is_input;
    }

    output_file output = open_output(output_name);
    if (!output_ok(output)) {
        std::fclose(input);
        return preview_result::cant_open_output;
    }

    std::uint8_t header[header_size];
    wave_header(header, sample_rate, static_cast<std::uint32_t>(2 * code_bytes));
    bool written = write_output(output, header, sizeof header);

    std::vector<std::uint8_t> code_buffer(chunk_bytes), sample_buffer(2 * chunk_bytes);
    adpcm_state state = start_state;
    std::int64_t decoded = 0;
    while (written && decoded < code_bytes) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(chunk_bytes, code_bytes - decoded));
        const std::size_t arrived = std::fread(code_buffer.data(), 1, wanted, input);
        // A file that shrank since its length was taken is as unreadable as
        // one that fails: the header would not match the samples.
        if (arrived != wanted) {
            std::fclose(input);
            discard_output(output);
            return preview_result::cant_read_input;
        }
        decode_from(sample_buffer.data(), code_buffer.data(), static_cast<std::int64_t>(arrived), state);
        written = write_output(output, sample_buffer.data(), 2 * arrived);
        decoded += static_cast<std::int64_t>(arrived);
    }
    std::fclose(input);
    if (!written) {
        discard_output(output);
        return preview_result::cant_write_output;
    }
    return commit_output(output) ? preview_result::previewed : preview_result::cant_write_output;
}

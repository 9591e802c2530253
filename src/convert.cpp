#include "convert.h"

#include "buffers.h"
#include "codec/adpcm.h"
#include "files.h"

#include <algorithm>
#include <cstdlib>
#include <string>

std::int64_t source_length(std::FILE* source)
{
    const std::int64_t end = file_length(source);
    return end < 0 ? -1 : std::min(end, wavebuf_size);
}

std::int64_t read_samples(std::FILE* source, std::int64_t length, std::uint8_t* samples)
{
    if (fseeko(source, header_size, SEEK_SET) != 0) return -1;
    const std::size_t arrived = std::fread(samples, 1, static_cast<std::size_t>(length), source);
    if (std::ferror(source)) return -1;
    return static_cast<std::int64_t>(arrived);
}

conversion_result convert(const char* source_name, const char* tag)
{
    std::FILE* source = open_source(source_name);
    if (!source) return conversion_result::cant_open_source;
    const std::int64_t length = source_length(source);
    if (length < 0) {
        std::fclose(source);
        return conversion_result::cant_open_source;
    }
    prepare_buffers(length);
    const std::int64_t sample_count = read_samples(source, length, wavebuf);
    std::fclose(source);
    if (sample_count < 0) return conversion_result::cant_read_source;

    encode(adpbuf, wavebuf, sample_count);

    // The output is half the capped source length, header counted: the coded
    // bytes, then the zeros that adpbuf already holds.
    const std::string output_name = std::string(tag) + ".dat";
    output_file output = open_output(output_name.c_str());
    if (!output.stream) return conversion_result::cant_open_output;
    const auto count = static_cast<std::size_t>(length / 2);
    const bool written = std::fwrite(adpbuf, 1, count, output.stream) == count;
    if (!close_output(output, output_name.c_str(), written)) return conversion_result::cant_write_output;
    return conversion_result::converted;
}

void adp_encode(const char* source_name, const char* tag)
{
    switch (convert(source_name, tag)) {
    case conversion_result::converted: return;
    case conversion_result::cant_open_source: fail("can't open %s\n", source_name);
    case conversion_result::cant_read_source: fail("can't read %s\n", source_name);
    case conversion_result::cant_open_output: fail("can't open %s\n", tag);
    case conversion_result::cant_write_output: fail("can't write %s\n", tag);
    }
}

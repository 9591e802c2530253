// SPDX-License-Identifier: MIT
// A whole conversion, files included, on arbitrary source contents: the
// output is half the capped source length and holds what the library
// (adpcm8.h) codes of the bytes past the 44-byte header, its zero fill cut
// short where the source is shorter than the header.
//
// An input that starts with "BIG" instead gives, in its next five bytes, the
// length of a sparse source of up to 1 TiB, whose length must come out
// capped; whole conversions past the cap take too long to fuzz.
#include "adpcm8/adpcm8.h"
#include "convert.h"
#include "platform/files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string& scratch()
{
    static const std::string dir = [] {
        std::string name = "/tmp/adpcm8-fuzz-XXXXXX";
        if (!mkdtemp(name.data())) std::abort();
        return name;
    }();
    return dir;
}

std::vector<std::uint8_t> read_all(const std::string& name)
{
    std::vector<std::uint8_t> content;
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (!file) __builtin_trap();
    std::uint8_t chunk[65536];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        content.insert(content.end(), chunk, chunk + got);
    std::fclose(file);
    return content;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string source = scratch() + "/source.wav", tag = scratch() + "/out";
    std::FILE* file = std::fopen(source.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size) __builtin_trap();
    std::fclose(file);

    if (size >= 8 && std::memcmp(data, "BIG", 3) == 0) {
        std::int64_t sparse_size = 0;
        for (int i = 3; i < 8; ++i) sparse_size = sparse_size << 8 | data[i];
        if (truncate(source.c_str(), sparse_size) != 0) __builtin_trap();
        source_file sparse {};
        if (open_source_file(source.c_str(), sparse) != conversion_result::converted) __builtin_trap();
        if (sparse.length != std::min<std::int64_t>(sparse_size, length_cap)) __builtin_trap();
        std::fclose(sparse.stream);
        return 0;
    }

    const std::int64_t length = std::min<std::int64_t>(static_cast<std::int64_t>(size), length_cap);
    const std::int64_t sample_count = std::max<std::int64_t>(0, length - header_size);

    if (convert(source.c_str(), tag.c_str()) != conversion_result::converted) __builtin_trap();
    const std::vector<std::uint8_t> output = read_all(tag + ".dat");
    if (static_cast<std::int64_t>(output.size()) != length / 2) __builtin_trap();

    // The dat of the samples past the header is L / 2 bytes; a source shorter
    // than the header gives that much of the zero fill alone.
    const std::span<const std::uint8_t> samples(data + (sample_count > 0 ? header_size : 0),
                                                static_cast<std::size_t>(sample_count));
    std::vector<std::uint8_t> expected(adpcm8::dat_size(samples.size()));
    adpcm8::encode(samples, expected.data());
    if (length >= header_size && static_cast<std::int64_t>(expected.size()) != length / 2) __builtin_trap();
    expected.resize(static_cast<std::size_t>(length / 2));
    if (output != expected) __builtin_trap();
    return 0;
}

// SPDX-License-Identifier: MIT
#include "convert_sound.h"

#include "codec/best.h"
#include "codec/lane_coder.h"
#include "files.h"
#include "progress.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Samples coded and zero bytes after them, as for an 8-bit source of count
// samples: its length with the header counted, capped, gives the output's.
struct output_shape {
    std::int64_t coded;
    std::int64_t zeros;
};

output_shape shape_of(std::int64_t count)
{
    const std::int64_t length = std::min(count + header_size, length_cap);
    const std::int64_t coded = std::min(count, length);
    return {coded, length / 2 - coded / 2};
}

conversion_result write_zero_fill(std::int64_t count, code_sink sink, void* context)
{
    const std::uint8_t zeros[4096] = {};
    conversion_result result = conversion_result::converted;
    while (count > 0 && result == conversion_result::converted) {
        const auto piece = static_cast<std::size_t>(std::min<std::int64_t>(count, sizeof zeros));
        result = sink(context, zeros, piece);
        count -= static_cast<std::int64_t>(piece);
    }
    return result;
}

conversion_result code_levels(const prepared_sound& sound, std::int64_t count, code_sink sink, void* context)
{
    constexpr std::int64_t block = 1 << 16; // even, so that each block's codes fill whole bytes
    lane_coder lanes = make_lane_coder();
    adpcm_state state = start_state;
    std::vector<std::uint8_t> levels(block), codes(block / 2);
    for (std::int64_t first = 0; first < count; first += block) {
        const std::int64_t piece = std::min(block, count - first);
        if (!read_levels(sound, first, levels.data(), piece)) return conversion_result::cant_read_source;
        encode_lanes(lanes, codes.data(), levels.data(), piece, state);
        if (piece < 2) continue;
        const conversion_result result = sink(context, codes.data(), static_cast<std::size_t>(piece / 2));
        if (result != conversion_result::converted) return result;
    }
    return conversion_result::converted;
}

struct best_target_file {
    const prepared_sound* sound;
    code_sink sink;
    void* context;
    conversion_result result;
};

bool read_best_targets(void* context, std::int64_t first, std::uint16_t* targets, std::int64_t count)
{
    return read_targets(*static_cast<best_target_file*>(context)->sound, first, targets, count);
}

bool take_codes(void* context, const std::uint8_t* codes, std::size_t count)
{
    auto& file = *static_cast<best_target_file*>(context);
    file.result = file.sink(file.context, codes, count);
    return file.result == conversion_result::converted;
}

void show_best_progress(void* context, double done) { show_progress(*static_cast<progress_line*>(context), done); }

conversion_result code_targets(const prepared_sound& sound, std::int64_t count, code_sink sink, void* context)
{
    if (count < 2) return conversion_result::converted;
    best_target_file file {&sound, sink, context, conversion_result::converted};
    // A short sound needs a short window, and no checkpoints.
    const std::int64_t window = std::clamp<std::int64_t>(count, 16, 4096);
    best_coder coder = make_best_coder(best_kernels().back(), window, count > window ? 1024 : 1);
    coder.threads = best_thread_count(processor_count());
    best_source source {nullptr, &file, count};
    source.read_targets = read_best_targets;
    progress_line progress = start_progress();
    const best_progress report {show_best_progress, &progress};
    const bool coded = encode_best(coder, source, {take_codes, &file}, &report);
    end_progress(progress);
    if (!coded) return file.result != conversion_result::converted ? file.result : conversion_result::cant_read_source;
    return conversion_result::converted;
}

conversion_result write_to_output(void* context, const std::uint8_t* bytes, std::size_t count)
{
    return write_output(*static_cast<output_file*>(context), bytes, count) ? conversion_result::converted
                                                                          : conversion_result::cant_write_output;
}

} // namespace

conversion_result code_prepared(const prepared_sound& sound, code_sink sink, void* context, coder_choice coder)
{
    const output_shape shape = shape_of(sound.count);
    const conversion_result coded = coder == coder_choice::least_squares
                                        ? code_targets(sound, shape.coded, sink, context)
                                        : code_levels(sound, shape.coded, sink, context);
    if (coded != conversion_result::converted) return coded;
    return write_zero_fill(shape.zeros, sink, context);
}

conversion_result code_sound(const char* source_name, const preparation& how, code_sink sink, void* context,
                             coder_choice coder)
{
    prepared_sound sound;
    if (prepare_sound(source_name, how, sound) != preparation_result::prepared)
        return conversion_result::cant_read_source;
    const conversion_result result = code_prepared(sound, sink, context, coder);
    close_prepared(sound);
    return result;
}

conversion_result convert_sound(const char* source_name, const char* tag, const preparation& how,
                                coder_choice coder)
{
    struct stat source_info {};
    if (!file_status(source_name, source_info)) return conversion_result::cant_open_source;
    const std::string output_name = std::string(tag) + ".dat";
    if (!output_name_usable(output_name.c_str())) return conversion_result::cant_open_output;
    // The whole sound is read before the output is opened: a source that
    // cannot be read leaves the old output as it was.
    prepared_sound sound;
    if (prepare_sound(source_name, how, sound) != preparation_result::prepared)
        return conversion_result::cant_read_source;
    output_file output = open_output(output_name.c_str(), &source_info);
    if (!output_ok(output)) {
        close_prepared(sound);
        return output.refused ? conversion_result::output_is_source : conversion_result::cant_open_output;
    }
    const conversion_result result = code_prepared(sound, write_to_output, &output, coder);
    close_prepared(sound);
    if (result != conversion_result::converted) {
        discard_output(output);
        return result;
    }
    return commit_output(output) ? conversion_result::converted : conversion_result::cant_write_output;
}

void adp_encode_sound(const char* source_name, const char* tag, const preparation& how, coder_choice coder)
{
    switch (convert_sound(source_name, tag, how, coder)) {
    case conversion_result::converted: return;
    case conversion_result::cant_open_source: fail("can't open %s\n", source_name);
    case conversion_result::cant_read_source: fail("can't read %s\n", source_name);
    case conversion_result::cant_open_output: fail("can't open %s\n", tag);
    case conversion_result::cant_write_output: fail("can't write %s\n", tag);
    case conversion_result::output_is_source: fail("%s.dat is the source file\n", tag);
    }
}

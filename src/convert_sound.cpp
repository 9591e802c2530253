// SPDX-License-Identifier: MIT
#include "convert_sound.h"

#include "platform/files.h"
#include "platform/system.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Samples coded, and the length L of an 8-bit source of count samples,
// with the header counted and capped, which gives the output's.
struct output_shape {
    std::int64_t coded;
    std::int64_t length;
};

output_shape shape_of(std::int64_t count)
{
    const std::int64_t length = std::min(count + header_size, length_cap);
    return {std::min(count, length), length};
}

// Passes the codes on, counting them.
struct counted_sink {
    code_sink sink;
    void* context;
    std::int64_t code_bytes = 0;
};

conversion_result count_codes(void* context, const std::uint8_t* bytes, std::size_t count)
{
    auto& counted = *static_cast<counted_sink*>(context);
    counted.code_bytes += static_cast<std::int64_t>(count);
    return counted.sink(counted.context, bytes, count);
}

conversion_result code_levels(const prepared_sound& sound, std::int64_t count, code_sink sink, void* context)
{
    constexpr std::int64_t block = 1 << 16; // even, so that each block's codes fill whole bytes
    default_coder coder = make_default_coder();
    std::vector<std::uint8_t> levels(block), codes(block / 2);
    for (std::int64_t first = 0; first < count; first += block) {
        const std::int64_t piece = std::min(block, count - first);
        if (!read_levels(sound, first, levels.data(), piece)) return conversion_result::cant_read_source;
        encode_default(coder, codes.data(), levels.data(), piece);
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

bool pass_codes_on(void* context, const std::uint8_t* codes, std::size_t count)
{
    auto& file = *static_cast<best_target_file*>(context);
    file.result = file.sink(file.context, codes, count);
    return file.result == conversion_result::converted;
}

conversion_result code_targets(const prepared_sound& sound, std::int64_t count, code_sink sink, void* context)
{
    if (count < 2) return conversion_result::converted;
    best_target_file file {&sound, sink, context, conversion_result::converted};
    best_source source {nullptr, &file, count};
    source.read_targets = read_best_targets;
    source.objective = best_objective::targets;
    const bool coded = code_best_shown(source, {pass_codes_on, &file});
    if (!coded) return file.result != conversion_result::converted ? file.result : conversion_result::cant_read_source;
    return conversion_result::converted;
}

// --prepared's file, which never replaces the source it was made from.
bool keep_prepared(const char* source_name, const preparation& how, const prepared_sound& sound)
{
    file_identity source_info {}, kept_info {};
    if (file_status(how.keep, kept_info) && file_status(source_name, source_info) && same_file(source_info, kept_info))
        return false;
    return write_prepared(sound, how.keep, how.rate);
}

conversion_result write_to_output(void* context, const std::uint8_t* bytes, std::size_t count)
{
    return write_output(*static_cast<output_file*>(context), bytes, count) ? conversion_result::converted
                                                                          : conversion_result::cant_write_output;
}

// A sound file is read by name: a regular file, or a FIFO (standard input
// through /dev/stdin too) that libsndfile reads as a stream. A folder or a
// device is no sound file, as it is no 8-bit source.
conversion_result check_sound_source(const char* source_name, file_identity& info)
{
    if (!file_status(source_name, info) || !(info.kind == file_kind::regular || info.kind == file_kind::fifo))
        return conversion_result::cant_open_source;
    return conversion_result::converted;
}

// The check of the output's name that the 8-bit path makes too
// (check_output_name), on the source opened for it. A FIFO is not opened,
// as that could take a writer's bytes; one that is the output under another
// name is refused as the output is opened (open_output's keep).
conversion_result check_sound_output(const char* source_name, const file_identity& info, const char* output_name)
{
    if (info.kind != file_kind::regular)
        return output_name_usable(output_name) ? conversion_result::converted : conversion_result::cant_open_output;
    std::FILE* source = open_source(source_name);
    if (!source) return conversion_result::cant_open_source;
    const conversion_result checked = check_output_name(source, info, source_name, output_name);
    std::fclose(source);
    return checked;
}

conversion_result prepare(const char* source_name, const preparation& how, prepared_sound& sound)
{
    switch (prepare_sound(source_name, how, sound)) {
    case preparation_result::prepared: break;
    case preparation_result::cant_write_temporary: return conversion_result::cant_write_temporary;
    default: return conversion_result::cant_read_source;
    }
    if (how.keep && !keep_prepared(source_name, how, sound)) {
        close_prepared(sound);
        return conversion_result::cant_write_prepared;
    }
    return conversion_result::converted;
}

} // namespace

conversion_result code_prepared(const prepared_sound& sound, code_sink sink, void* context, coder_choice coder)
{
    const output_shape shape = shape_of(sound.count);
    counted_sink counted {sink, context};
    const conversion_result coded = coder == coder_choice::least_squares
                                        ? code_targets(sound, shape.coded, count_codes, &counted)
                                        : code_levels(sound, shape.coded, count_codes, &counted);
    if (coded != conversion_result::converted) return coded;
    return write_zero_fill(counted.code_bytes, shape.coded, shape.length, sink, context);
}

conversion_result code_sound(const char* source_name, const preparation& how, code_sink sink, void* context,
                             coder_choice coder)
{
    file_identity source_info {};
    const conversion_result usable = check_sound_source(source_name, source_info);
    if (usable != conversion_result::converted) return usable;
    prepared_sound sound;
    const conversion_result prepared = prepare(source_name, how, sound);
    if (prepared != conversion_result::converted) return prepared;
    const conversion_result result = code_prepared(sound, sink, context, coder);
    close_prepared(sound);
    return result;
}

conversion_result convert_sound(const char* source_name, const char* tag, const preparation& how,
                                coder_choice coder)
{
    file_identity source_info {};
    const conversion_result usable = check_sound_source(source_name, source_info);
    if (usable != conversion_result::converted) return usable;
    const std::string output_name = std::string(tag) + ".dat";
    const conversion_result checked = check_sound_output(source_name, source_info, output_name.c_str());
    if (checked != conversion_result::converted) return checked;
    // The whole sound is read before the output is opened: a source that
    // cannot be read leaves the old output as it was.
    prepared_sound sound;
    const conversion_result prepared = prepare(source_name, how, sound);
    if (prepared != conversion_result::converted) return prepared;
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

// SPDX-License-Identifier: MIT
// The face's conversions of files (adpcm8.h): the programs' own pipelines,
// convert.h for 8-bit sources and convert_sound.h for recordings, and the
// preview, in the face's words.
#include "adpcm8/adpcm8.h"

#include "convert.h"
#include "convert_sound.h"
#include "preview.h"
#include "sound_libraries.h"

namespace adpcm8 {

static_assert(lowest_rate == ::lowest_rate && highest_rate == ::highest_rate, "the face's rates are the preparation's");

namespace {

::coder_choice inside(coder_choice coder)
{
    return coder == coder_choice::least_squares ? ::coder_choice::least_squares : ::coder_choice::greedy;
}

::preparation inside(const preparation& how)
{
    ::preparation made;
    made.rate = how.rate;
    made.filter = how.filter;
    made.lowpass = how.lowpass;
    made.normalise = how.normalise;
    made.choose_peak = how.choose_peak;
    made.peak_db = how.peak_db;
    made.keep = how.keep;
    return made;
}

conversion_result outside(::conversion_result result)
{
    switch (result) {
    case ::conversion_result::converted: return conversion_result::converted;
    case ::conversion_result::cant_open_source: return conversion_result::cant_open_source;
    case ::conversion_result::cant_read_source: return conversion_result::cant_read_source;
    case ::conversion_result::cant_open_output: return conversion_result::cant_open_output;
    case ::conversion_result::cant_write_output: return conversion_result::cant_write_output;
    case ::conversion_result::output_is_source: return conversion_result::output_is_source;
    case ::conversion_result::cant_write_temporary: return conversion_result::cant_write_temporary;
    case ::conversion_result::codes_missing: return conversion_result::codes_missing;
    case ::conversion_result::cant_write_prepared: return conversion_result::cant_write_prepared;
    }
    return conversion_result::codes_missing;
}

::conversion_result keep_dat(void* context, const std::uint8_t* bytes, std::size_t count)
{
    const auto& sink = *static_cast<const dat_sink*>(context);
    return sink.keep(sink.context, bytes, count) ? ::conversion_result::converted
                                                 : ::conversion_result::cant_write_output;
}

} // namespace

bool sound_files_supported() { return ::sound_files_supported(); }

conversion_result convert_file(const char* source, const char* tag, coder_choice coder, const preparation* how)
{
    if (how) return outside(convert_sound(source, tag, inside(*how), inside(coder)));
    return outside(convert(source, tag, inside(coder)));
}

conversion_result convert_file(const char* source, const dat_sink& sink, coder_choice coder, const preparation* how)
{
    dat_sink kept = sink;
    void* context = &kept;
    if (how) return outside(code_sound(source, inside(*how), keep_dat, context, inside(coder)));
    return outside(code_source(source, keep_dat, context, inside(coder)));
}

preview_result preview_file(const char* dat_file, const char* wave_file, std::uint32_t sample_rate)
{
    switch (write_preview(dat_file, wave_file, sample_rate)) {
    case ::preview_result::previewed: return preview_result::previewed;
    case ::preview_result::cant_open_input: return preview_result::cant_open_input;
    case ::preview_result::input_too_long: return preview_result::input_too_long;
    case ::preview_result::output_is_input: return preview_result::output_is_input;
    case ::preview_result::cant_open_output: return preview_result::cant_open_output;
    case ::preview_result::cant_read_input: return preview_result::cant_read_input;
    case ::preview_result::cant_write_output: return preview_result::cant_write_output;
    }
    return preview_result::cant_read_input;
}

} // namespace adpcm8

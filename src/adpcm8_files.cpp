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

namespace {

conversion_result keep_dat(void* context, const std::uint8_t* bytes, std::size_t count)
{
    const auto& sink = *static_cast<const dat_sink*>(context);
    return sink.keep(sink.context, bytes, count) ? conversion_result::converted
                                                 : conversion_result::cant_write_output;
}

} // namespace

bool sound_files_supported() { return ::sound_files_supported(); }

conversion_result convert_file(const char* source, const char* tag, coder_choice coder, const preparation* how)
{
    if (how) return convert_sound(source, tag, *how, coder);
    return convert(source, tag, coder);
}

conversion_result convert_file(const char* source, const dat_sink& sink, coder_choice coder, const preparation* how)
{
    dat_sink kept = sink;
    void* context = &kept;
    if (how) return code_sound(source, *how, keep_dat, context, coder);
    return code_source(source, keep_dat, context, coder);
}

preview_result preview_file(const char* dat_file, const char* wave_file, std::uint32_t sample_rate)
{
    return write_preview(dat_file, wave_file, sample_rate);
}

} // namespace adpcm8

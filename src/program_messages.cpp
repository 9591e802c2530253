// SPDX-License-Identifier: MIT
#include "program_messages.h"

#include "platform/files.h"

#include <cstdio>
#include <cstring>

void end_conversion(adpcm8::conversion_result result, const char* source_name, const char* tag,
                    const char* prepared)
{
    using adpcm8::conversion_result;
    switch (result) {
    case conversion_result::converted: return;
    case conversion_result::cant_open_source: fail("can't open %s\n", source_name);
    case conversion_result::cant_read_source: fail("can't read %s\n", source_name);
    case conversion_result::cant_open_output: fail("can't open %s\n", tag);
    case conversion_result::cant_write_output: fail("can't write %s\n", tag);
    case conversion_result::output_is_source: fail("%s.dat is the source file\n", tag);
    case conversion_result::cant_write_temporary:
        fail("can't write a temporary file in %s\n", temporary_folder().c_str());
    case conversion_result::codes_missing: fail("internal error: the coder gave too few codes for %s\n", source_name);
    case conversion_result::cant_write_prepared: fail("can't write %s\n", prepared);
    }
}

void end_preview(adpcm8::preview_result result, const char* input_name, const char* output_name)
{
    using adpcm8::preview_result;
    switch (result) {
    case preview_result::previewed: return;
    case preview_result::cant_open_input: fail("can't open %s\n", input_name);
    case preview_result::input_too_long: fail("%s is too long for a wave file\n", input_name);
    case preview_result::output_is_input: fail("%s is the input file\n", output_name);
    case preview_result::cant_open_output: fail("can't open %s\n", output_name);
    case preview_result::cant_read_input: fail("can't read %s\n", input_name);
    case preview_result::cant_write_output: fail("can't write %s\n", output_name);
    }
}

void explain_unsupported_build()
{
    std::printf("this build reads 8-bit WAVE sources only: --rate needs libsndfile and libsoxr\n");
}

// The output is always <tag>.dat, which stored scripts rely on; a tag that
// already ends in .dat is most likely a mistake, so it is named. Where
// names ignore case, as on Windows, .DAT is .dat.
void warn_about_tag(const char* tag)
{
    const std::size_t length = std::strlen(tag);
    if (length >= 4 && same_file_name(tag + length - 4, ".dat"))
        std::fprintf(stderr, "adpcm8: warning: the tag %s already ends in .dat; writing %s.dat\n", tag, tag);
}

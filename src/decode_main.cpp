// SPDX-License-Identifier: MIT
#include "adpcm8/adpcm8.h"

#include "program_info.h"
#include "program_messages.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

void print_usage(const char* program)
{
    std::printf("%s:adpcm decoder for previews, writes 8bit mono pcm wave\n", program);
    std::printf("\t%s <input file name> <output file name> [sample rate]\n", program);
    std::printf("\t sample rate : 1 to 384000, default 8000\n");
}

// A sample rate given on the command line: a whole number from 1 to
// preview_highest_rate, digits only. -1 for anything else.
std::int64_t parse_sample_rate(const char* text)
{
    std::int64_t rate = 0;
    if (*text == '\0') return -1;
    for (const char* digit = text; *digit; ++digit) {
        if (*digit < '0' || *digit > '9') return -1;
        rate = rate * 10 + (*digit - '0');
        if (rate > adpcm8::preview_highest_rate) return -1;
    }
    return rate >= 1 ? rate : -1;
}

} // namespace

int main(int argc, char** native_argv)
{
    program_start start = start_program(argc, native_argv, "adpcm8-decode");
    argc = start.argc;
    char** argv = start.argv;
    const char* program = start.program;
    if (const std::optional<int> answered = answer_lone_option(argc, argv, "adpcm8-decode", print_usage))
        return *answered;
    // -- ends the options, as it does for adpcm8 and adpcm8-embed; then the
    // input and output, and optionally the sample rate.
    int first = 1;
    take_option(argc, argv, first, "--");
    const int count = argc - first;
    // A word that reads as an option where the count is wrong was meant as
    // one: there is none but --.
    if (first == 1 && count > 3 && unknown_option(argv[first]))
        return refuse_option("adpcm8-decode", std::string(argv[first]) + " is not an option");
    if (count != 2 && count != 3) {
        print_usage(program);
        return -1;
    }
    std::int64_t sample_rate = adpcm8::preview_default_rate;
    if (count == 3) {
        sample_rate = parse_sample_rate(argv[first + 2]);
        if (sample_rate < 0) {
            std::printf("sample rate must be a whole number from 1 to 384000: %s\n", argv[first + 2]);
            return -1;
        }
    }
    const char* input = argv[first];
    const char* output = argv[first + 1];
    end_preview(adpcm8::preview_file(input, output, static_cast<std::uint32_t>(sample_rate)), input, output);
    return 0;
}

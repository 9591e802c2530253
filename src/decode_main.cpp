// SPDX-License-Identifier: MIT
#include "preview.h"

#include "platform/files.h"
#include "program_info.h"

#include <cstdio>
#include <string>

namespace {

void print_usage(const char* program)
{
    std::printf("%s:adpcm decoder for previews, writes 8bit mono pcm wave\n", program);
    std::printf("\t%s <input file name> <output file name> [sample rate]\n", program);
    std::printf("\t sample rate : 1 to 384000, default 8000\n");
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
    std::int64_t sample_rate = default_sample_rate;
    if (count == 3) {
        sample_rate = parse_sample_rate(argv[first + 2]);
        if (sample_rate < 0) {
            std::printf("sample rate must be a whole number from 1 to 384000: %s\n", argv[first + 2]);
            return -1;
        }
    }
    adp_decode(argv[first], argv[first + 1], static_cast<std::uint32_t>(sample_rate));
    return 0;
}

// SPDX-License-Identifier: MIT
#include "convert.h"

#include "platform/files.h"
#include "program_info.h"

#include <cstdio>
#include <cstring>

namespace {

// What comes before the arguments: --best, when it is the first argument,
// and --, which ends the options. false when --best is given twice, which
// adpcm8-embed refuses too, rather than taking the second as the source.
struct options {
    coder_choice coder = coder_choice::greedy;
    int first = 1; // the first argument after them
};

bool read_options(int argc, char** argv, options& read)
{
    if (take_option(argc, argv, read.first, "--best")) {
        read.coder = coder_choice::least_squares;
        if (argc > read.first && std::strcmp(argv[read.first], "--best") == 0) return false;
    }
    take_option(argc, argv, read.first, "--");
    return true;
}

void print_usage(const char* program)
{
    std::printf("%s:adpcm converter for 16bit mono pcm\n", program);
    std::printf("\t%s <source file name> <tag name>\n", program);
    std::printf("\t output file name : <tag name>.snd\n");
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

// A third argument is ignored, as it always was; one that looks like an
// option (adpcm8 voice.wav voice --best) was most likely meant as one.
void warn_about_ignored(const char* ignored)
{
    if (ignored[0] == '-')
        std::fprintf(stderr, "adpcm8: warning: the third argument %s is ignored; options go before the source\n",
                     ignored);
}

} // namespace

int main(int argc, char** native_argv)
{
    program_start start = start_program(argc, native_argv, "adpcm8");
    argc = start.argc;
    char** argv = start.argv;
    const char* program = start.program;
    if (const std::optional<int> answered = answer_lone_option(argc, argv, "adpcm8", print_usage))
        return *answered;
    options given;
    const bool read = read_options(argc, argv, given);
    // Two arguments, or three with the last ignored.
    const int count = argc - given.first;
    if (!read || (count != 2 && count != 3)) {
        print_usage(program);
        return -1;
    }
    if (count == 3) warn_about_ignored(argv[given.first + 2]);
    warn_about_tag(argv[given.first + 1]);
    adp_encode(argv[given.first], argv[given.first + 1], given.coder);
    return 0;
}

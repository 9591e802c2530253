// SPDX-License-Identifier: MIT
#include "convert.h"

#include "files.h"
#include "program_info.h"

#include <cstdio>
#include <cstring>

namespace {

// What comes before the arguments: --best, when it is the first argument,
// and --, which ends the options.
struct options {
    coder_choice coder = coder_choice::greedy;
    int first = 1; // the first argument after them
};

options read_options(int argc, char** argv)
{
    options read;
    if (take_option(argc, argv, read.first, "--best")) read.coder = coder_choice::least_squares;
    take_option(argc, argv, read.first, "--");
    return read;
}

void print_usage(const char* program)
{
    std::printf("%s:adpcm converter for 16bit mono pcm\n", program);
    std::printf("\t%s <source file name> <tag name>\n", program);
    std::printf("\t output file name : <tag name>.snd\n");
}

// The output is always <tag>.dat, which stored scripts rely on; a tag that
// already ends in .dat is most likely a mistake, so it is named. On Windows,
// whose names ignore case, .DAT is .dat.
void warn_about_tag(const char* tag)
{
#ifdef _WIN32
    const auto compare_names = _stricmp;
#else
    const auto compare_names = std::strcmp;
#endif
    const std::size_t length = std::strlen(tag);
    if (length >= 4 && compare_names(tag + length - 4, ".dat") == 0)
        std::fprintf(stderr, "adpcm8: warning: the tag %s already ends in .dat; writing %s.dat\n", tag, tag);
}

} // namespace

int main(int argc, char** native_argv)
{
    ignore_write_signals();
    program_arguments arguments = utf8_arguments(argc, native_argv);
    argc = static_cast<int>(arguments.words.size());
    char** argv = arguments.argv.data();
    const char* program = argc > 0 ? argv[0] : "adpcm8";
    if (const std::optional<int> answered = answer_lone_option(argc, argv, "adpcm8", print_usage))
        return *answered;
    const options given = read_options(argc, argv);
    // Two arguments, or three with the last ignored.
    const int count = argc - given.first;
    if (count != 2 && count != 3) {
        print_usage(program);
        return -1;
    }
    warn_about_tag(argv[given.first + 1]);
    adp_encode(argv[given.first], argv[given.first + 1], given.coder);
    return 0;
}

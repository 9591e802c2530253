#include "convert.h"

#include "files.h"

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
    if (argc > read.first && std::strcmp(argv[read.first], "--best") == 0) {
        read.coder = coder_choice::least_squares;
        ++read.first;
    }
    if (argc > read.first && std::strcmp(argv[read.first], "--") == 0) ++read.first;
    return read;
}

} // namespace

int main(int argc, char** argv)
{
    ignore_write_signals();
    const options given = read_options(argc, argv);
    // Two arguments, or three with the last ignored.
    const int arguments = argc - given.first;
    if (arguments != 2 && arguments != 3) {
        const char* program = argc > 0 ? argv[0] : "adpcm8";
        std::printf("%s:adpcm converter for 16bit mono pcm\n", program);
        std::printf("\t%s <source file name> <tag name>\n", program);
        std::printf("\t output file name : <tag name>.snd\n");
        return -1;
    }
    adp_encode(argv[given.first], argv[given.first + 1], given.coder);
    return 0;
}

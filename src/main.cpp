#include "convert.h"

#include "files.h"

#include <cstdio>

int main(int argc, char** native_argv)
{
    ignore_write_signals();
    program_arguments arguments = utf8_arguments(argc, native_argv);
    argc = static_cast<int>(arguments.words.size());
    char** argv = arguments.argv.data();
    // Two arguments, or three with the last ignored.
    if (argc != 3 && argc != 4) {
        const char* program = argc > 0 ? argv[0] : "adpcm8";
        std::printf("%s:adpcm converter for 16bit mono pcm\n", program);
        std::printf("\t%s <source file name> <tag name>\n", program);
        std::printf("\t output file name : <tag name>.snd\n");
        return -1;
    }
    adp_encode(argv[1], argv[2]);
    return 0;
}

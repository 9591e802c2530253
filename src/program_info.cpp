// SPDX-License-Identifier: MIT
#include "program_info.h"

#include <cstdio>
#include <cstring>

std::optional<int> answer_lone_option(int argc, char** argv, const char* program,
                                      void (*print_usage)(const char* invoked_as))
{
    if (argc != 2) return std::nullopt;
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        print_usage(argv[0]);
#ifdef _WIN32
        // Windows has no man: the zip carries the pages as text in doc\.
        std::printf("\t manual page : doc\\%s.txt in the unpacked zip\n", program);
#else
        std::printf("\t manual page : man %s\n", program);
#endif
    } else if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s %s\n", program, ADPCM8_VERSION);
    } else {
        return std::nullopt;
    }
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : -1;
}

bool take_option(int argc, char** argv, int& first, const char* option)
{
    if (argc <= first || std::strcmp(argv[first], option) != 0) return false;
    ++first;
    return true;
}

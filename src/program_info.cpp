// SPDX-License-Identifier: MIT
#include "program_info.h"

#include <cstdio>
#include <cstring>

namespace {

int status_of_output() { return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : -1; }

} // namespace

lone_option find_lone_option(int argc, char** argv)
{
    if (argc != 2) return lone_option::none;
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) return lone_option::help;
    if (std::strcmp(argv[1], "--version") == 0) return lone_option::version;
    return lone_option::none;
}

int finish_help(const char* program)
{
    std::printf("\t manual page : man %s\n", program);
    return status_of_output();
}

int print_version(const char* program)
{
    std::printf("%s %s\n", program, ADPCM8_VERSION);
    return status_of_output();
}

// SPDX-License-Identifier: MIT
#include "program_info.h"

#include "platform/system.h"

#include <cstdio>
#include <cstring>

program_start start_program(int argc, char** native_argv, const char* name)
{
    prepare_standard_streams();
    report_out_of_memory();
    program_start start {utf8_arguments(argc, native_argv), 0, nullptr, name};
    start.argc = static_cast<int>(start.arguments.words.size());
    start.argv = start.arguments.argv.data();
    if (start.argc > 0) start.program = start.argv[0];
    return start;
}

std::optional<int> answer_lone_option(int argc, char** argv, const char* program,
                                      void (*print_usage)(const char* invoked_as))
{
    if (argc != 2) return std::nullopt;
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        print_usage(argv[0]);
        print_manual_page_line(program);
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

bool unknown_option(const char* word)
{
    return std::strncmp(word, "--", 2) == 0 && word[2] != '\0' && std::strcmp(word, "--help") != 0 &&
           std::strcmp(word, "--version") != 0;
}

int refuse_option(const char* program, const std::string& problem)
{
    std::printf("%s: %s\n", program, problem.c_str());
    return -1;
}

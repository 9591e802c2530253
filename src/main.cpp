// SPDX-License-Identifier: MIT
#include "adpcm8/adpcm8.h"

#include "program_info.h"
#include "program_messages.h"
#include "sound_options.h"

#include <cstdio>
#include <cstring>

namespace {

// What comes before the arguments: --best, when it is the first argument,
// the sound-file options (--rate and its company), and --, which ends the
// options. false when --best is given twice, which adpcm8-embed refuses
// too, rather than taking the second as the source.
struct options {
    adpcm8::coder_choice coder = adpcm8::coder_choice::greedy;
    int first = 1; // the first argument after them
    sound_choice sound;
};

bool read_options(int argc, char** argv, options& read)
{
    if (take_option(argc, argv, read.first, "--best")) {
        read.coder = adpcm8::coder_choice::least_squares;
        if (argc > read.first && std::strcmp(argv[read.first], "--best") == 0) return false;
    }
    sound_options sound;
    while (take_sound_option(argc, argv, read.first, sound)) {}
    read.sound = choose_preparation(sound);
    take_option(argc, argv, read.first, "--");
    return true;
}

void print_usage(const char* program)
{
    std::printf("%s:adpcm converter for 16bit mono pcm\n", program);
    std::printf("\t%s <source file name> <tag name>\n", program);
    std::printf("\t output file name : <tag name>.snd\n");
}

// --help: the usage, then every option and the output.
void print_help(const char* program)
{
    print_usage(program);
    std::printf("\t%s [--best] [--rate HZ [--lowpass HZ|off] [--peak DB|auto|off] [--prepared FILE]] [--] <source> <tag>\n",
                program);
    std::printf("\t --best : the codes of least total squared error, found by an exact search (slower)\n");
    std::printf("\t --rate HZ : <source> is a sound file (WAVE of any sample type, FLAC, Ogg, MP3),\n"
                "\t\tmixed to mono, resampled to HZ (1000 to 192000) and peak-normalised\n");
    std::printf("\t --lowpass HZ|off : with --rate, a low-pass at HZ after resampling (none unless given)\n");
    std::printf("\t --peak DB|auto|off : with --rate, the peaks' level in dBFS, chosen for the sound (auto, unless\n"
                "\t\tgiven), or as they are\n");
    std::printf("\t --prepared FILE : with --rate, the prepared sound written to FILE too, 32-bit float mono WAVE\n");
    std::printf("\t -- : ends the options, for a source whose name starts with -\n");
    std::printf("\t without --rate : <source> is an 8-bit mono WAVE file, whose bytes after the first 44 are coded\n");
    std::printf("\t output : <tag>.dat, two 4-bit codes a byte, then 22 zero bytes\n");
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
    if (const std::optional<int> answered = answer_lone_option(argc, argv, "adpcm8", print_help))
        return *answered;
    options given;
    const bool read = read_options(argc, argv, given);
    // Two arguments, or three with the last ignored.
    const int count = argc - given.first;
    if (given.sound.bad) return refuse_option("adpcm8", given.sound.problem);
    // A word that reads as an option where the count is wrong was meant as
    // one; with two or three arguments it is a file's name, as it always was.
    if (read && count != 2 && count != 3 && count > 0 && unknown_option(argv[given.first]))
        return refuse_option("adpcm8", std::string(argv[given.first]) + " is not an option");
    if (!read || (count != 2 && count != 3)) {
        print_usage(program);
        return -1;
    }
    if (count == 3) warn_about_ignored(argv[given.first + 2]);
    warn_about_tag(argv[given.first + 1]);
    const char* source = argv[given.first];
    const char* tag = argv[given.first + 1];
    const adpcm8::preparation* how = given.sound.how ? &*given.sound.how : nullptr;
    if (how && !adpcm8::sound_files_supported()) {
        explain_unsupported_build();
        return -1;
    }
    end_conversion(adpcm8::convert_file(source, tag, given.coder, how), source, tag, how ? how->keep : nullptr);
    return 0;
}

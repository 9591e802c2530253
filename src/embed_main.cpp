// SPDX-License-Identifier: MIT
// adpcm8-embed: converts sounds as adpcm8 does and writes their codes as C
// arrays, a header and a source (or, with "-" for the source, one header).
#include "adpcm8/adpcm8.h"

#include "boards.h"
#include "embed.h"
#include "platform/files.h"
#include "program_info.h"
#include "program_messages.h"
#include "sound_options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Text is written out whenever this much of it has gathered; the codes are
// turned into text this many bytes at a time (six characters each, at most),
// so the text never grows much past that.
constexpr std::size_t text_block = 1 << 20;
constexpr std::size_t codes_per_piece = text_block / 8;

void print_usage(const char* program)
{
    std::printf("%s:adpcm converter to C arrays for firmware\n", program);
    std::printf("\t%s [--best] [--rate HZ [--lowpass HZ|off] [--peak DB|auto|off] [--prepared DIR]] [--array-limit BYTES]"
                " [--board FQBN|--flash BYTES] [--prefix <prefix>]"
                " <header.h> <source.c> <a.wav> [<b.wav> ...]\n",
                program);
    std::printf("\t source.c - : one header of static const arrays\n");
    std::printf("\t --board:");
    for (const avr_board& board : avr_boards()) std::printf(" %s", board.fqbn);
    std::printf("\n");
}

// Where the arrays' text goes while a sound is converted.
struct array_context {
    output_file* output;
    std::string* text;
    std::size_t written; // code bytes of this sound so far
    array_cuts cuts;
};

bool flush_text(output_file& output, std::string& text)
{
    const bool ok = write_output(output, text.data(), text.size());
    text.clear();
    return ok;
}

bool write_arrays(void* context, const std::uint8_t* bytes, std::size_t count)
{
    auto& array = *static_cast<array_context*>(context);
    for (std::size_t done = 0; done < count;) {
        const std::size_t piece = std::min(count - done, codes_per_piece);
        array_bytes(*array.text, bytes + done, piece, array.written, &array.cuts);
        array.written += piece;
        done += piece;
        if (array.text->size() >= text_block && !flush_text(*array.output, *array.text)) return false;
    }
    return true;
}

[[noreturn]] void fail_with(const char* format, const char* name, output_file* a, output_file* b)
{
    if (a) discard_output(*a);
    if (b) discard_output(*b);
    fail(format, name);
}

// The options: --best first, if at all, then the sound-file options
// (--rate and its company), --array-limit <bytes>, --board <fqbn> or
// --flash <bytes>, and --prefix <prefix> in any order, each at most once;
// -- ends them. false when they are malformed, with problem saying how; a
// repeated or unknown option stays an argument, which the caller refuses as
// it starts with --.
struct options {
    adpcm8::coder_choice coder = adpcm8::coder_choice::greedy;
    std::string prefix = default_prefix;
    sound_choice sound;
    std::size_t array_limit = 0; // 0: none
    // --board, or --flash: what the sounds may take. Neither: no check.
    const avr_board* board = nullptr;
    std::size_t flash = 0;
    int first = 1; // the first argument after them
    bool ended = false; // by --
    std::string problem;
};

// The value of option at argv[first], a whole number of bytes above 0, into
// bytes, moving first past it; else problem says what option takes.
bool take_bytes(int argc, char** argv, int& first, const char* option, std::size_t& bytes, std::string& problem)
{
    const std::string takes = std::string(option) + " takes a whole number of bytes above 0";
    const char* text = first < argc ? argv[first++] : nullptr;
    char* end = nullptr;
    const unsigned long long value = text ? std::strtoull(text, &end, 10) : 0;
    if (!text || *text < '0' || *text > '9' || *end != '\0' || value == 0) {
        problem = text ? takes + ", not " + text : takes;
        return false;
    }
    bytes = static_cast<std::size_t>(value);
    return true;
}

bool read_options(int argc, char** argv, options& read)
{
    if (take_option(argc, argv, read.first, "--best")) read.coder = adpcm8::coder_choice::least_squares;
    sound_options sound;
    bool given_prefix = false;
    for (;;) {
        if (take_sound_option(argc, argv, read.first, sound)) continue;
        if (sound.bad) {
            read.problem = sound.problem;
            return false;
        }
        if (!given_prefix && take_option(argc, argv, read.first, "--prefix")) {
            if (argc <= read.first) {
                read.problem = "--prefix takes a C identifier";
                return false;
            }
            given_prefix = true;
            read.prefix = argv[read.first++];
            continue;
        }
        if (read.array_limit == 0 && take_option(argc, argv, read.first, "--array-limit")) {
            if (!take_bytes(argc, argv, read.first, "--array-limit", read.array_limit, read.problem)) return false;
            continue;
        }
        // --board or --flash, once: the one says what the other would.
        if (take_option(argc, argv, read.first, "--board")) {
            if (read.board || read.flash) {
                read.problem = read.board ? "--board is given twice" : "--board and --flash can't both be given";
                return false;
            }
            const char* name = read.first < argc ? argv[read.first++] : nullptr;
            read.board = name ? find_avr_board(name) : nullptr;
            if (!read.board) {
                read.problem = "--board takes one of";
                for (const avr_board& board : avr_boards()) read.problem += std::string(" ") + board.fqbn;
                if (name) read.problem += std::string(", not ") + name;
                return false;
            }
            continue;
        }
        if (take_option(argc, argv, read.first, "--flash")) {
            if (read.board || read.flash) {
                read.problem = read.flash ? "--flash is given twice" : "--board and --flash can't both be given";
                return false;
            }
            if (!take_bytes(argc, argv, read.first, "--flash", read.flash, read.problem)) return false;
            continue;
        }
        break;
    }
    read.sound = choose_preparation(sound);
    read.problem = read.sound.problem;
    read.ended = take_option(argc, argv, read.first, "--");
    return !read.sound.bad;
}

// What is wrong with an option left among the arguments, where -- did not
// end the options: one given twice, or one there is not.
std::string leftover_option(const char* word)
{
    for (const char* known :
         {"--best", "--rate", "--lowpass", "--peak", "--prepared", "--prefix", "--array-limit", "--board", "--flash"})
        if (std::strcmp(word, known) == 0)
            return std::string(word) + (std::strcmp(word, "--best") == 0 ? " goes first, and once" : " is given twice");
    return std::string(word) + " is not an option";
}

// With no board named, sounds that an Uno, the commonest board, can't hold
// beside its player are worth a warning.
void warn_about_total(const std::vector<embedded_sound>& sounds, int rate)
{
    const avr_board& uno = *find_avr_board("uno");
    const std::size_t total = avr_sounds_bytes(sounds);
    if (total <= uno.flash - uno.player) return;
    std::size_t codes = 0;
    for (const embedded_sound& sound : sounds) codes += sound.size;
    // Two samples to a code byte.
    std::fprintf(stderr,
                 "adpcm8-embed: warning: the sounds take %s bytes (%.1f s at %d Hz), more than the %s an %s holds "
                 "beside its player\n",
                 grouped_digits(total).c_str(), 2.0 * static_cast<double>(codes) / rate, rate,
                 grouped_digits(uno.flash - uno.player).c_str(), uno.name);
}

// Whether the sounds fit the board or the flash given; where they don't,
// the line that says so.
bool sounds_fit(const std::vector<embedded_sound>& sounds, const avr_board* board, std::size_t flash)
{
    const std::size_t total = avr_sounds_bytes(sounds);
    const std::size_t room = board ? board->flash - board->player : flash;
    if (total <= room) return true;
    if (board)
        std::printf("adpcm8-embed: the sounds take %s bytes, more than the %s an %s holds beside its player\n",
                    grouped_digits(total).c_str(), grouped_digits(room).c_str(), board->name);
    else
        std::printf("adpcm8-embed: the sounds take %s bytes, more than the board's %s bytes of flash\n",
                    grouped_digits(total).c_str(), grouped_digits(room).c_str());
    return false;
}

} // namespace

int main(int argc, char** native_argv)
{
    program_start start = start_program(argc, native_argv, "adpcm8-embed");
    argc = start.argc;
    char** argv = start.argv;
    const char* program = start.program;
    if (const std::optional<int> answered = answer_lone_option(argc, argv, "adpcm8-embed", print_usage))
        return *answered;
    options given;
    if (!read_options(argc, argv, given)) return refuse_option("adpcm8-embed", given.problem);
    const std::string& prefix = given.prefix;
    const int first = given.first;
    if (argc > first && !given.ended && unknown_option(argv[first]))
        return refuse_option("adpcm8-embed", leftover_option(argv[first]));
    if (argc - first < 3 || (!given.ended && std::strncmp(argv[first], "--", 2) == 0)) {
        print_usage(program);
        return -1;
    }
    if (given.sound.how && !adpcm8::sound_files_supported()) {
        explain_unsupported_build();
        return -1;
    }
    if (!is_c_identifier(prefix)) {
        std::printf("prefix must be a C identifier: %s\n", prefix.c_str());
        return -1;
    }
    const char* header_name = argv[first];
    const char* source_name = argv[first + 1];
    const embed_layout layout =
        std::strcmp(source_name, "-") == 0 ? embed_layout::single_header : embed_layout::header_and_source;
    if (layout == embed_layout::header_and_source && !can_be_included(header_name)) {
        std::printf("%s can't be named in an #include\n", header_name);
        return -1;
    }

    std::vector<embedded_sound> sounds;
    for (int i = first + 2; i < argc; ++i) sounds.push_back({argv[i], sound_name(argv[i]), 0});
    const name_clash clash = find_name_clash(prefix, sounds);
    if (clash.found && clash.first == reserved_owner) {
        std::printf("%s gives the name %s, which adpcm8_device.h or the C headers declare\n",
                    sounds[clash.second].path.c_str(), clash.symbol.c_str());
        return -1;
    }
    if (clash.found) {
        const std::string owner = clash.first == table_owner ? "the table" : sounds[clash.first].path;
        std::printf("%s and %s both give the name %s\n", sounds[clash.second].path.c_str(), owner.c_str(),
                    clash.symbol.c_str());
        return -1;
    }

    // Replacing a sound with C text would lose it; so would writing both
    // files to one.
    file_identity header_info {}, source_info {}, sound_info {};
    const bool header_exists = file_status(header_name, header_info);
    const bool source_exists = layout == embed_layout::header_and_source && file_status(source_name, source_info);
    if (layout == embed_layout::header_and_source &&
        (std::strcmp(header_name, source_name) == 0 || same_destination(header_name, source_name)))
        fail("%s is the header file\n", source_name);
    for (const embedded_sound& sound : sounds) {
        if (!file_status(sound.path.c_str(), sound_info)) continue;
        if (header_exists && same_file(header_info, sound_info)) fail("%s is one of the sounds\n", header_name);
        if (source_exists && same_file(source_info, sound_info)) fail("%s is one of the sounds\n", source_name);
    }

    // The arrays go to the source, or to the single header. The other file,
    // the small header of declarations, is opened only once they are
    // written, so that one output at a time is unfinished for as long as the
    // sounds take.
    const char* arrays_name = layout == embed_layout::single_header ? header_name : source_name;
    output_file arrays = open_output(arrays_name);
    if (!output_ok(arrays)) fail("can't open %s\n", arrays_name);

    std::string text;
    const int rate = given.sound.how ? given.sound.how->rate : 0;
    if (layout == embed_layout::single_header) begin_header(text, header_name, prefix, sounds, layout, rate);
    else begin_source(text, header_name);
    for (embedded_sound& sound : sounds) {
        begin_array(text, prefix, sound, layout);
        array_context context{&arrays, &text, 0, cuts_of(prefix, sound, layout)};
        // --prepared names a folder: each sound's prepared file in it is
        // named as the page names it, after the sound's C name.
        std::string kept;
        std::optional<adpcm8::preparation> how = given.sound.how;
        if (how && how->keep) {
            kept = std::string(how->keep) + "/" + sound.name + "-prepared.wav";
            how->keep = kept.c_str();
        }
        const adpcm8::dat_sink sink {write_arrays, &context};
        using adpcm8::conversion_result;
        switch (adpcm8::convert_file(sound.path.c_str(), sink, given.coder, how ? &*how : nullptr)) {
        case conversion_result::converted: break;
        case conversion_result::cant_open_source: fail_with("can't open %s\n", sound.path.c_str(), &arrays, nullptr);
        case conversion_result::cant_read_source: fail_with("can't read %s\n", sound.path.c_str(), &arrays, nullptr);
        case conversion_result::cant_open_output:
        case conversion_result::cant_write_output:
        case conversion_result::output_is_source: fail_with("can't write %s\n", arrays_name, &arrays, nullptr);
        case conversion_result::cant_write_prepared: fail_with("can't write %s\n", kept.c_str(), &arrays, nullptr);
        case conversion_result::cant_write_temporary:
            fail_with("can't write a temporary file in %s\n", temporary_folder().c_str(), &arrays, nullptr);
        case conversion_result::codes_missing:
            fail_with("internal error: the coder gave too few codes for %s\n", sound.path.c_str(), &arrays, nullptr);
        }
        sound.size = context.written;
        if (given.array_limit && sound.size > given.array_limit) {
            discard_output(arrays);
            std::printf("%s codes to %zu bytes, more than the %zu of one array on this target\n", sound.path.c_str(),
                        sound.size, given.array_limit);
            return -1;
        }
        end_array(text, prefix, sound, layout);
    }
    if (given.board || given.flash) {
        if (!sounds_fit(sounds, given.board, given.flash)) {
            discard_output(arrays);
            return -1;
        }
    } else if (rate) {
        warn_about_total(sounds, rate);
    }
    sound_table(text, prefix, sounds, layout);
    if (layout == embed_layout::single_header) end_header(text);
    if (!flush_text(arrays, text)) fail_with("can't write %s\n", arrays_name, &arrays, nullptr);
    if (layout == embed_layout::single_header) {
        if (!commit_output(arrays)) fail("can't write %s\n", header_name);
        return 0;
    }

    output_file header = open_output(header_name);
    if (!output_ok(header)) fail_with("can't open %s\n", header_name, &arrays, nullptr);
    begin_header(text, header_name, prefix, sounds, layout, rate);
    end_header(text);
    if (!flush_text(header, text)) fail_with("can't write %s\n", header_name, &arrays, &header);
    // The source first: a header never names arrays that are not there.
    if (!commit_output(arrays)) fail_with("can't write %s\n", source_name, &header, nullptr);
    if (!commit_output(header)) fail("can't write %s\n", header_name);
    return 0;
}

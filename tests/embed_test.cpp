// SPDX-License-Identifier: MIT
// adpcm8-embed: the naming rule, the clash check, and the real program, whose
// output is compiled as C (and as C++) with the device decoder and must decode
// to adpcm8-decode's samples.
#include "embed.h"
#include "preview.h"
#include "signals.h"
#include "support.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// The path as run_program starts it. The usage cases below also expect it, followed by a colon, at
// the start of the program's output.
const std::string program = ADPCM8_EMBED_PROGRAM;
// The exit status that the refusals and failures below expect. It is what a parent process sees on
// POSIX of an exit with -1, since the low eight bits are kept.
constexpr int failed = 255;

TEST(sound_name, follows_the_naming_rule)
{
    // The folder and the last extension go, capitals become small letters, and a byte that is
    // neither a letter nor a digit becomes an underscore. The rule works on bytes, not characters:
    // the é of the sixth case is two bytes in UTF-8 and so gives two underscores. A name may begin
    // with a digit, as 2nd_take_b does, since a prefix and an underscore come before it in a
    // symbol.
    const std::pair<const char*, const char*> cases[] = {
        {"2nd Take-B.wav", "2nd_take_b"}, {"dir/Beep.WAV", "beep"},  {"a.b.wav", "a_b"},
        {"no_extension", "no_extension"}, {"../up/x y.wav", "x_y"},  {"caf\xc3\xa9.wav", "caf__"},
        {"dots.in/dir", "dir"},           {".wav", ""},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(sound_name(path), name) << path;
}

TEST(prefix, must_be_a_c_identifier)
{
    // Unlike a sound's name, the prefix begins the symbol, so a leading digit is refused here.
    // Letters outside ASCII are refused too, rather than turned into underscores.
    for (const char* good : {"sound", "_x", "Voice2", "a_b_c"}) EXPECT_TRUE(is_c_identifier(good)) << good;
    for (const char* bad : {"", "2nd", "a-b", "a b", "a.b", "\xc3\xa9"}) EXPECT_FALSE(is_c_identifier(bad)) << bad;
}

// Sounds for the clash check alone. The paths needn't exist: the name comes from the text of the
// path, and no file is opened.
std::vector<embedded_sound> sounds_of(const std::vector<std::string>& paths)
{
    std::vector<embedded_sound> sounds;
    for (const std::string& path : paths) sounds.push_back({path, sound_name(path), 0});
    return sounds;
}

struct clash_case {
    const char* name;
    std::vector<std::string> paths;
    // Indices into paths, of the earlier and the later owner of the symbol. When the table itself
    // owns it, first is table_owner instead of an index.
    std::size_t first, second;
    std::string symbol; // empty when there is no clash
};

// Shown by name in the test's output, not as a dump of its bytes.
void PrintTo(const clash_case& c, std::ostream* os) { *os << c.name; }

class name_clashes : public testing::TestWithParam<clash_case> {};

TEST_P(name_clashes, are_found_before_anything_is_written)
{
    const clash_case& c = GetParam();
    const name_clash clash = find_name_clash("sound", sounds_of(c.paths));
    EXPECT_EQ(clash.found, !c.symbol.empty());
    // Without a clash the other members are not compared, so the zeros in the case called distinct
    // stand for nothing.
    if (!clash.found) return;
    EXPECT_EQ(clash.first, c.first);
    EXPECT_EQ(clash.second, c.second);
    EXPECT_EQ(clash.symbol, c.symbol);
}

// A sound takes two symbols, its array's and its size's: beep.wav takes sound_beep and
// sound_beep_size, and the second is also the array of beep_size.wav. The table's own symbols
// count as taken before the first sound, so count.wav clashes even when it is alone.
INSTANTIATE_TEST_SUITE_P(
    cases, name_clashes,
    testing::Values(clash_case{"distinct", {"a.wav", "b.wav", "a_b.wav"}, 0, 0, ""},
                    clash_case{"same_stem", {"a.wav", "x/A.WAV"}, 0, 1, "sound_a"},
                    clash_case{"punctuation", {"x-1.wav", "x 1.wav"}, 0, 1, "sound_x_1"},
                    clash_case{"size_symbol", {"beep.wav", "beep_size.wav"}, 0, 1, "sound_beep_size"},
                    clash_case{"table", {"a.wav", "table.wav"}, table_owner, 1, "sound_table"},
                    clash_case{"count", {"count.wav"}, table_owner, 0, "sound_count"},
                    clash_case{"accessor", {"a.wav", "Name.wav"}, table_owner, 1, "sound_name"}),
    [](const auto& info) { return std::string(info.param.name); });

// Names that the device header and C's headers declare, under other prefixes.
struct reserved_case {
    const char* name;
    const char* prefix;
    const char* path;
    const char* symbol;
};

void PrintTo(const reserved_case& c, std::ostream* os) { *os << c.name; }

class reserved_names : public testing::TestWithParam<reserved_case> {};

TEST_P(reserved_names, are_refused)
{
    const reserved_case& c = GetParam();
    // a.wav goes first and clashes with nothing, so the check must report index 1. Reporting the
    // first sound whatever the clash would fail.
    const name_clash clash = find_name_clash(c.prefix, sounds_of({"a.wav", c.path}));
    EXPECT_TRUE(clash.found);
    // A separate owner from table_owner, because the message differs: one says that the table
    // gives the name too, the other that adpcm8_device.h or the C headers declare it.
    EXPECT_EQ(clash.first, reserved_owner);
    EXPECT_EQ(clash.second, 1u);
    EXPECT_EQ(clash.symbol, c.symbol);
}

// The symbol is the prefix, an underscore and the sound's name, so the right prefix reaches names
// that have nothing to do with sounds: uint_fast8 and t.wav make uint_fast8_t. Capitals and spaces
// don't hide a clash, since the name is made first: "Decoder Init.wav" gives decoder_init.
INSTANTIATE_TEST_SUITE_P(
    cases, reserved_names,
    testing::Values(reserved_case{"decoder_function", "adpcm8", "decode.wav", "adpcm8_decode"},
                    reserved_case{"decoder_init", "adpcm8", "Decoder Init.wav", "adpcm8_decoder_init"},
                    reserved_case{"sound_struct", "adpcm8", "sound.wav", "adpcm8_sound"},
                    reserved_case{"sound_reader", "adpcm8_sound", "Byte.wav", "adpcm8_sound_byte"},
                    reserved_case{"stdint_type", "uint8", "t.wav", "uint8_t"},
                    reserved_case{"stddef_type", "size", "t.wav", "size_t"},
                    reserved_case{"fast_type", "uint_fast8", "t.wav", "uint_fast8_t"}),
    [](const auto& info) { return std::string(info.param.name); });

// A canonical 8-bit mono WAVE file of the samples.
bytes wave(const bytes& samples)
{
    bytes file(header_size + samples.size());
    // With one byte a sample, the size of the data in bytes is also the number of samples.
    wave_header(file.data(), 8000, static_cast<std::uint32_t>(samples.size()));
    std::copy(samples.begin(), samples.end(), file.begin() + header_size);
    return file;
}

// The fixture of the tests that run the real program. SetUp fills a folder with sources, embed_run
// runs the program there, build_and_run compiles and runs embed_check.c on what it wrote, which
// leaves a .raw file for each sound, and expect_previews_match compares those files with what
// adpcm8 and adpcm8-decode make of the same sources. That order matters, as each step reads the
// files of the one before.
class embed : public testing::Test {
protected:
    scratch_dir dir;

    void SetUp() override
    {
        // An odd number of samples, and a file name with a space and capitals, which must become
        // sweep_one in the symbols.
        write_file(dir / "Sweep One.wav", wave(tone(20'001, 23.0, 110.0)));
        write_file(dir / "speech.wav", wave(speech_like(6'000)));
        // Round brackets matter here: 101 samples of the value 200. Braces would make a sound of
        // two bytes, 101 and 200.
        write_file(dir / "odd.wav", wave(bytes(101, 200)));
        // No bytes at all, not even a header: a source that is no WAVE file and an array with
        // nothing to hold.
        write_file(dir / "empty.wav", {});
    }

    // Runs in dir, so the names in args, and those in the messages the tests compare, are relative
    // to it.
    run_result embed_run(const std::vector<std::string>& args) { return run_program(program, args, dir.path()); }

    // Compiles embed_check.c against the generated files and the device
    // decoder, warnings as errors, and runs it in dir. The generated sources
    // and the decoder are always C; embed_check.c, which includes the header,
    // is built as C99 or as C++ (as an Arduino sketch is).
    void build_and_run(const std::vector<std::string>& c_sources, bool as_cxx)
    {
        // The first folder holds the generated header. The second holds the device decoder's,
        // which embed_check.c doesn't include itself: it has to come through the generated header.
        const std::vector<std::string> flags = {"-Wall", "-Wextra", "-pedantic", "-Werror", "-I" + dir.path().string(),
                                                "-I" ADPCM8_DEVICE_DIR};
        std::vector<std::string> objects;
        for (const std::string& source : c_sources) {
            // The object takes the source's file name without its folder, so it lands in dir even
            // when the source is the device decoder from elsewhere. Two sources of one file name
            // would overwrite each other's object.
            objects.push_back(fs::path(source).filename().replace_extension(".o").string());
            std::vector<std::string> args = flags;
            args.insert(args.end(), {"-std=c99", "-c", source, "-o", objects.back()});
            const run_result compiled = run_program(C_COMPILER, args, dir.path(), {.host_program = true});
            // An ASSERT leaves only this function, not the test that called it. After a failed
            // compile the caller goes on to compare .raw files that were not written, and reports
            // those as well.
            ASSERT_EQ(compiled.status, 0) << source << "\n" << compiled.err;
        }
        std::vector<std::string> args = flags;
        // The escaped quotes are part of the macro's value, because embed_check.c puts
        // SOUNDS_HEADER straight after #include. FIRST_SOUND must be the array of the first sound
        // given to the program, since the check compares it with entry 0 of the table.
        args.insert(args.end(), {as_cxx ? "-std=c++17" : "-std=c99", "-DSOUNDS_HEADER=\"sounds.h\"",
                                 "-DFIRST_SOUND=sound_sweep_one", "-o", "check"});
        // -x c++ holds for all the files after it on the command line. The -x none below ends it,
        // so that the objects are linked by their extension and not read as C++ source.
        if (as_cxx) args.insert(args.end(), {"-x", "c++"});
        args.push_back(ADPCM8_CHECK_SOURCE);
        if (as_cxx) args.insert(args.end(), {"-x", "none"});
        args.insert(args.end(), objects.begin(), objects.end());
        const run_result compiled = run_program(as_cxx ? CXX_COMPILER : C_COMPILER, args, dir.path(), {.host_program = true});
        ASSERT_EQ(compiled.status, 0) << compiled.err;
        // Status 2 means that the accessors, the sizes or the table disagree with the first
        // sound's symbols, and 1 that a .raw file couldn't be opened, written or closed.
        ASSERT_EQ(run_program((dir / "check").string(), {}, dir.path()).status, 0);
    }

    // What adpcm8-decode makes of adpcm8's own output for the sound.
    bytes preview_samples(const std::string& sound)
    {
        // EXPECT rather than ASSERT, which can't be used in a function that returns a value. Each
        // call overwrites the reference files of the one before, so the samples are read into
        // memory before returning.
        EXPECT_EQ(run_program(ADPCM8_PROGRAM, {sound, "reference"}, dir.path()).status, 0);
        EXPECT_EQ(run_program(ADPCM8_DECODE_PROGRAM, {"reference.dat", "reference.wav"}, dir.path()).status, 0);
        const bytes preview = read_file(dir / "reference.wav").value_or(bytes{});
        // The first 44 bytes are the WAVE header, which the device decoder's .raw files don't
        // have. A shorter or missing file gives no samples, rather than an iterator past its end.
        return preview.size() < 44 ? bytes{} : bytes(preview.begin() + 44, preview.end());
    }

    void expect_previews_match()
    {
        const std::pair<const char*, const char*> sounds[] = {
            {"Sweep One.wav", "sweep_one"}, {"speech.wav", "speech"}, {"odd.wav", "odd"}, {"empty.wav", "empty"}};
        // read_file gives an empty optional for a file that isn't there, which equals no bytes
        // value, not even an empty one. So empty.raw must exist, although it has nothing in it.
        // Comparing inside EXPECT_TRUE keeps a failure to the sound's name instead of thousands of
        // bytes.
        for (const auto& [sound, name] : sounds)
            EXPECT_TRUE(read_file(dir / (std::string(name) + ".raw")) == preview_samples(sound)) << sound;
    }

    // The order is the table's order. Sweep One.wav has to stay first, because build_and_run names
    // its array as FIRST_SOUND.
    const std::vector<std::string> all_sounds = {"Sweep One.wav", "speech.wav", "odd.wav", "empty.wav"};
};

struct build_case {
    const char* name;
    // True passes "-" in place of the source file, which puts the arrays into the header.
    bool single_header;
    bool as_cxx;
};

void PrintTo(const build_case& c, std::ostream* os) { *os << c.name; }

// embed is already a testing::Test, so the parameter comes from WithParamInterface. TestWithParam
// would bring in a second testing::Test base.
class embedded_sounds : public embed, public testing::WithParamInterface<build_case> {};

TEST_P(embedded_sounds, compile_and_decode_to_the_preview_samples)
{
    const build_case& c = GetParam();
    std::vector<std::string> args = {"sounds.h", c.single_header ? "-" : "sounds.c"};
    args.insert(args.end(), all_sounds.begin(), all_sounds.end());
    const run_result result = embed_run(args);
    ASSERT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.out, "");
    // adpcm8's one warning, for the source that is no WAVE file, and no other.
    const std::string warning = "adpcm8: warning: empty.wav ";
    // The sounds are coded as adpcm8 codes them, so the warning bears its name and not
    // adpcm8-embed's. It goes to stderr, while a refusal's message goes to stdout, which must be
    // empty here.
    EXPECT_EQ(result.err.substr(0, warning.size()), warning);
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    // With "-" no source file may appear, not even an empty one.
    EXPECT_EQ(fs::exists(dir / "sounds.c"), !c.single_header);
    std::vector<std::string> c_sources = {ADPCM8_DEVICE_DIR "/adpcm8_device.c"};
    if (!c.single_header) c_sources.push_back("sounds.c");
#ifdef _WIN32
    // Skipped only at this point, so that the program's status, its output and its files are still
    // checked on Windows.
    GTEST_SKIP() << "the C compilers are the build machine's and cannot read the Windows paths";
#endif
    // In the single-header layouts embed_check.c is the one file that includes the header and so
    // holds the arrays. In the others they come from the object of sounds.c.
    build_and_run(c_sources, c.as_cxx);
    expect_previews_match();
}

INSTANTIATE_TEST_SUITE_P(layouts, embedded_sounds,
                         testing::Values(build_case{"single_header_c", true, false},
                                         build_case{"single_header_cxx", true, true},
                                         build_case{"header_and_source_c", false, false},
                                         build_case{"header_and_source_cxx", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(embed, prefix_names_every_symbol)
{
    const run_result result = embed_run({"--prefix", "voice", "v.h", "v.c", "odd.wav"});
    ASSERT_EQ(result.status, 0);
    // odd.wav has a proper header, so the warning that empty.wav causes in the tests above must
    // not appear.
    EXPECT_EQ(result.err, "") << "a canonical source gives no warning";
    const bytes header = *read_file(dir / "v.h");
    const std::string text(header.begin(), header.end());
    // The size of 72 agrees with a file of 44 + 101 = 145 bytes at two samples a byte, rounded
    // down. The line breaks after the two macros pin the end of the line, so that a count of 1
    // can't be matched by the start of 10.
    for (const char* declaration :
         {"extern const uint8_t voice_odd[];", "#define voice_odd_size ((adpcm8_length)72)\n",
          "extern const struct adpcm8_sound voice_table[];", "#define voice_count ((size_t)1)\n",
          "static inline adpcm8_length voice_size(size_t i)"})
        EXPECT_NE(text.find(declaration), std::string::npos) << declaration;
    const bytes source = *read_file(dir / "v.c");
    // The line breaks on both sides make this a whole line of its own, not a mention within a
    // comment.
    EXPECT_NE(std::string(source.begin(), source.end()).find("\n#include \"v.h\"\n"), std::string::npos);
}

// Two parts of a firmware, each with its own prefix, whose headers have one
// file name: a file that includes both must see both tables.
struct pair_case {
    const char* name;
    bool single_header;
};

void PrintTo(const pair_case& c, std::ostream* os) { *os << c.name; }

class headers_of_one_name : public embed, public testing::WithParamInterface<pair_case> {};

TEST_P(headers_of_one_name, from_two_prefixes_are_included_together)
{
    // An include guard made from the file name alone would be the same in both headers. The second
    // would then be dropped without a word, and both.c would not compile for want of the sfx
    // names.
    const bool single = GetParam().single_header;
    fs::create_directory(dir / "va");
    fs::create_directory(dir / "sb");
    ASSERT_EQ(embed_run({"--prefix", "voice", "va/sounds.h", single ? "-" : "va/sounds.c", "speech.wav"}).status, 0);
    ASSERT_EQ(embed_run({"--prefix", "sfx", "sb/sounds.h", single ? "-" : "sb/sounds.c", "odd.wav", "Sweep One.wav"})
                  .status,
              0);
#ifdef _WIN32
    GTEST_SKIP() << "the C compilers are the build machine's and cannot read the Windows paths";
#endif
    // Needs both tables at once. Sweep One.wav is the second sound given for sfx, so its size must
    // be entry 1 of that table. The program exits with 0 only if all four comparisons hold.
    const std::string both = "#include \"va/sounds.h\"\n#include \"sb/sounds.h\"\n"
                             "int main(void)\n{\n"
                             "    return voice_count == 1 && sfx_count == 2 && voice_codes(0) == voice_speech &&\n"
                             "           sfx_size(1) == sfx_sweep_one_size ? 0 : 1;\n}\n";
    write_file(dir / "both.c", bytes(both.begin(), both.end()));
    // Dir itself is not among the include folders. A quoted #include is looked up beside the file
    // that holds it, so both.c finds va/sounds.h, and each generated source must name its header
    // without the folder. The device decoder is linked once for both parts.
    std::vector<std::string> args = {"-Wall", "-Wextra", "-pedantic", "-Werror", "-std=c99", "-I" ADPCM8_DEVICE_DIR,
                                     "-o", "both", "both.c", ADPCM8_DEVICE_DIR "/adpcm8_device.c"};
    if (!single) args.insert(args.end(), {"va/sounds.c", "sb/sounds.c"});
    const run_result compiled = run_program(C_COMPILER, args, dir.path(), {.host_program = true});
    ASSERT_EQ(compiled.status, 0) << compiled.err;
    EXPECT_EQ(run_program((dir / "both").string(), {}, dir.path()).status, 0);
}

INSTANTIATE_TEST_SUITE_P(layouts, headers_of_one_name,
                         testing::Values(pair_case{"single_headers", true}, pair_case{"headers_and_sources", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct refusal_case {
    const char* name;
    std::vector<std::string> args;
    // Otherwise the whole of stdout, with its final line break, so a second line would fail the
    // test.
    std::string message; // empty for the usage text
};

void PrintTo(const refusal_case& c, std::ostream* os) { *os << c.name; }

// The line for a board that is not one: every board with a player.
const std::string boards_taken = "adpcm8-embed: --board takes one of arduino:avr:uno arduino:avr:nano:cpu=atmega328 "
                                 "arduino:avr:pro:cpu=16MHzatmega328 arduino:avr:diecimila:cpu=atmega168 "
                                 "arduino:avr:mega:cpu=atmega2560 arduino:avr:mega:cpu=atmega1280 "
                                 "arduino:avr:leonardo arduino:avr:gemma";

class embed_refuses : public embed, public testing::WithParamInterface<refusal_case> {};

TEST_P(embed_refuses, with_one_line_leaving_every_file_as_it_was)
{
    // One byte each, which no generated file could be mistaken for. Cases that name old.h and
    // old.c show that existing files survive; those that name new.h and new.c show that none are
    // created.
    write_file(dir / "old.h", {'h'});
    write_file(dir / "old.c", {'c'});
    // Two dangling links to one file that does not exist yet, where the
    // system lets a test make links (Windows may not).
    std::error_code no_links;
    // The targets are spelled differently, target.h and ./target.h, so comparing the text of the
    // links is not enough to see that they are one file. Both are relative to the folder of the
    // links.
    fs::create_symlink("target.h", dir / "link.h", no_links);
    if (!no_links) fs::create_symlink("./target.h", dir / "link.c", no_links);
    // Only the one case that uses the links is skipped; the others run without them.
    if (no_links && std::string(GetParam().name) == "links_to_one_file_not_made_yet")
        GTEST_SKIP() << "no symbolic links can be made here: " << no_links.message();
    const run_result result = embed_run(GetParam().args);
    EXPECT_EQ(result.status, failed);
    EXPECT_EQ(result.err, "");
    if (GetParam().message.empty())
        EXPECT_EQ(result.out.substr(0, program.size() + 1), program + ":") << result.out;
    else
        EXPECT_EQ(result.out, GetParam().message);
    EXPECT_EQ(read_file(dir / "old.h"), bytes{'h'});
    EXPECT_EQ(read_file(dir / "old.c"), bytes{'c'});
    // Two cases name odd.wav as an output as well as a sound, and writing the output would destroy
    // the source.
    EXPECT_EQ(read_file(dir / "odd.wav"), wave(bytes(101, 200)));
    // Checked after late refusals too: when the source can't be opened, the header named before it
    // must not be left behind.
    EXPECT_FALSE(fs::exists(dir / "new.h"));
    EXPECT_FALSE(fs::exists(dir / "new.c"));
    // Writing through link.h would have created this file, with the link itself unchanged.
    EXPECT_FALSE(fs::exists(dir / "target.h"));
}

// Some cases also fix the order of the checks. sub/ODD.wav, Table.wav, decode.wav and t.wav don't
// exist, yet the message is about the name and not about a file that can't be opened, so names are
// checked before the sounds are read. A clash names the later sound first.
INSTANTIATE_TEST_SUITE_P(
    bad_input, embed_refuses,
    testing::Values(
        refusal_case{"no_arguments", {}, ""}, refusal_case{"no_sound", {"new.h", "new.c"}, ""},
        // An option that is not one, or without the value it takes: one
        // line naming it.
        refusal_case{"prefix_without_value", {"--prefix"}, "adpcm8-embed: --prefix takes a C identifier\n"},
        refusal_case{"unknown_option", {"--verbose", "new.h", "new.c", "odd.wav"},
                     "adpcm8-embed: --verbose is not an option\n"},
        refusal_case{"array_limit_zero", {"--array-limit", "0", "new.h", "new.c", "odd.wav"},
                     "adpcm8-embed: --array-limit takes a whole number of bytes above 0, not 0\n"},
        refusal_case{"array_limit_in_kib", {"--array-limit", "32k", "new.h", "new.c", "odd.wav"},
                     "adpcm8-embed: --array-limit takes a whole number of bytes above 0, not 32k\n"},
        refusal_case{"rate_too_low", {"--rate", "500", "new.h", "new.c", "odd.wav"},
                     "adpcm8-embed: --rate takes a rate from 1000 to 192000 Hz, not 500\n"},
        // Each option once, as adpcm8 takes --best.
        refusal_case{"best_twice", {"--best", "--best", "new.h", "new.c", "odd.wav"},
                     "adpcm8-embed: --best goes first, and once\n"},
        refusal_case{"prefix_twice", {"--prefix", "a", "--prefix", "b", "new.h", "new.c", "odd.wav"},
                     "adpcm8-embed: --prefix is given twice\n"},
        refusal_case{"unknown_board", {"--board", "due", "new.h", "new.c", "odd.wav"}, boards_taken + ", not due\n"},
        refusal_case{"board_without_value", {"--board"}, boards_taken + "\n"},
        refusal_case{"board_and_flash", {"--board", "uno", "--flash", "9000", "new.h", "new.c", "odd.wav"},
                     "adpcm8-embed: --board and --flash can't both be given\n"},
        refusal_case{"board_twice", {"--board", "uno", "--board", "uno", "new.h", "new.c", "odd.wav"},
                     "adpcm8-embed: --board is given twice\n"},
        refusal_case{"flash_of_nothing", {"--flash", "0", "new.h", "new.c", "odd.wav"},
                     "adpcm8-embed: --flash takes a whole number of bytes above 0, not 0\n"},
        refusal_case{"flash_not_a_number", {"--flash", "32k", "new.h", "new.c", "odd.wav"},
                     "adpcm8-embed: --flash takes a whole number of bytes above 0, not 32k\n"},
        refusal_case{"bad_prefix", {"--prefix", "2x", "new.h", "new.c", "odd.wav"},
                     "prefix must be a C identifier: 2x\n"},
        refusal_case{"empty_prefix", {"--prefix", "", "new.h", "new.c", "odd.wav"}, "prefix must be a C identifier: \n"},
        refusal_case{"clash", {"new.h", "new.c", "odd.wav", "sub/ODD.wav"},
                     "sub/ODD.wav and odd.wav both give the name sound_odd\n"},
        refusal_case{"clash_with_table", {"new.h", "new.c", "Table.wav"},
                     "Table.wav and the table both give the name sound_table\n"},
        refusal_case{"missing_sound", {"old.h", "old.c", "odd.wav", "missing.wav"}, "can't open missing.wav\n"},
        refusal_case{"folder_as_sound", {"old.h", "old.c", "odd.wav", "."}, "can't open .\n"},
        refusal_case{"unopenable_header", {"nowhere/new.h", "new.c", "odd.wav"}, "can't open nowhere/new.h\n"},
        refusal_case{"unopenable_source", {"new.h", "nowhere/new.c", "odd.wav"}, "can't open nowhere/new.c\n"},
        refusal_case{"header_is_a_sound", {"./odd.wav", "new.c", "odd.wav"}, "./odd.wav is one of the sounds\n"},
        refusal_case{"source_is_a_sound", {"new.h", "odd.wav", "odd.wav"}, "odd.wav is one of the sounds\n"},
        refusal_case{"source_is_the_header", {"old.h", "./old.h", "odd.wav"}, "./old.h is the header file\n"},
        refusal_case{"source_is_the_header_not_made_yet", {"new.h", "./new.h", "odd.wav"},
                     "./new.h is the header file\n"},
        refusal_case{"links_to_one_file_not_made_yet", {"link.h", "link.c", "odd.wav"}, "link.c is the header file\n"},
        refusal_case{"name_of_the_device_decoder", {"--prefix", "adpcm8", "new.h", "new.c", "odd.wav", "decode.wav"},
                     "decode.wav gives the name adpcm8_decode, which adpcm8_device.h or the C headers declare\n"},
        refusal_case{"name_of_a_c_type", {"--prefix", "uint8", "new.h", "new.c", "t.wav"},
                     "t.wav gives the name uint8_t, which adpcm8_device.h or the C headers declare\n"},
        refusal_case{"quote_in_the_header_name", {"new\".h", "new.c", "odd.wav"},
                     "new\".h can't be named in an #include\n"},
        refusal_case{"line_break_in_the_header_name", {"new\n.h", "new.c", "odd.wav"},
                     "new\n.h can't be named in an #include\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// --flash and --board: sounds that take more than the flash (or than the
// board holds beside its player) are refused with the figures and leave
// the old files; those that fit, to the byte, are written. What they take
// is their codes (as adpcm8 writes them to a .dat; an empty sound's array
// still has a byte), the name, and the page's figures for a table entry
// (28 bytes) and for each piece past the first (14).
struct limit_case {
    const char* name;
    // Each is the length of a tone in samples. Two samples make a byte of codes, so 6,000 take
    // about 3,000 bytes.
    std::vector<std::size_t> samples; // of sounds s0.wav, s1.wav, ...
    std::vector<std::string> board; // {"--board", name}, or empty for --flash
    // The limit is set to the bytes taken less this: 0 makes the sounds fit exactly, and 1 leaves
    // them one byte short.
    long over; // with --flash: bytes the sounds take past it; > 0 refused
    // Starts with the board's figure, as the message does after "more than the". Empty means that
    // the board must accept the sounds.
    std::string holds; // with --board, when refused: the end of the message
};

void PrintTo(const limit_case& c, std::ostream* os) { *os << c.name; }

class embed_near_the_limit : public embed, public testing::WithParamInterface<limit_case> {};

TEST_P(embed_near_the_limit, refuses_past_it_and_writes_up_to_it)
{
    const limit_case& c = GetParam();
    std::vector<std::string> args = c.board;
    std::size_t taken = 0;
    std::vector<std::string> sounds;
    for (std::size_t i = 0; i < c.samples.size(); ++i) {
        const std::string name = "s" + std::to_string(i);
        write_file(dir / (name + ".wav"), wave(tone(c.samples[i])));
        // Codes the sound separately with adpcm8, so that the expected figure rests on the real
        // size of its .dat and not on what adpcm8-embed reports.
        ASSERT_EQ(run_program(ADPCM8_PROGRAM, {name + ".wav", name}, dir.path()).status, 0);
        // At least 1, for the byte that an empty sound's array still has. It also keeps codes - 1
        // below from wrapping round to a huge unsigned number.
        const std::size_t codes = std::max<std::size_t>(fs::file_size(dir / (name + ".dat")), 1);
        // Dividing codes - 1 counts the pieces past the first: 16,384 codes are still one piece
        // and add nothing, while 16,385 are two and add 14. The 40,000 samples of the two-piece
        // cases make some 20,000 codes, so they add 14 once. The name s0 takes 3 bytes with its
        // terminating zero.
        taken += codes + 28 + (codes - 1) / 16384 * 14 + name.size() + 1;
        sounds.push_back(name + ".wav");
    }
    const std::size_t flash = taken - c.over;
    // Without a board args is empty up to here, and the limit follows from the sum above. With a
    // board the program's own figure applies and flash is not used.
    if (c.board.empty()) args = {"--flash", std::to_string(flash)};
    write_file(dir / "old.h", {'h'});
    write_file(dir / "old.c", {'c'});
    args.insert(args.end(), {"old.h", "old.c"});
    args.insert(args.end(), sounds.begin(), sounds.end());
    const run_result result = embed_run(args);
    EXPECT_EQ(result.err, "");
    const bool refused = c.board.empty() ? c.over > 0 : !c.holds.empty();
    if (!refused) {
        EXPECT_EQ(result.status, 0) << result.out;
        EXPECT_EQ(result.out, "");
        // A run that succeeds must also have replaced the old header, not just returned 0.
        EXPECT_NE(read_file(dir / "old.h"), bytes{'h'});
        return;
    }
    // Writes a number as the messages do, with a comma before each group of three digits counted
    // from the right. For 29280 the comma comes at i = 2, where 5 - 2 = 3 digits are left, giving
    // 29,280. The test of i keeps a comma from the front of numbers with three or six digits.
    const auto grouped = [](std::size_t n) {
        const std::string digits = std::to_string(n);
        std::string text;
        for (std::size_t i = 0; i < digits.size(); ++i)
            text += ((digits.size() - i) % 3 == 0 && i ? "," : "") + digits.substr(i, 1);
        return text;
    };
    EXPECT_EQ(result.status, failed);
    EXPECT_EQ(result.out, "adpcm8-embed: the sounds take " + grouped(taken) + " bytes, more than the " +
                              (c.board.empty() ? "board's " + grouped(flash) + " bytes of flash" : c.holds) + "\n");
    EXPECT_EQ(read_file(dir / "old.h"), bytes{'h'});
    EXPECT_EQ(read_file(dir / "old.c"), bytes{'c'});
}

// The lengths are chosen to fall between the boards' figures. 60,000 samples make about 30,000
// bytes, more than a Nano's 29,280 but less than an Uno's 30,816. 260,000 make about 130,000, past
// the Mega 1280's 125,270 and well within the 2560's 252,244. On the Gemma, 7,000 samples stay
// below 3,966 bytes and 9,000 don't.
INSTANTIATE_TEST_SUITE_P(
    flash, embed_near_the_limit,
    testing::Values(limit_case{"fits_to_the_byte", {6'000}, {}, 0, ""},
                    limit_case{"one_byte_over", {6'000}, {}, 1, ""},
                    limit_case{"two_sounds_to_the_byte", {6'000, 2'000}, {}, 0, ""},
                    limit_case{"two_sounds_one_byte_over", {6'000, 2'000}, {}, 1, ""},
                    limit_case{"two_pieces_to_the_byte", {40'000}, {}, 0, ""},
                    limit_case{"two_pieces_one_byte_over", {40'000}, {}, 1, ""},
                    limit_case{"empty_sound_to_the_byte", {0}, {}, 0, ""},
                    limit_case{"empty_sound_one_byte_over", {0}, {}, 1, ""},
                    // 3,966 bytes on a Gemma, 30,816 on an Uno, 29,280 on a
                    // Nano or a Pro Mini, 125,270 on a Mega 1280 and 252,244
                    // on a Mega 2560.
                    limit_case{"gemma_holds_a_short_sound", {7'000}, {"--board", "gemma"}, 0, ""},
                    limit_case{"gemma_by_its_fqbn", {9'000}, {"--board", "arduino:avr:gemma"}, 0,
                               "3,966 an Adafruit Gemma (ATtiny85) holds beside its player"},
                    limit_case{"uno_holds_more", {9'000}, {"--board", "uno"}, 0, ""},
                    limit_case{"uno_holds_what_a_nano_does_not", {60'000}, {"--board", "uno"}, 0, ""},
                    limit_case{"nano_holds_less_than_an_uno", {60'000}, {"--board", "nano"}, 0,
                               "29,280 an Arduino Nano (ATmega328P) holds beside its player"},
                    limit_case{"pro_mini_by_its_fqbn", {60'000}, {"--board", "arduino:avr:pro:cpu=16MHzatmega328"}, 0,
                               "29,280 an Arduino Pro Mini (ATmega328P) holds beside its player"},
                    limit_case{"mega_1280", {260'000}, {"--board", "mega:cpu=atmega1280"}, 0,
                               "125,270 an Arduino Mega (ATmega1280) holds beside its player"},
                    limit_case{"mega_is_the_2560", {260'000}, {"--board", "mega"}, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Sound paths that would end the comment naming them early, or open one
// within it (a warning), or join it to the next line.
// The longest sound one AVR array holds (--array-limit 32767, as
// adpcm8_add_sounds passes there): 65,491 samples, as docs/firmware.md says;
// one more codes to 32,768 bytes.
TEST_F(embed, longest_sound_of_one_avr_array)
{
    // The figures agree with 44 bytes of header and the samples at two a byte, rounded down:
    // 65,491 + 44 = 65,535 gives 32,767, and one sample more gives 65,536 and so 32,768.
    write_file(dir / "fits.wav", wave(bytes(65'491, 128)));
    write_file(dir / "over.wav", wave(bytes(65'492, 128)));
    EXPECT_EQ(embed_run({"--array-limit", "32767", "f.h", "-", "fits.wav"}).status, 0);
    const run_result over = embed_run({"--array-limit", "32767", "o.h", "-", "over.wav"});
    EXPECT_EQ(over.status, failed);
    EXPECT_EQ(over.out, "over.wav codes to 32768 bytes, more than the 32767 of one array on this target\n");
}

TEST_F(embed, odd_sound_paths_still_compile)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows names can't hold '*', '?' or a line break";
#endif
    fs::create_directory(dir / "x");
    fs::create_directory(dir / "close*");
    fs::create_directory(dir / "tri??");
    // In turn these hold the start of a comment, the end of one, a backslash before a line break,
    // and the trigraph for a backslash before a line break. The ?\? is the same as two question
    // marks, written so that this file's own literal can't hold a trigraph. The four names differ,
    // so there is no clash.
    const std::vector<std::string> paths = {"x/*open.wav", "close*/z.wav", "joined*\\\nnext.wav", "tri?\?/\ny.wav"};
    for (const std::string& path : paths) write_file(dir / path, wave(bytes(11, 100)));
    std::vector<std::string> args = {"odd.h", "odd.c"};
    args.insert(args.end(), paths.begin(), paths.end());
    const run_result result = embed_run(args);
    ASSERT_EQ(result.status, 0) << result.out;
    // The two standards read the last path differently: GCC replaces trigraphs under -std=c99 but
    // not under gnu99, where -Wall warns of them. With -Werror, a warning about a comment fails
    // the test just as an error does.
    for (const char* standard : {"-std=c99", "-std=gnu99"}) {
        const run_result compiled = run_program(C_COMPILER,
                                                {"-Wall", "-Wextra", "-pedantic", "-Werror", standard,
                                                 "-I" ADPCM8_DEVICE_DIR, "-c", "odd.c", "-o", "odd.o"},
                                                dir.path(), {.host_program = true});
        EXPECT_EQ(compiled.status, 0) << standard << "\n" << compiled.err;
    }
}

// No inode free for the new files, and too little room for the arrays: the
// old files stay, rather than be written in place and lost when that fails.
TEST_F(embed, no_free_inode_keeps_the_old_files)
{
#ifdef _WIN32
    GTEST_SKIP() << "mounts a small file system (Linux)";
#else
    const fs::path small = dir / "small";
    fs::create_directory(small);
    // The three inodes are used up by the root folder of the file system and the two old files, so
    // a new file can't be created beside them. The check for root comes first, so mount isn't
    // tried without it.
    if (geteuid() != 0 || mount("adpcm8-test", small.c_str(), "tmpfs", 0, "size=32k,nr_inodes=3") != 0)
        GTEST_SKIP() << "needs root to mount a small file system";
    write_file(small / "old.h", {'h'});
    write_file(small / "old.c", {'c'});
    const run_result result = embed_run({"small/old.h", "small/old.c", "Sweep One.wav"});
    // Read before the unmount, since a tmpfs loses its files with it. The checks come after it, so
    // that a failed one can't leave the file system mounted.
    const auto header = read_file(small / "old.h"), source = read_file(small / "old.c");
    umount2(small.c_str(), MNT_DETACH);
    EXPECT_EQ(result.status, failed);
    EXPECT_EQ(result.out, "can't open small/old.c\n");
    EXPECT_EQ(header, bytes{'h'});
    EXPECT_EQ(source, bytes{'c'});
#endif
}

TEST_F(embed, failed_write_leaves_the_old_files)
{
#ifdef _WIN32
    GTEST_SKIP() << "needs /dev/full (POSIX); windows_test covers failed writes";
#endif
    write_file(dir / "old.h", {'h'});
    // /dev/full can be opened, but each write to it fails as on a full disk. The failure therefore
    // comes after both outputs have been accepted, and the header, which could have been written,
    // must still not replace old.h.
    fs::create_symlink("/dev/full", dir / "full.c");
    const run_result result = embed_run({"old.h", "full.c", "odd.wav"});
    EXPECT_EQ(result.status, failed);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "can't write full.c\n");
    EXPECT_EQ(read_file(dir / "old.h"), bytes{'h'});
}

TEST_F(embed, interrupted_run_leaves_old_or_complete_files)
{
#ifdef _WIN32
    GTEST_SKIP() << "sends POSIX signals";
#else
    // Over eight million samples, so that a run lasts long enough for the signals below to land at
    // different stages of it.
    write_file(dir / "long.wav", wave(speech_like(8 * 1'048'576)));
    const std::vector<std::string> args = {"sounds.h", "sounds.c", "long.wav"};
    const auto started = std::chrono::steady_clock::now();
    // An undisturbed run comes first. It gives the time by which the signals are spaced, and the
    // complete files that a later run may leave behind.
    ASSERT_EQ(finish_program(start_program(program, args, dir.path())), 0);
    const auto run_time = std::chrono::steady_clock::now() - started;
    const bytes new_header = *read_file(dir / "sounds.h"), new_source = *read_file(dir / "sounds.c");

    for (const int signal_number : {SIGTERM, SIGINT}) {
        for (int moment = 0; moment < 8; ++moment) {
            SCOPED_TRACE(std::to_string(signal_number) + " at " + std::to_string(moment));
            write_file(dir / "sounds.h", {'h'});
            write_file(dir / "sounds.c", {'c'});
            const int pid = start_program(program, args, dir.path());
            // Sixths of the measured time: moment 0 signals at once, 6 at about the end and 7
            // after it. Runs vary in speed, so the last ones cover a signal that comes around the
            // finish or too late.
            std::this_thread::sleep_for(run_time * moment / 6);
            kill(pid, signal_number);
            // The status is not checked, because the run may have been stopped by the signal or
            // have finished before it.
            finish_program(pid);
            const bytes header = *read_file(dir / "sounds.h"), source = *read_file(dir / "sounds.c");
            // Each file is judged by itself: a new header beside an old source passes, as a signal
            // may fall between the two, but a file that is cut short matches neither.
            EXPECT_TRUE(header == bytes{'h'} || header == new_header) << header.size() << " bytes";
            EXPECT_TRUE(source == bytes{'c'} || source == new_source) << source.size() << " bytes";
            // Also finds temporary files that an interrupted run left behind. The sources all end
            // in .wav, so besides them only the two outputs may be in the folder.
            for (const std::string& name : folder_names(dir.path()))
                EXPECT_TRUE(name.ends_with(".wav") || name == "sounds.h" || name == "sounds.c") << name;
        }
    }
#endif
}

} // namespace

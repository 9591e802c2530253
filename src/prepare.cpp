// SPDX-License-Identifier: MIT
#include "prepare.h"

#include "conversion.h"
#include "ogg_pages.h"
#include "peak_choice.h"
#include "platform/files.h"
#include "platform/library.h"
#include "sound_libraries.h"
#include "targets.h"

#if ADPCM8_SOUND_FILES
#include "prepare_stream.h"
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

// The prepared samples on their way to the temporary file, a block at a
// time, with the largest magnitude among them.
struct prepared_writer {
    // Borrowed: the writer never closes it. prepare_sound passes in sound.samples, which
    // close_prepared closes.
    std::FILE* file;
    std::int64_t count = 0;
    double peak = 0;
    bool ok = true;
    std::vector<float> block;

    void put(float x)
    {
        // Samples past the cap are dropped before they touch count or peak, so both describe only
        // what goes to the file.
        if (count >= length_cap) return;
        ++count;
        peak = std::max(peak, static_cast<double>(std::fabs(x)));
        block.push_back(x);
        if (block.size() == 4096) flush();
    }
    void flush()
    {
        // After one failed write ok stays false and nothing more is written, but the block is
        // still emptied, so it never grows past 4096 samples while the caller gets round to
        // looking at ok.
        if (ok && !block.empty()) ok = std::fwrite(block.data(), sizeof(float), block.size(), file) == block.size();
        block.clear();
    }
};

#if ADPCM8_SOUND_FILES

void explain(const char* name, const char* why) { std::fprintf(stderr, "adpcm8: %s: %s\n", name, why); }

// Why libsndfile's log of a file's header shows the file not to hold what
// the header says, or nullptr: a data chunk longer than the file (it was cut
// short), or one that claims 0 bytes with bytes after it that are no chunk
// (its samples, which would be read as none).
const char* header_disagrees(sound_libraries& l, SNDFILE* file)
{
    // The log is taken into 16384 bytes and the last one is forced to zero, so the string searches
    // below stop inside the buffer however long the log is.
    std::vector<char> log(1 << 14);
    l.sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    log.back() = '\0';
    bool claimed_empty = false;
    for (const char* line = log.data(); *line;) {
        const char* end = std::strchr(line, '\n');
        const std::string text(line, end ? end : line + std::strlen(line));
        // "data : <claimed> (should be <there>)"; a claim of all ones is a
        // writer's that did not know the length, and is read to the end.
        long long claimed = 0, there = 0;
        // With "data : 88200 (should be 44100)" both numbers are read and the file is refused. A
        // claim smaller than what is there passes, and a line without the second number gives
        // fewer than 2 matches.
        if (std::sscanf(text.c_str(), "data : %lld (should be %lld)", &claimed, &there) == 2 && claimed > there &&
            claimed != 0xFFFF'FFFF)
            return "the file ends before its last sample";
        // Only remembered here: a chunk of 0 bytes may be a truly empty sound, so it counts
        // against the file only if an unknown marker is logged on a later line.
        if (text == "data : 0") claimed_empty = true;
        if (claimed_empty && text.rfind("*** Unknown chunk marker", 0) == 0)
            return "its data chunk says it holds 0 bytes, yet the file goes on with bytes that are no chunk";
        if (!end) break;
        line = end + 1;
    }
    return nullptr;
}

// Closes the sound on every return from prepare_with. It calls through the libraries, so it has to
// be destroyed before prepare_sound closes them.
struct open_sound {
    sound_libraries& libraries;
    SNDFILE* file = nullptr;
    ~open_sound()
    {
        if (file) libraries.sf_close(file);
    }
};

preparation_result prepare_with(sound_libraries& l, const char* name, const preparation& how, prepared_writer& out)
{
    open_sound sound {l};
    SF_INFO info {};
    {
        const standard_error_hidden quiet;
        sound.file = l.sf_open(name, SFM_READ, &info);
    }
    // There is no handle to ask after a failed open, so libsndfile is asked with null for the
    // reason of that last failure.
    if (!sound.file) {
        explain(name, l.sf_strerror(nullptr));
        return preparation_result::cant_read;
    }
    if (info.channels < 1 || info.samplerate < 1) {
        explain(name, "no channels or no sample rate");
        return preparation_result::cant_read;
    }
    // The stream keeps a reference to this table and calls destroy through it in its destructor,
    // so the table is declared first and outlives it.
    const resampler_calls calls {l.soxr_create,      l.soxr_process,      l.soxr_delete,
                                 l.soxr_io_spec,     l.soxr_quality_spec, l.soxr_runtime_spec};
    prepare_stream<prepared_writer> stream(calls, out);
    if (const char* error = stream.start(info.samplerate, how.rate, how.filter ? how.lowpass : 0)) {
        explain(name, error);
        return preparation_result::cant_read;
    }
    const auto channels = static_cast<std::size_t>(info.channels);
    // Room for 4096 interleaved frames, the most that add_frames takes in one call: 8192 floats
    // for stereo.
    std::vector<float> frames(preparation_block * channels);
    sf_count_t total = 0;
    standard_error_hidden quiet; // while the libraries read; shown again for a reason
    for (;;) {
        const sf_count_t got = l.sf_readf_float(sound.file, frames.data(), static_cast<sf_count_t>(preparation_block));
        // Zero or less means the end or an error alike; sf_error tells them apart after the loop.
        if (got <= 0) break;
        // total counts frames read at the file's rate, out.count samples made at how.rate. Only
        // total can be compared with the header's info.frames.
        total += got;
        if (const char* why = stream.add_frames(frames.data(), static_cast<std::size_t>(got), channels)) {
            // Standard error must be back before explain, or the reason would be hidden along with
            // the libraries' own messages.
            quiet.show();
            explain(name, why);
            return preparation_result::cant_read;
        }
        if (!out.ok || out.count >= length_cap) break;
    }
    quiet.show();
    if (!out.ok) return preparation_result::cant_write_temporary;
    if (l.sf_error(sound.file) != SF_ERR_NO_ERROR) {
        explain(name, l.sf_strerror(sound.file));
        return preparation_result::cant_read;
    }
    // A file whose header promises more than it holds was cut short: fewer
    // frames came than it claimed, or libsndfile found its data chunk
    // longer than the file and read only what is there. An Ogg stream's
    // pages tell it, where libsndfile does not know the length.
    const bool ogg = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG;
    const ogg_ending ending = ogg && out.count < length_cap ? ogg_file_ending(name) : ogg_ending::whole;
    // A header claiming 1000 frames of which 900 came is refused. SF_COUNT_MAX stands for an
    // unknown length, and a read stopped at the cap has fewer frames for a good reason, so neither
    // is judged here.
    if ((info.frames != SF_COUNT_MAX && total < info.frames && out.count < length_cap) ||
        ending == ogg_ending::cut_short) {
        explain(name, "the file ends before its last sample");
        return preparation_result::cant_read;
    }
    if (ending == ogg_ending::chained) {
        explain(name, "it holds Ogg streams one after another (a chained file), of which only one would be read");
        return preparation_result::cant_read;
    }
    if (const char* why = header_disagrees(l, sound.file)) {
        explain(name, why);
        return preparation_result::cant_read;
    }
    // The resampler still holds the sound's last samples; finish puts them into out, so it comes
    // before the flush that writes the final, partly filled block.
    if (!stream.finish()) {
        explain(name, "the resampler failed");
        return preparation_result::cant_read;
    }
    out.flush();
    return out.ok ? preparation_result::prepared : preparation_result::cant_write_temporary;
}

// The prepared samples as they are, before gain.
bool read_prepared(void* context, std::int64_t first, float* samples, std::int64_t count)
{
    // Samples are found by position: sample 4096 starts at byte 16384. A short read counts as
    // failure.
    const auto& sound = *static_cast<const prepared_sound*>(context);
    const auto bytes = static_cast<std::int64_t>(sizeof(float)) * count;
    return read_at(sound.samples, samples, static_cast<std::size_t>(bytes), first * static_cast<std::int64_t>(sizeof(float))) == bytes;
}

#endif

} // namespace

// On success the caller owns sound.samples and ends it with close_prepared; failures after it is
// opened close it here. The handle is overwritten without a look, so a sound still holding one
// must be closed first.
preparation_result prepare_sound(const char* name, const preparation& how, prepared_sound& sound)
{
    if (!sound_files_supported()) return preparation_result::unsupported_build;
#if ADPCM8_SOUND_FILES
    sound_libraries libraries;
    const std::string missing = open_sound_libraries(libraries);
    if (!missing.empty()) {
        explain(name, missing.c_str());
        return preparation_result::cant_read;
    }
    sound.samples = open_temporary(temporary_folder());
    if (!sound.samples) {
        close_sound_libraries(libraries);
        return preparation_result::cant_write_temporary;
    }
    prepared_writer out {sound.samples, 0, 0, true, {}};
    const preparation_result result = prepare_with(libraries, name, how, out);
    close_sound_libraries(libraries);
    if (result != preparation_result::prepared) {
        close_prepared(sound);
        return result;
    }
    // fwrite may have left samples in the stdio buffer. They are pushed out before anything reads
    // the file back by position, and a full disk may show only now.
    if (out.ok && std::fflush(sound.samples) != 0) {
        close_prepared(sound);
        return preparation_result::cant_write_temporary;
    }
    sound.count = out.count;
    sound.peak_db = how.peak_db;
    if (how.normalise && how.choose_peak && out.peak > 0) {
        const prepared_reader reader {read_prepared, &sound};
        const peak_choice chosen = choose_peak(sound.count, out.peak, reader);
        if (!chosen.ok) {
            close_prepared(sound);
            explain(name, "the prepared sound could not be read back");
            return preparation_result::cant_read;
        }
        sound.peak_db = chosen.peak_db;
    }
    // A silent sound has peak 0 and nothing to scale, so like one not normalised it keeps a gain
    // of 1.
    sound.gain = how.normalise && out.peak > 0 ? peak_gain(sound.peak_db, out.peak) : 1.0;
    return preparation_result::prepared;
#else
    (void)name, (void)how, (void)sound;
    return preparation_result::unsupported_build;
#endif
}

namespace {

// Both the coders' levels and write_prepared get their gain here, which keeps the written file
// equal to what is coded.
float gained(const prepared_sound& sound, float x) { return gained_sample(sound.gain, x); }

// Works in pieces of at most 4096: 10000 samples go as 4096, 4096 and 1808. On false, the pieces
// before the failed read are already in into.
template <class level, class rounding>
bool read_as(const prepared_sound& sound, std::int64_t first, level* into, std::int64_t count, rounding round_level)
{
    float block[4096];
    while (count > 0) {
        const std::int64_t piece = std::min<std::int64_t>(count, 4096);
        const auto bytes = static_cast<std::size_t>(piece) * sizeof(float);
        if (read_at(sound.samples, block, bytes, first * static_cast<std::int64_t>(sizeof(float))) !=
            static_cast<std::int64_t>(bytes))
            return false;
        // The gain passed is 1 because gained has applied the sound's own; passing that again
        // would apply it twice.
        for (std::int64_t i = 0; i < piece; ++i) into[i] = round_level(prepared_level(1, gained(sound, block[i])));
        into += piece, first += piece, count -= piece;
    }
    return true;
}

} // namespace

// A gained sample of 0.5 is level 192, so 3072 in sixteenths; full scale would be 256 and is
// clamped to 255, which gives 4080.
bool read_targets(const prepared_sound& sound, std::int64_t first, std::uint16_t* targets, std::int64_t count)
{
    return read_as(sound, first, targets, count, level_in_sixteenths);
}

bool read_levels(const prepared_sound& sound, std::int64_t first, std::uint8_t* levels, std::int64_t count)
{
    return read_as(sound, first, levels, count, whole_level);
}

bool write_prepared(const prepared_sound& sound, const char* name, int rate)
{
#if ADPCM8_SOUND_FILES
    sound_libraries l;
    if (!open_sound_libraries(l).empty()) return false;
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = l.sf_open(name, SFM_WRITE, &info);
    bool ok = file != nullptr;
    float block[4096];
    for (std::int64_t first = 0; ok && first < sound.count; first += 4096) {
        const std::int64_t piece = std::min<std::int64_t>(sound.count - first, 4096);
        const auto bytes = static_cast<std::size_t>(piece) * sizeof(float);
        ok = read_at(sound.samples, block, bytes, first * static_cast<std::int64_t>(sizeof(float))) ==
             static_cast<std::int64_t>(bytes);
        for (std::int64_t i = 0; ok && i < piece; ++i) block[i] = gained(sound, block[i]);
        ok = ok && l.sf_writef_float(file, block, piece) == piece;
    }
    // Closing can fail too, and then the file doesn't count as written. It comes before the
    // libraries are closed, since sf_close lives in them. On failure, whatever was written stays
    // under name.
    if (file && l.sf_close(file) != 0) ok = false;
    close_sound_libraries(l);
    return ok;
#else
    (void)sound, (void)name, (void)rate;
    return false;
#endif
}

void close_prepared(prepared_sound& sound)
{
    if (sound.samples) std::fclose(sound.samples);
    // Back to the defaults, with samples null, so a second call does nothing.
    sound = {};
}

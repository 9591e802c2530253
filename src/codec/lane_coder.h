// SPDX-License-Identifier: MIT
// The fast coder, as an object that its caller owns: one for each stream of
// samples, coded block after block (the converter's coder thread, each
// sound of adpcm8-embed, each test). It gives the same codes and end state
// as encode_serial, bit for bit; everything it keeps between calls, the
// kernels it runs, the hints one chunk leaves the next and the table of the
// serial coder, steers its speed alone. A fresh object is a fresh
// start. docs/lane-coder.md tells how it works.
#pragma once

#include "codec/adpcm.h"
#include "codec/lane_scratch.h"
#include "codec/lanes.h"
#include "codec/serial_table.h"

#include <cstdint>
#include <memory>

// How a chunk whose guessed starts were wrong is resolved.
enum class lane_path {
    // Recode beside the guess in lanes; where tracks do not meet, switch to
    // coding every possible start.
    guess_and_repair,
    // Code every possible start of every segment, as on signals where
    // tracks never meet; for the tests, which reach that path this way on
    // every signal.
    candidates,
};

// Chunks coded from the survivors, while tracks do not meet: every so many
// chunks the guesses are tried again, twice as many after each try that
// fails, up to most_survivor_chunks.
inline constexpr int survivor_chunks = 8;
inline constexpr int most_survivor_chunks = 64;
// Chunks before the paired lanes are tried again after they failed, twice
// as many after each failure, up to most_pair_chunks.
inline constexpr int pair_chunks = 8;
inline constexpr int most_pair_chunks = 64;
// Chunks coded one sample at a time after tracks that never meet had too
// many survivors to follow, twice as many for each such chunk in a row.
inline constexpr int most_serial_chunks = 16;

// What the chunks coded so far tell the next one: which path to try first.
struct lane_hints {
    // Chunks more to code from the survivors, since tracks did not meet,
    // and how many the next such chunk sets.
    int survivor_chunks_left = 0;
    int survivor_chunks_next = survivor_chunks;
    // How many survivors a segment had.
    int survivors_seen = 8;
    // Whether the guesses were nearly all right: the next chunk warms up
    // for less.
    bool few_wrong_guesses = false;
    // Chunks to code one sample at a time without trying the lanes, and how
    // many the next such chunk sets. Where tracks meet again, the rest are
    // dropped.
    int serial_chunks_left = 0;
    int serial_chunks_next = 1;
    // Chunks to pass before the paired lanes are tried again, and how many
    // the next failure skips.
    int pair_chunks_left = 0;
    int pair_backoff = pair_chunks;
};

// Samples coded by each path, added up over every call: which ways a signal
// took. Every sample coded counts once.
struct lane_path_counts {
    // The lanes from a guessed start that was right, or past where a
    // repair met the guessed track.
    std::int64_t lanes = 0;
    // Repairs in the lanes, up to where they met the guessed track.
    std::int64_t repairs = 0;
    // The last pass from the true starts found among the survivors.
    std::int64_t survivors = 0;
    // The lowest of a pair of survivors standing for all of them.
    std::int64_t pairs = 0;
    // One sample at a time, by table and without it.
    std::int64_t table = 0;
    std::int64_t one_at_a_time = 0;

    std::int64_t total() const { return lanes + repairs + survivors + pairs + table + one_at_a_time; }
};

struct lane_coder {
    const lane_kernels* kernels = nullptr;
    lane_path path = lane_path::guess_and_repair;
    lane_hints hints;
    lane_path_counts counts;
    // Filled as the signal meets it, over the whole stream.
    std::unique_ptr<serial_table> table = std::make_unique_for_overwrite<serial_table>();
    // Work space within one chunk; nothing in it lasts from one to the next.
    std::unique_ptr<lane_scratch> scratch = std::make_unique_for_overwrite<lane_scratch>();
};

// A coder with the kernels that ADPCM8_KERNEL names, or else the best this
// processor runs (chosen_lane_kernels).
lane_coder make_lane_coder();
lane_coder make_lane_coder(const lane_kernels& kernels);

// Codes sample_count samples from state, which it leaves as the last sample
// left it, into sample_count / 2 bytes: the codes of encode_serial.
void encode_lanes(lane_coder& coder, std::uint8_t* codes, const std::uint8_t* samples, std::int64_t sample_count,
                  adpcm_state& state);

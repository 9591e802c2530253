// SPDX-License-Identifier: MIT
// The lane coder's driver: it cuts the samples into chunks and picks, for
// each, the path that the hints from the chunks before it point to. Every
// path gives the codes of encode_serial, so the choice steers the speed
// alone (docs/lane-coder.md):
//   - guessed starts in the lanes, and their repairs (lane_repairs.cpp);
//   - where tracks never meet, every possible start, followed from its
//     survivors (lane_survivors.cpp), or from pairs of them (lane_pairs.cpp);
//   - where the survivors are too many, one sample at a time, by table
//     (serial_table.cpp), until tracks meet again (lane_meeting.cpp).
#include "codec/lane_paths.h"

#include <algorithm>

namespace {

// Up to this many samples are coded one at a time: the lanes would spend
// most of their work on warm-up.
constexpr std::int64_t serial_limit = 32'768;
static_assert(serial_limit >= 2 * lane_count * tile_length);
// Filling the parts of the table that a signal meets costs a fixed time.
// The chunks that come to it are those of loud tones, whose tracks never
// meet; on those the table earns that back within this many samples
// (docs/constants.md#table).
constexpr std::int64_t table_worth = 1 << 17;

// Codes the first part of the sample_count samples at samples from truth,
// which it moves on; returns how many samples that is.
std::int64_t code_chunk(lane_coder& coder, std::uint8_t* codes, const std::uint8_t* samples, std::int64_t sample_count,
                        adpcm_state& truth)
{
    lane_hints& hints = coder.hints;
    if (hints.serial_chunks_left > 0 && tracks_meet_again(samples, sample_count, *coder.kernels))
        hints.serial_chunks_left = 0;
    if (hints.serial_chunks_left > 0) {
        --hints.serial_chunks_left;
        const std::int64_t whole_bytes = sample_count / 2 * 2;
        code_serially(coder, codes, samples, whole_bytes, truth, table_pays(coder, sample_count));
        return whole_bytes;
    }
    if (coder.path == lane_path::candidates || hints.survivor_chunks_left > 0) {
        if (hints.survivor_chunks_left > 0) --hints.survivor_chunks_left;
        const std::int64_t coded =
            code_from_survivors(coder, codes, samples, lane_segment_length(sample_count), truth);
        if (coded > 0) return coded;
        hints.survivor_chunks_left = 0;
        hints.survivor_chunks_next = survivor_chunks;
    }
    return code_guessed_chunk(coder, codes, samples, sample_count, truth);
}

} // namespace

std::int64_t lane_segment_length(std::int64_t sample_count, int segments)
{
    const std::int64_t length = sample_count / segments / tile_length * tile_length;
    return length % 2048 == 0 ? length - tile_length : length;
}

bool table_pays(const lane_coder& coder, std::int64_t sample_count)
{
    return sample_count >= table_worth || coder.table->used;
}

void code_serially(lane_coder& coder, std::uint8_t* codes, const std::uint8_t* samples, std::int64_t sample_count,
                   adpcm_state& state, bool by_table)
{
    if (by_table) {
        encode_by_table(*coder.table, codes, samples, sample_count, state, *coder.kernels);
        coder.counts.table += sample_count;
    } else {
        encode_serial(codes, samples, sample_count, state);
        coder.counts.one_at_a_time += sample_count;
    }
}

lane_coder make_lane_coder(const lane_kernels& kernels)
{
    lane_coder coder;
    coder.kernels = &kernels;
    return coder;
}

lane_coder make_lane_coder() { return make_lane_coder(chosen_lane_kernels()); }

void encode_lanes(lane_coder& coder, std::uint8_t* codes, const std::uint8_t* samples, std::int64_t sample_count,
                  adpcm_state& state)
{
    // Chunks of even size, so that the last is not a short one; each leaves
    // fewer than 8,192 samples, which the next one takes on.
    std::int64_t done = 0;
    while (sample_count - done > serial_limit) {
        const std::int64_t rest = sample_count - done;
        const std::int64_t chunks = (rest + chunk_length - 1) / chunk_length;
        done += code_chunk(coder, codes + done / 2, samples + done, (rest + chunks - 1) / chunks, state);
    }
    code_serially(coder, codes + done / 2, samples + done, std::max<std::int64_t>(sample_count - done, 0), state, false);
}

void encode(std::uint8_t* codes, const std::uint8_t* samples, std::int64_t sample_count)
{
    lane_coder coder = make_lane_coder();
    adpcm_state state = start_state;
    encode_lanes(coder, codes, samples, sample_count, state);
}

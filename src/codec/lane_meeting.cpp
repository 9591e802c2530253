// SPDX-License-Identifier: MIT
// The look for tracks meeting again, before each chunk that the hints would
// have coded one sample at a time: where a loud tone gives way to speech or
// noise, the lanes pay again. Pairs of tracks from two far-apart states, at
// a few places in the chunk, run side by side in the lanes; where most
// pairs meet, so would the guesses. It only steers the choice of path, so
// the output stays exact either way.
//
// Where a loud tone turns into noise it saves much of the time coding one
// sample at a time would take, and looking costs little beside that
// (docs/constants.md#meeting).
#include "codec/lane_paths.h"

namespace {

// On noise a pair meets within probe_length samples four times in five, on
// speech and tones always, on the drifting loud tone one time in twenty;
// three pairs of four must meet.
constexpr int meeting_probes = 4;
constexpr std::int64_t probe_length = 2048;
constexpr int probes_to_meet = 3;

} // namespace

bool tracks_meet_again(const std::uint8_t* samples, std::int64_t sample_count, const lane_kernels& kernels)
{
    // A kernel that runs all the lanes in one vector would spend a whole
    // pass of them on it, and does not look.
    if (kernels.lane_block >= lane_count || sample_count < meeting_probes * probe_length) return false;
    const adpcm_state far_apart[2] = {start_state, {max_sample, max_step_index}};
    lane_job job;
    for (int lane = 0; lane < lane_count; ++lane) {
        const int probe = lane / 2 % meeting_probes;
        set_lane(job, lane, samples + probe * (sample_count / meeting_probes), nullptr, far_apart[lane % 2]);
    }
    job.length = probe_length;
    job.lanes = 2 * meeting_probes;
    job.checkpoint_every = 0;
    kernels.code(job);
    int met = 0;
    for (int probe = 0; probe < meeting_probes; ++probe)
        met += lane_state(job, 2 * probe) == lane_state(job, 2 * probe + 1);
    return met >= probes_to_meet;
}

// Half of a pass of the lanes can be taken on by a thread that would
// otherwise wait: the one that reads and writes a conversion's blocks while
// another codes them. The coding thread offers the upper half of the lanes,
// codes the lower half, and then codes the upper half too unless it has
// been taken meanwhile; so a helper that is busy elsewhere costs nothing.
#include "codec/lanes.h"
#include "codec/pause.h"

#include <atomic>

namespace {

constexpr int half = lane_count / 2;
// Checkpoint rows of a shared half: enough for every pass that keeps them.
constexpr int max_checkpoints = 32;

enum stage : int { nothing_offered, offered, taken, done };

struct shared_half {
    std::atomic<int> stage {nothing_offered};
    const lane_kernels* kernels = nullptr;
    lane_job job;
    alignas(64) std::uint8_t checkpointPredicted[max_checkpoints][lane_count];
    alignas(64) std::uint8_t checkpointStepIndex[max_checkpoints][lane_count];
};

shared_half sharedHalf;
std::atomic<bool> helperPresent {false};

// Lanes half.. of job as lanes 0.. of the shared job; the lanes above them
// repeat its lane 0, as a kernel may run them.
void offer_upper_half(const lane_kernels& kernels, const lane_job& job)
{
    lane_job& other = sharedHalf.job;
    for (int lane = 0; lane < lane_count; ++lane) {
        const int from = half + (lane < job.lanes - half ? lane : 0);
        other.samples[lane] = job.samples[from];
        other.codes[lane] = job.codes[from];
        other.predicted[lane] = job.predicted[from];
        other.step_index[lane] = job.step_index[from];
    }
    other.length = job.length;
    other.lanes = job.lanes - half;
    other.checkpoint_every = job.checkpoint_every;
    // Lanes that read another's samples still do so where the half keeps
    // the pattern; otherwise each reads its own, which are the same.
    other.shared_samples = job.shared_samples != 0 && half % job.shared_samples == 0 ? job.shared_samples : 0;
    other.checkpoint_predicted = sharedHalf.checkpointPredicted;
    other.checkpoint_step_index = sharedHalf.checkpointStepIndex;
    sharedHalf.kernels = &kernels;
    sharedHalf.stage.store(offered, std::memory_order_release);
}

void take_back_upper_half(lane_job& job)
{
    const lane_job& other = sharedHalf.job;
    for (int lane = 0; lane < job.lanes - half; ++lane) {
        job.predicted[half + lane] = other.predicted[lane];
        job.step_index[half + lane] = other.step_index[lane];
    }
    if (job.checkpoint_every == 0) return;
    for (std::int64_t row = 0; row < job.length / job.checkpoint_every; ++row) {
        for (int lane = 0; lane < job.lanes - half; ++lane) {
            job.checkpoint_predicted[row][half + lane] = sharedHalf.checkpointPredicted[row][lane];
            job.checkpoint_step_index[row][half + lane] = sharedHalf.checkpointStepIndex[row][lane];
        }
    }
}

} // namespace

void lanes_have_helper(bool present) { helperPresent.store(present, std::memory_order_relaxed); }

bool help_with_lanes()
{
    if (sharedHalf.stage.load(std::memory_order_relaxed) != offered) return false;
    int expected = offered;
    if (!sharedHalf.stage.compare_exchange_strong(expected, taken, std::memory_order_acquire)) return false;
    sharedHalf.kernels->code(sharedHalf.job);
    sharedHalf.stage.store(done, std::memory_order_release);
    return true;
}

void run_lanes(const lane_kernels& kernels, lane_job& job)
{
    // Only kernels whose blocks of lanes split the lanes at the half run one
    // half alone, and only passes short of checkpoint rows are shared.
    const bool shareable = helperPresent.load(std::memory_order_relaxed) && job.lanes > half &&
                           half % kernels.lane_block == 0 &&
                           (job.checkpoint_every == 0 || job.length / job.checkpoint_every <= max_checkpoints);
    if (!shareable) {
        kernels.code(job);
        return;
    }
    offer_upper_half(kernels, job);
    const int lanes = job.lanes;
    job.lanes = half;
    kernels.code(job);
    job.lanes = lanes;

    int expected = offered;
    if (sharedHalf.stage.compare_exchange_strong(expected, nothing_offered, std::memory_order_relaxed)) {
        kernels.code(sharedHalf.job);
    } else {
        while (sharedHalf.stage.load(std::memory_order_acquire) != done) pause_briefly();
        sharedHalf.stage.store(nothing_offered, std::memory_order_relaxed);
    }
    take_back_upper_half(job);
}

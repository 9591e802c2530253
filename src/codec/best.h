// SPDX-License-Identifier: MIT
// The least-squares coder: the code sequence whose decoded samples have the
// least total squared error against the source, found exactly by dynamic
// programming over every state of the decoder (docs/best-coder.md).
//
// The decoder has 2,560 states (256 predicted values at each of 10 step
// indexes). For each state after each sample the coder keeps the least
// error of any code sequence that leads there, and which code and state it
// came from. The sequence that ends in the cheapest last state is the
// answer; it is read back through those choices. Ties between equally good
// sequences are broken by one fixed order (best_moves.cpp), so the codes
// are the same on every run, kernel and number of threads.
#pragma once

#include "codec/adpcm.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

inline constexpr int best_step_indexes = max_step_index + 1;

// Costs of every state, a row of predicted values for each step index, with
// room on both sides of each row so that a kernel reads a row shifted by any
// delta without a bounds check: the room holds best_unreachable.
inline constexpr int best_row_pad = 32;
inline constexpr int best_row_stride = best_row_pad + max_sample + 1 + best_row_pad;
inline constexpr std::int32_t best_unreachable = 1 << 30;
// Costs are squared errors times this: a kernel may use the bits below it.
inline constexpr std::int32_t best_cost_unit = 32;

struct best_costs {
    alignas(64) std::int32_t cost[best_step_indexes][best_row_stride];
};

// Where each state's best sequence came from, for one sample: the index of
// the move (in bestMoves.into for the state's step index), and for
// the clamped predicted values 0 and 255, which many predicted values reach,
// the one it came from.
struct best_choices {
    std::uint8_t move[best_step_indexes][max_sample + 1];
    std::uint8_t edge_source[best_step_indexes][2];
};

// One kernel of the coder's step: the costs after a sample whose target is
// target (in sixteenths of a level, 0 to 4080: 16 x for a sample x) from
// the costs before it, whose least live cost is old_least (subtracted from
// every new cost, which keeps them small); writes where each state came
// from and returns the new least cost. A state of predicted value p costs
// (16 p - target)^2 / 32, less a part that is the same for every p.
using best_step = std::int32_t (*)(const best_costs& old_costs, std::int32_t old_least, int target,
                                   best_costs& new_costs, best_choices& choices);

// The largest target, 16 times the largest sample.
inline constexpr int best_most_target = 16 * max_sample;

// The same in 16 bits for 8-bit samples x, twice the states to a register, with costs that
// saturate at best_narrow_cap: a saturated cost can only be too low, never
// too high, so a sequence whose decoded error equals the total these costs
// claim for it is the least-squares one, and the very one the 32-bit step
// finds (best_narrow.cpp). best_narrow_unreachable marks the unreachable.
inline constexpr std::uint16_t best_narrow_unreachable = 0xFFE0;
inline constexpr std::uint16_t best_narrow_cap = 0xFFC0;
struct best_narrow_costs {
    alignas(64) std::uint16_t cost[best_step_indexes][best_row_stride];
};
using best_narrow_step = std::uint16_t (*)(const best_narrow_costs& old_costs, std::uint16_t old_least, int x,
                                           best_narrow_costs& new_costs, best_choices& choices);

struct best_kernel {
    const char* name;
    best_step step;
    // Null: the kernel codes in 32 bits only.
    best_narrow_step narrow = nullptr;
    // The same on targets in sixteenths, in the 32-bit step's units.
    best_narrow_step narrow_targets = nullptr;
};

// The kernels built into this program that the processor can run, the
// plainest first and the one a coder picks by default last (the table is in
// codec/kernels.h).
std::vector<best_kernel> best_kernels();

// What the coder finds the least total squared error against: the 8-bit
// samples, or targets finer than samples, in sixteenths of a level (0 to
// 4080), such as a sound prepared at the rate.
enum class best_objective { samples, targets };

// Reads count samples, from sample first on, into samples; false when they
// cannot all be read. The coder reads some stretches twice or more where it
// has to redo them.
struct best_source {
    bool (*read)(void* context, std::int64_t first, std::uint8_t* samples, std::int64_t count);
    void* context;
    std::int64_t sample_count;
    // For best_objective::targets, in place of read.
    bool (*read_targets)(void* context, std::int64_t first, std::uint16_t* targets, std::int64_t count) = nullptr;
    best_objective objective = best_objective::samples;
};

// Keeps the codes, count bytes of them, two to a byte as in the file, in
// order; returns false to stop the coding.
struct best_sink {
    bool (*keep)(void* context, const std::uint8_t* codes, std::size_t count);
    void* context;
};

// Called now and then with how much of the work is done, as a fraction of
// the work known so far: the fraction falls where a stretch turns out to
// need redoing, as its work is added once it is found.
struct best_progress {
    void (*report)(void* context, double done);
    void* context;
};

// The coder's work, counted in kernel steps: those done, and those done and
// known to come.
struct best_work {
    const best_progress* progress = nullptr;
    std::int64_t done = 0;
    std::int64_t total = 0;
    // Work foreseen but not yet known: working out a stretch still open, as
    // far as it has come (best_foresee); and the work the samples still to
    // step are foreseen to add, at the rate added so far. So the fraction
    // does not run ahead of the time where the survivors never meet, nor
    // fall back each time a stretch opens.
    std::int64_t foreseen = 0;
    std::int64_t ahead = 0;
    // The steps the pass planned, one a sample: the work beyond them is the
    // work added.
    std::int64_t planned = 0;
};

// How the coder reports on itself, for the tests and the benchmark.
struct best_statistics {
    std::int64_t merges = 0;         // windows proven by the survivors meeting
    std::int64_t redone_stretches = 0; // stretches where they did not meet in time, redone in pieces
    std::int64_t recoded_slices = 0; // threads' slices whose guessed start missed, coded again
    std::int64_t side_by_side = 0;   // batches of a long stretch's pieces worked on the threads side by side
    std::int64_t alone_spells = 0;   // times the join went on without the workers, their guesses missing
    std::int64_t narrow_passes = 0;  // sources coded by the 16-bit step, proven
    std::int64_t narrow_unmet = 0;   // 16-bit passes given up: the survivors did not meet in the window
    std::int64_t narrow_disproven = 0; // 16-bit passes whose codes' error was not the claimed one
    std::int64_t narrow_resumed = 0; // times a 16-bit pass went back to kept costs, on in 32 bits
    std::int64_t narrow_restarted = 0; // times it went back to the start, having kept none before
    std::int64_t cycle_steps = 0;    // steps repeated from a cycle of costs, the kernel not run
};

// The longest period of targets over which a pass looks for a cycle of
// costs (best_pass.h), and what it keeps of each of its last steps.
inline constexpr int best_most_period = 8;
struct best_cycle_step {
    best_costs costs;
    best_choices choices;
    std::int32_t least;
};

// The coder: its kernel and its scratch, owned by the caller. Two coders
// never share anything.
struct best_coder {
    best_kernel kernel {};
    // Samples held back before their codes are final, at most; also the
    // length of a stretch that is traced back in one go.
    std::int64_t window = 0;
    // Costs kept to redo a long stretch in pieces, at most.
    int checkpoints = 0;
    // Threads that code slices of this many samples side by side
    // (best_threads.cpp); 1: the samples are coded in one pass.
    int threads = 1;
    std::int64_t slice = 1 << 15;
    // Sources of up to this many samples are coded in one pass by the
    // kernel's 16-bit step, if it has one, their codes held in memory (one
    // byte for two samples) until proven, and coded again in 32 bits if
    // they are not.
    std::int64_t narrow_limit = std::int64_t {1} << 25;
    // A stretch where the survivors do not meet within the window, of up
    // to this many samples, has its codes held (half a byte a sample) until
    // it is known; a longer one is worked out twice, for the states at its
    // cuts and then for its codes.
    std::int64_t held_limit = std::int64_t {1} << 24;
    // On threads, a stretch whose pass took at least this many kernel steps,
    // one for every other sample at least, is worked out by the threads side
    // by side; a shorter one, or one mostly of fixed points or a cycle, alone
    // (waking the threads for it would cost more).
    std::int64_t shared_from = std::int64_t {1} << 16;
    std::unique_ptr<best_choices[]> ring;      // window rows of choices, each written before it is read
    std::unique_ptr<best_costs[]> saved;       // checkpoints, each written before it is read
    std::unique_ptr<best_costs[]> costs;       // two: before and after a sample
    std::unique_ptr<best_cycle_step[]> cycle;  // the last steps of a pass on periodic targets (best_pass.h)
    std::unique_ptr<best_narrow_costs[]> narrow_costs; // the same in 16 bits
    std::vector<std::uint8_t> narrow_codes;    // the 16-bit pass's codes, until proven
    std::vector<best_narrow_costs> narrow_kept; // its costs every 256 samples, until the codes there are written
    std::vector<best_costs> narrow_kept_wide;  // the same where it went on in 32 bits
    std::vector<std::uint8_t> codes;           // codes being traced back, one a byte
    std::vector<std::uint32_t> marks;          // the merge test's marks, one a state
    std::uint32_t mark = 0;                    // the mark of the test at hand
    std::vector<std::uint16_t> lists[2];       // the merge test's states
    std::vector<std::uint8_t> stretch_codes;   // a long stretch's codes, two a byte, until it is known
    best_statistics statistics;
    best_work work;
    // Threads that work out the pieces of a long stretch side by side,
    // while the threaded pass has them (best_threads.cpp); null: none.
    struct best_helpers* helpers = nullptr;
};

// A coder with the chosen kernel (chosen_best_kernel: by default the
// fastest one the processor has), one thread, and its scratch: the ring of
// choices, the costs, and the checkpoints that only long stretches outside
// the window touch (and, in a 16-bit pass, the codes until they are proven:
// half a byte a sample, up to narrow_limit samples); best_scratch_bytes
// gives its size.
// window and checkpoints may be made smaller, as the tests do to reach
// every path with short inputs.
best_coder make_best_coder();
best_coder make_best_coder(const best_kernel& kernel, std::int64_t window = 4096, int checkpoints = 1024);

// The bytes of scratch that make_best_coder allocates for a window and a
// number of checkpoints, with a 16-bit kernel, before the 16-bit pass's
// codes.
constexpr std::int64_t best_scratch_bytes(std::int64_t window, int checkpoints)
{
    return window * static_cast<std::int64_t>(sizeof(best_choices)) +
           (checkpoints + 2) * static_cast<std::int64_t>(sizeof(best_costs)) +
           (2 + window / 256 + 2) * static_cast<std::int64_t>(sizeof(best_narrow_costs)) +
           (window / 256 + 2) * static_cast<std::int64_t>(sizeof(best_costs)) + window +
           (best_most_period + 1) * static_cast<std::int64_t>(sizeof(best_cycle_step)) +
           state_count * static_cast<std::int64_t>(sizeof(std::uint32_t) + 2 * sizeof(std::uint16_t));
}

// Codes the source's samples, two to a byte, into sink: the codes of the
// sequence with the least total squared error over every sample whose code
// is stored, from start_state. An odd last sample has no code to store and
// is not coded. Returns false when a read or the sink failed.
bool encode_best(best_coder& coder, const best_source& source, const best_sink& sink,
                 const best_progress* progress = nullptr);

// Threads for a coder to use, given the processors this process may run
// on: one for each, up to a number that keeps the threads' scratch within
// the memory bar (docs/constants.md#threads).
int best_thread_count(int processors);

// The same over samples in memory, into codes[0 .. sample_count / 2).
void encode_best(best_coder& coder, std::uint8_t* codes, const std::uint8_t* samples, std::int64_t sample_count);

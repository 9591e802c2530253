// SPDX-License-Identifier: MIT
// The kernels built into this program, for both coders: one row for each
// instruction set, the best first, with what the processor must have to
// run it. Both coders take the first row that runs here, unless
// ADPCM8_KERNEL (or its older name ADPCM8_LANES) names another, which the
// tests and the benchmarks use to compare kernels on one binary. Every
// kernel gives the same codes; only the speed differs.
#pragma once

#include "codec/best.h"
#include "codec/lanes.h"

#include <span>

struct kernel_set {
    const char* name;
    // Whether this processor and system run it.
    bool (*runs_here)();
    // Its kernels, null where it has none of that coder's: that coder then
    // takes the next row's.
    const lane_kernels* lanes;
    const best_kernel* best;        // 32-bit costs
    const best_kernel* best_narrow; // the 16-bit pass, and its 32-bit step
};

// Every row built in, whether it runs here or not.
std::span<const kernel_set> kernel_sets();

// The row of that name where it runs here, or null.
const kernel_set* kernel_set_named(const char* name);

// The row ADPCM8_KERNEL or ADPCM8_LANES names where it runs here; else, with
// a warning on standard error where either names any, the first that runs.
const kernel_set& chosen_kernel_set();

// The least-squares coder's kernel of the chosen row (its 16-bit one where
// it has one), or of the first row after it that has one.
const best_kernel& chosen_best_kernel();

// SPDX-License-Identifier: MIT
#include "codec/kernels.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Each row's kernel objects, and the header of its check.
#include "kernel_declarations.inc"

namespace {

// The rows of codec/kernels.cmake built here, in its order.
const kernel_set kernelSets[] = {
#include "kernel_rows.inc"
};

// Numbers a state as step index times 256 plus predicted value, so the list runs in order of step
// index, then predicted value: state 515 gets predicted 3 and step index 2.
constexpr state_list make_every_state()
{
    state_list list {};
    for (int state = 0; state < state_count; ++state) {
        list.predicted[state] = static_cast<std::uint8_t>(state & 0xFF);
        list.step_index[state] = static_cast<std::uint8_t>(state >> 8);
    }
    return list;
}

alignas(64) constexpr state_list everyState = make_every_state();

// available_lane_kernels adds up to one entry per row without checking for room, so the number of
// rows is bounded here.
static_assert(std::size(kernelSets) <= most_kernel_sets);

const kernel_set& first_that_runs()
{
    for (const kernel_set& set : kernelSets)
        if (set.runs_here()) return set;
    // Reached when no row reports that it runs, so the last row has to be one that needs nothing
    // special of the processor.
    return kernelSets[std::size(kernelSets) - 1];
}

// The variable that names the kernel, and its value; the newer name first.
const char* named_kernel(const char*& variable)
{
    // An empty value counts as unset, so an empty ADPCM8_KERNEL still lets ADPCM8_LANES decide.
    for (const char* name : {"ADPCM8_KERNEL", "ADPCM8_LANES"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            variable = name;
            return value;
        }
    }
    return nullptr;
}

} // namespace

const state_list& every_state() { return everyState; }

std::span<const kernel_set> kernel_sets() { return kernelSets; }

const kernel_set* kernel_set_named(const char* name)
{
    for (const kernel_set& set : kernelSets)
        if (std::strcmp(set.name, name) == 0 && set.runs_here()) return &set;
    return nullptr;
}

const kernel_set& chosen_kernel_set()
{
    const kernel_set& first = first_that_runs();
    const char* variable = nullptr;
    const char* name = named_kernel(variable);
    if (name == nullptr) return first;
    // A known row that cannot run here comes back null, just like a misspelt name, and both end in
    // the warning below.
    if (const kernel_set* named = kernel_set_named(name)) return *named;
    std::string names;
    for (const kernel_set& set : kernelSets)
        if (set.runs_here()) names += std::string(names.empty() ? "" : ", ") + set.name;
    std::fprintf(stderr, "adpcm8: warning: %s=%s is not a kernel that runs here (%s); using %s\n", variable, name,
                 names.c_str(), first.name);
    return first;
}

const best_kernel& chosen_best_kernel()
{
    // Later rows are taken without asking runs_here, and the walk has no end test: it relies on a
    // row with this coder's kernels at or after the chosen one.
    const kernel_set* set = &chosen_kernel_set();
    while (!set->best) ++set;
    return set->best_narrow ? *set->best_narrow : *set->best;
}

lane_kernel_list available_lane_kernels()
{
    lane_kernel_list list = {{}, 0};
    for (const kernel_set& set : kernelSets)
        if (set.lanes && set.runs_here()) list.kernels[list.count++] = set.lanes;
    return list;
}

const lane_kernels& chosen_lane_kernels()
{
    const kernel_set* set = &chosen_kernel_set();
    while (!set->lanes) ++set;
    return *set->lanes;
}

std::vector<best_kernel> best_kernels()
{
    std::vector<best_kernel> kernels;
    for (const kernel_set& set : kernelSets) {
        if (!set.best || !set.runs_here()) continue;
        // Inserting at the front reverses the table, while the 32-bit kernel still lands before
        // its row's narrow one: rows A (both) and B (best only) give B best, A best, A narrow.
        if (set.best_narrow) kernels.insert(kernels.begin(), *set.best_narrow);
        kernels.insert(kernels.begin(), *set.best);
    }
    return kernels;
}

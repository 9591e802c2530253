// SPDX-License-Identifier: MIT
// The choice of lane kernels: the best that this processor and system run,
// unless ADPCM8_LANES names another, which the benchmarks use to compare
// kernels on one binary. Every kernel gives the same codes; only the speed
// differs (docs/performance.md).
#include "codec/lanes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(ADPCM8_X86_LANES)
#include "codec/cpu_features.h"
#endif

// Lists the kernels that can run here in order of preference; both the lookup by name and the
// default choice read that list, so a name cannot select a kernel this processor lacks.
extern const lane_kernels portableLaneKernels;
#if defined(ADPCM8_X86_LANES)
extern const lane_kernels sse2LaneKernels;
extern const lane_kernels avx2LaneKernels;
extern const lane_kernels avx512vlLaneKernels;
#endif

namespace {

constexpr state_list make_every_state()
{
    state_list list {};
    for (int state = 0; state < state_count; ++state) {
        // A state's number is step_index * 256 + predicted: 0x0305 gives predicted 5 and step
        // index 3. Code that indexes this list by state number relies on that packing.
        list.predicted[state] = static_cast<std::uint8_t>(state & 0xFF);
        list.step_index[state] = static_cast<std::uint8_t>(state >> 8);
    }
    return list;
}

alignas(64) constexpr state_list everyState = make_every_state();

} // namespace

const state_list& every_state() { return everyState; }

lane_kernel_list available_lane_kernels()
{
    lane_kernel_list list = {{}, 0};
#if defined(ADPCM8_X86_LANES)
    // Order is preference, since chosen_lane_kernels takes entry 0 by default.
    if (cpu_has_avx2() && cpu_has_avx512vl_bw()) list.kernels[list.count++] = &avx512vlLaneKernels;
    if (cpu_has_avx2()) list.kernels[list.count++] = &avx2LaneKernels;
    list.kernels[list.count++] = &sse2LaneKernels;
#endif
    // Added without a test, so the list is never empty and kernels[0] is valid.
    list.kernels[list.count++] = &portableLaneKernels;
    return list;
}

const lane_kernels* lane_kernels_named(const char* name)
{
    const lane_kernel_list list = available_lane_kernels();
    for (int k = 0; k < list.count; ++k)
        if (std::strcmp(list.kernels[k]->name, name) == 0) return list.kernels[k];
    // Null covers both an unknown name and a kernel that cannot run here. A pointer found above
    // outlives the local list, as it points to a global kernel.
    return nullptr;
}

const lane_kernels& chosen_lane_kernels()
{
    const lane_kernel_list list = available_lane_kernels();
    const char* name = std::getenv("ADPCM8_LANES");
    // An empty value counts as unset and gives no warning.
    if (name == nullptr || *name == '\0') return *list.kernels[0];
    if (const lane_kernels* named = lane_kernels_named(name)) return *named;
    std::string names;
    for (int k = 0; k < list.count; ++k) names += std::string(k == 0 ? "" : ", ") + list.kernels[k]->name;
    std::fprintf(stderr, "adpcm8: warning: ADPCM8_LANES=%s is not a lane kernel that runs here (%s); using %s\n",
                 name, names.c_str(), list.kernels[0]->name);
    // A bad name costs only a warning, as the codes are the same.
    return *list.kernels[0];
}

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

#if defined(ADPCM8_X86_LANES) && __has_include(<sys/platform/x86.h>)
// The header's inline functions return C's _Bool, which clang++ lacks.
#if defined(__clang__)
#define _Bool bool
#endif
#include <sys/platform/x86.h>
#if defined(__clang__)
#undef _Bool
#endif
#endif

extern const lane_kernels portableLaneKernels;
#if defined(ADPCM8_X86_LANES)
extern const lane_kernels sse2LaneKernels;
extern const lane_kernels avx2LaneKernels;
extern const lane_kernels avx512vlLaneKernels;
#endif

namespace {

#if defined(ADPCM8_X86_LANES)
// Whether the processor and the system allow AVX2, as the C library found
// at start-up. The compiler's own check links in a constructor that asks
// the processor again at every start, a dozen CPUID instructions that each
// trap to the host in a virtual machine: a twentieth of the time of
// converting a short sound (docs/performance.md).
bool avx2_usable()
{
#if __has_include(<sys/platform/x86.h>)
    return CPU_FEATURE_ACTIVE(AVX2);
#else
    return __builtin_cpu_supports("avx2");
#endif
}

// The AVX-512 kernel's 256-bit registers need VL, its byte operations BW.
bool avx512vl_usable()
{
#if __has_include(<sys/platform/x86.h>)
    return CPU_FEATURE_ACTIVE(AVX512VL) && CPU_FEATURE_ACTIVE(AVX512BW);
#else
    return __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
#endif
}
#endif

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

} // namespace

const state_list& every_state() { return everyState; }

lane_kernel_list available_lane_kernels()
{
    lane_kernel_list list = {{}, 0};
#if defined(ADPCM8_X86_LANES)
    if (avx2_usable() && avx512vl_usable()) list.kernels[list.count++] = &avx512vlLaneKernels;
    if (avx2_usable()) list.kernels[list.count++] = &avx2LaneKernels;
    list.kernels[list.count++] = &sse2LaneKernels;
#endif
    list.kernels[list.count++] = &portableLaneKernels;
    return list;
}

const lane_kernels* lane_kernels_named(const char* name)
{
    const lane_kernel_list list = available_lane_kernels();
    for (int k = 0; k < list.count; ++k)
        if (std::strcmp(list.kernels[k]->name, name) == 0) return list.kernels[k];
    return nullptr;
}

const lane_kernels& chosen_lane_kernels()
{
    const lane_kernel_list list = available_lane_kernels();
    const char* name = std::getenv("ADPCM8_LANES");
    if (name == nullptr || *name == '\0') return *list.kernels[0];
    if (const lane_kernels* named = lane_kernels_named(name)) return *named;
    std::string names;
    for (int k = 0; k < list.count; ++k) names += std::string(k == 0 ? "" : ", ") + list.kernels[k]->name;
    std::fprintf(stderr, "adpcm8: warning: ADPCM8_LANES=%s is not a lane kernel that runs here (%s); using %s\n",
                 name, names.c_str(), list.kernels[0]->name);
    return *list.kernels[0];
}

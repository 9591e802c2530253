// SPDX-License-Identifier: MIT
// The AVX2 lane step built for AVX-512VL and BW as well: the same 256-bit
// operations, given 32 vector registers instead of 16. The states of four
// registers of lanes and all the step's constants then stay in registers,
// which makes the lanes faster (docs/performance.md). This file alone is
// built with those extensions; the kernel choice takes it only on
// processors that have them.
#include "codec/x86/avx2/lane_ops.h"

namespace {

struct avx512vl : avx2_ops {
    static constexpr const char* name = "avx512";
};

} // namespace

extern const lane_kernels avx512LaneKernels = lanes_of<avx512vl>::kernels;

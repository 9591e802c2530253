// SPDX-License-Identifier: MIT
// The lane step in AVX2: 32 lanes a register. This file alone is built with
// AVX2 enabled; the kernel choice takes it only on processors that have it.
#include "codec/x86/avx2/lane_ops.h"

namespace {

struct avx2 : avx2_ops {
    static constexpr const char* name = "avx2";
};

} // namespace

extern const lane_kernels avx2LaneKernels = lanes_of<avx2>::kernels;

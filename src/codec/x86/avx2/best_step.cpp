// SPDX-License-Identifier: MIT
// The least-squares coder's step built for AVX2: eight costs to a register
// in 32 bits, sixteen in 16. Only this file is built with -mavx2;
// best_kernels offers it only on processors that have it.
#define BEST_VECTOR_BYTES 32
#include "codec/best_step.h"

extern const best_kernel bestAvx2Kernel = {"avx2", best_step_rows<best_costs>};
extern const best_kernel bestAvx2NarrowKernel = {"avx2-16", best_step_rows<best_costs>,
                                                 best_step_rows<best_narrow_costs>,
                                                 best_step_rows<best_narrow_costs, true>};

// SPDX-License-Identifier: MIT
// The least-squares coder's step built for AVX-512 (F and BW): sixteen costs
// to a register in 32 bits, thirty-two in 16, and thirty-two registers. Only
// this file is built with those extensions; best_kernels offers it only on
// processors that have them.
#define BEST_VECTOR_BYTES 64
#include "codec/best_step.h"

extern const best_kernel bestAvx512Kernel = {"avx512", best_step_rows<best_costs>};
extern const best_kernel bestAvx512NarrowKernel = {"avx512-16", best_step_rows<best_costs>,
                                                   best_step_rows<best_narrow_costs>,
                                                   best_step_rows<best_narrow_costs, true>};

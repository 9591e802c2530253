// SPDX-License-Identifier: MIT
// The least-squares coder's portable step as the WebAssembly builds have it,
// in place of src/codec/best_step_portable.cpp: the same rows, two of the
// engine's vectors at a time, which it runs faster than one at a time
// (docs/performance.md, the page).
#define BEST_VECTOR_BYTES 32
#include "codec/best_step.h"

extern const best_kernel bestPortableKernel = {"portable", best_step_rows<best_costs>};
extern const best_kernel bestPortableNarrowKernel = {"portable-16", best_step_rows<best_costs>,
                                                     best_step_rows<best_narrow_costs>};

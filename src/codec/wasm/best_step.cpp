// SPDX-License-Identifier: MIT
// The least-squares coder's step for WebAssembly (-msimd128): the portable
// step's rows, two of the engine's vectors at a time, which it runs faster
// than one at a time (docs/performance.md, the page).
#define BEST_VECTOR_BYTES 32
#include "codec/best_step.h"

extern const best_kernel bestWasmKernel = {"wasm", best_step_rows<best_costs>};
extern const best_kernel bestWasmNarrowKernel = {"wasm-16", best_step_rows<best_costs>,
                                                 best_step_rows<best_narrow_costs>};

// SPDX-License-Identifier: MIT
// The least-squares coder's step as plain C++, for every processor: the
// compiler vectorises its rows for the instruction set the program is built
// for.
#define BEST_VECTOR_BYTES 16
#include "codec/best_step.h"

extern const best_kernel bestPortableKernel = {"portable", best_step_rows<best_costs>};
extern const best_kernel bestPortableNarrowKernel = {"portable-16", best_step_rows<best_costs>,
                                                     best_step_rows<best_narrow_costs>,
                                                     best_step_rows<best_narrow_costs, true>};

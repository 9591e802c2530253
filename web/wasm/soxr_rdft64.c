/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* libsoxr's table of FFT calls for its double-precision resampler, in place
 * of its fft4g64.c for WebAssembly: the same functions, each entry of the
 * type it is called through (src/rdft_t.h), since WebAssembly traps on a
 * call through a pointer of another type where native code gets by. */
#include <stdlib.h>
#include "filter.h"
#include "fft4g.c"
#include "soxr-config.h"

static void * setup(int length) { (void)length; return 0; }
static void delete_setup(void * setup) { (void)setup; }
static void forward(int length, void * setup, void * H, void * scratch)
{
  lsx_safe_rdft(length, 1, H); (void)setup; (void)scratch;
}
static void backward(int length, void * setup, void * H, void * scratch)
{
  lsx_safe_rdft(length, -1, H); (void)setup; (void)scratch;
}
static void reorder_back(int length, void * setup, void * H, void * scratch)
{
  (void)length; (void)setup; (void)H; (void)scratch;
}
static void convolve(int length, void * setup, void * H, void const * with)
{
  lsx_ordered_convolve(length, setup, H, with);
}
static void convolve_portion(int length, void * H, void const * with)
{
  lsx_ordered_partial_convolve(length, H, with);
}
static int multiplier(void) { return 2; }
static int flags(void) { return 0; }

typedef void (* fn_t)(void);
fn_t _soxr_rdft64_cb[] = {
  (fn_t)setup,
  (fn_t)setup,
  (fn_t)delete_setup,
  (fn_t)forward,
  (fn_t)forward,
  (fn_t)backward,
  (fn_t)backward,
  (fn_t)convolve,
  (fn_t)convolve_portion,
  (fn_t)multiplier,
  (fn_t)reorder_back,
  (fn_t)malloc,
  (fn_t)calloc,
  (fn_t)free,
  (fn_t)flags,
};

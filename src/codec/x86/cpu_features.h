// SPDX-License-Identifier: MIT
// Which x86 instruction sets the processor and the system allow, as the C
// library found at start-up. The compiler's own check links in a
// constructor that asks the processor again at every start, with CPUID
// instructions that each trap to the host in a virtual machine, a share of
// a short sound's conversion worth saving (docs/constants.md#cpuid). Where the
// C library does not tell, the compiler's check is the fallback.
#pragma once

#if __has_include(<sys/platform/x86.h>)
// The header's inline functions return C's _Bool, which clang++ lacks.
#if defined(__clang__)
#define _Bool bool
#endif
#include <sys/platform/x86.h>
#if defined(__clang__)
#undef _Bool
#endif
#define ADPCM8_CPU_HAS(feature, name) CPU_FEATURE_ACTIVE(feature)
#else
#define ADPCM8_CPU_HAS(feature, name) __builtin_cpu_supports(name)
#endif

inline bool cpu_has_avx2() { return ADPCM8_CPU_HAS(AVX2, "avx2"); }

// 512-bit registers with byte and word operations.
inline bool cpu_has_avx512f_bw() { return ADPCM8_CPU_HAS(AVX512F, "avx512f") && ADPCM8_CPU_HAS(AVX512BW, "avx512bw"); }

// The same operations on 256-bit registers too.
inline bool cpu_has_avx512vl_bw() { return ADPCM8_CPU_HAS(AVX512VL, "avx512vl") && ADPCM8_CPU_HAS(AVX512BW, "avx512bw"); }

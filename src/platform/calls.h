// SPDX-License-Identifier: MIT
// Which system calls the file layer and the converter may use. The Linux
// ones (unnamed temporaries named through /proc, populated mappings, the
// affinity mask, early write-out) are used on Linux unless the build asks
// for plain POSIX, as the posix preset does to run the fallbacks that other
// systems take.
#pragma once

#if defined(__linux__) && !defined(ADPCM8_PLAIN_POSIX)
#define ADPCM8_LINUX_CALLS 1
#else
#define ADPCM8_LINUX_CALLS 0
#endif

// SPDX-License-Identifier: MIT
// The device decoder compiled as C++, as PlatformIO and some IDEs compile the
// .c files of a C++ project.
#include "adpcm8_device.c"

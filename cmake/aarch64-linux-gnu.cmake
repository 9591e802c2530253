# SPDX-License-Identifier: MIT
# ARM64 Linux, cross-built with Debian's g++-aarch64-linux-gnu; the tests run
# the programs under qemu-aarch64 (qemu-user), which finds the target's
# shared libraries under the cross compiler's root (and libsndfile and
# libsoxr as the top CMakeLists.txt arranges). Its loader is told to look
# there first: once Debian's arm64 C library is installed too (multiarch),
# its default folders hold that one, of another build than this loader,
# and a program that forks with threads running then hangs.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib)

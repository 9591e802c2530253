# SPDX-License-Identifier: MIT
# Cross compiling for AVR with avr-gcc and avr-libc (Debian: gcc-avr,
# binutils-avr, avr-libc). The part is ADPCM8_AVR_MCU, an ATmega328P unless
# set otherwise.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR avr)
set(CMAKE_C_COMPILER avr-gcc)
set(CMAKE_CXX_COMPILER avr-g++)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(ADPCM8_AVR_MCU atmega328p CACHE STRING "AVR part to build for")
set(CMAKE_C_FLAGS_INIT "-mmcu=${ADPCM8_AVR_MCU}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-mmcu=${ADPCM8_AVR_MCU}")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

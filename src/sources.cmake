# SPDX-License-Identifier: MIT
# The library's sources, relative to src/ (the page builds the coders' own,
# codec/sources.cmake, as WebAssembly).
include(${CMAKE_CURRENT_LIST_DIR}/codec/sources.cmake)
# What a conversion is made of besides the coders, and the preparation of
# sound files of every format for it (--rate), which opens libsndfile and
# libsoxr when it is asked for.
set(adpcm8_conversion_sources conversion.cpp coding.cpp convert.cpp preview.cpp progress.cpp source_check.cpp
  prepare.cpp peak_choice.cpp ogg_pages.cpp convert_sound.cpp sound_libraries.cpp)
# The face's conversions of files, which the three programs are clients of,
# and the programs' own rooms: what each does first, the sound-file options
# and the failures' lines.
set(adpcm8_file_face_sources adpcm8_files.cpp)
set(adpcm8_program_sources program_info.cpp sound_options.cpp program_messages.cpp)
# The platform layer, by capability: files.h (sources, outputs, names),
# interrupts.h (the interrupts and their clean-ups), source_map.h, threads.h,
# library.h (dynamic loading), system.h (what the programs say); one folder
# for each system, and the files that every system shares.
set(adpcm8_platform_sources platform/interrupt_registry.cpp)
if(WIN32)
  list(APPEND adpcm8_platform_sources platform/windows/files.cpp platform/windows/outputs.cpp
    platform/windows/interrupts.cpp platform/no_source_map.cpp platform/windows/threads.cpp
    platform/windows/library.cpp platform/windows/system.cpp)
else()
  list(APPEND adpcm8_platform_sources platform/posix/files.cpp platform/posix/outputs.cpp
    platform/posix/interrupts.cpp platform/posix/source_map.cpp platform/posix/threads.cpp
    platform/posix/library.cpp platform/posix/system.cpp)
endif()
# The coders without the lane coder and the table of kernels, which picks
# both coders' kernels: what the benchmarks' converter with the serial coder
# (bench/serial_encode.cpp) shares with the programs.
set(adpcm8_laneless_codec_sources ${adpcm8_codec_sources})
list(REMOVE_ITEM adpcm8_laneless_codec_sources ${adpcm8_lane_sources} codec/kernels.cpp)

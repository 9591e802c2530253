# SPDX-License-Identifier: MIT
# The library's sources, relative to src/ (the page builds the coders' own,
# codec/sources.cmake, as WebAssembly).
include(${CMAKE_CURRENT_LIST_DIR}/codec/sources.cmake)
# What a conversion is made of besides the coders, and the preparation of
# sound files of every format for it (--rate), which opens libsndfile and
# libsoxr when it is asked for.
set(adpcm8_conversion_sources conversion.cpp coding.cpp convert.cpp preview.cpp progress.cpp source_check.cpp program_info.cpp
  prepare.cpp peak_choice.cpp ogg_pages.cpp convert_sound.cpp sound_options.cpp sound_libraries.cpp)
# The platform layer, one folder for each system: files, the mapping of
# sources, processors and waiting.
if(WIN32)
  set(adpcm8_platform_sources platform/windows/files.cpp platform/windows/source_map.cpp platform/windows/system.cpp)
else()
  set(adpcm8_platform_sources platform/posix/files.cpp platform/posix/source_map.cpp platform/posix/system.cpp
    platform/posix/library.cpp)
endif()
# The coders without the lane coder and the table of kernels, which picks
# both coders' kernels: what the benchmarks' converter with the serial coder
# (bench/serial_encode.cpp) shares with the programs.
set(adpcm8_laneless_codec_sources ${adpcm8_codec_sources})
list(REMOVE_ITEM adpcm8_laneless_codec_sources ${adpcm8_lane_sources} codec/kernels.cpp)

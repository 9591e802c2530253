# SPDX-License-Identifier: MIT
# The table of kernels, for both coders: one row for each instruction set,
# the best first. Each row builds its sources with its flags (and those that
# must be vectorised whatever the build type with -O3 too), for the
# processors of its ARCH only, and becomes a row of kernelSets in
# kernels.cpp, which offers it where CHECK holds at run time:
#
#   adpcm8_kernel_set(<name> [ARCH <arch>] [HEADER <header>] [CHECK <expression>]
#     [FLAGS <flag>...] [LANES <lane_kernels>] [BEST <best_kernel> <16-bit best_kernel>]
#     [SOURCES <source>...] [O3 <source>...])
#
# A row without ARCH is in every build, its sources in sources.cmake; a row
# without LANES or BEST takes the next row's kernels for that coder.
#
# The includer sets adpcm8_kernel_targets (what builds kernels.cpp and the
# rows' sources), adpcm8_kernel_dir (the folder the sources are relative to)
# and adpcm8_kernel_arch (x86_64, arm64, wasm, ...; empty: no row with ARCH).
set_property(GLOBAL PROPERTY adpcm8_kernel_declarations "")
set_property(GLOBAL PROPERTY adpcm8_kernel_rows "")
function(adpcm8_kernel_set name)
  cmake_parse_arguments(PARSE_ARGV 1 row "" "ARCH;HEADER;CHECK;LANES" "FLAGS;BEST;SOURCES;O3")
  if(row_ARCH AND NOT row_ARCH STREQUAL adpcm8_kernel_arch)
    return()
  endif()
  list(TRANSFORM row_SOURCES PREPEND ${adpcm8_kernel_dir}/)
  list(TRANSFORM row_O3 PREPEND ${adpcm8_kernel_dir}/)
  if(row_ARCH)
    foreach(target IN LISTS adpcm8_kernel_targets)
      target_sources(${target} PRIVATE ${row_SOURCES} ${row_O3})
    endforeach()
  endif()
  if(row_FLAGS)
    set_property(SOURCE ${row_SOURCES} ${row_O3} APPEND PROPERTY COMPILE_OPTIONS ${row_FLAGS})
  endif()
  if(row_O3)
    set_property(SOURCE ${row_O3} APPEND PROPERTY COMPILE_OPTIONS -O3)
  endif()
  set(declarations "")
  if(row_HEADER)
    string(APPEND declarations "#include \"${row_HEADER}\"\n")
  endif()
  set(lanes nullptr)
  if(row_LANES)
    string(APPEND declarations "extern const lane_kernels ${row_LANES};\n")
    set(lanes &${row_LANES})
  endif()
  set(best "nullptr, nullptr")
  if(row_BEST)
    list(GET row_BEST 0 wide)
    list(GET row_BEST 1 narrow)
    string(APPEND declarations "extern const best_kernel ${wide}, ${narrow};\n")
    set(best "&${wide}, &${narrow}")
  endif()
  if(NOT row_CHECK)
    set(row_CHECK true)
  endif()
  set_property(GLOBAL APPEND_STRING PROPERTY adpcm8_kernel_declarations "${declarations}")
  set_property(GLOBAL APPEND_STRING PROPERTY adpcm8_kernel_rows
    "    {\"${name}\", [] { return ${row_CHECK}; }, ${lanes}, ${best}},\n")
endfunction()

adpcm8_kernel_set(avx512 ARCH x86_64 HEADER codec/x86/cpu_features.h
  CHECK "cpu_has_avx2() && cpu_has_avx512f_bw() && cpu_has_avx512vl_bw()"
  FLAGS -mavx2 -mavx512f -mavx512bw -mavx512vl
  LANES avx512LaneKernels BEST bestAvx512Kernel bestAvx512NarrowKernel
  SOURCES codec/x86/avx512/lanes.cpp O3 codec/x86/avx512/best_step.cpp)
adpcm8_kernel_set(avx2 ARCH x86_64 HEADER codec/x86/cpu_features.h CHECK "cpu_has_avx2()" FLAGS -mavx2
  LANES avx2LaneKernels BEST bestAvx2Kernel bestAvx2NarrowKernel
  SOURCES codec/x86/avx2/lanes.cpp O3 codec/x86/avx2/best_step.cpp)
# Every x86-64 processor has SSE2; its least-squares step is the portable one.
adpcm8_kernel_set(sse2 ARCH x86_64 LANES sse2LaneKernels SOURCES codec/x86/sse2/lanes.cpp)
# The page's: the portable step's rows two of the engine's vectors at a time.
adpcm8_kernel_set(wasm ARCH wasm BEST bestWasmKernel bestWasmNarrowKernel O3 codec/wasm/best_step.cpp)
# Every processor's, last: what a build without the others codes with.
adpcm8_kernel_set(portable LANES portableLaneKernels BEST bestPortableKernel bestPortableNarrowKernel
  SOURCES codec/portable/lanes.cpp O3 codec/portable/best_step.cpp)

get_property(adpcm8_kernel_declarations GLOBAL PROPERTY adpcm8_kernel_declarations)
get_property(adpcm8_kernel_rows GLOBAL PROPERTY adpcm8_kernel_rows)
set(generated ${CMAKE_CURRENT_BINARY_DIR}/generated_kernels)
file(CONFIGURE OUTPUT ${generated}/kernel_declarations.inc CONTENT
  "/* Made from src/codec/kernels.cmake. */\n${adpcm8_kernel_declarations}")
file(CONFIGURE OUTPUT ${generated}/kernel_rows.inc CONTENT
  "/* Made from src/codec/kernels.cmake. */\n${adpcm8_kernel_rows}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_FILE})
foreach(target IN LISTS adpcm8_kernel_targets)
  target_include_directories(${target} PRIVATE ${generated})
endforeach()

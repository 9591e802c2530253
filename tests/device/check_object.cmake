# SPDX-License-Identifier: MIT
# Checks a cross-built decoder library: nothing undefined (no libc call, no
# helper from libgcc) and no static RAM.
#   cmake -DNM=... -DOBJDUMP=... -DLIBRARY=... -DRAM_SECTIONS=<regex> -P check_object.cmake
execute_process(COMMAND ${NM} -u ${LIBRARY} OUTPUT_VARIABLE undefined RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REGEX REPLACE "[^\n]*:\n" "" undefined "${undefined}")
string(STRIP "${undefined}" undefined)
if(undefined)
  message(FATAL_ERROR "undefined in ${LIBRARY}:\n${undefined}")
endif()

# Sections that would sit in RAM: data, bss and, on AVR, read-only data,
# which avr-gcc copies to RAM too (PROGMEM keeps a table out of it).
execute_process(COMMAND ${OBJDUMP} -h ${LIBRARY} OUTPUT_VARIABLE sections)
string(REGEX MATCHALL " (${RAM_SECTIONS})[^ ]* +0*[1-9a-f][0-9a-f]* " in_ram "${sections}")
if(in_ram)
  message(FATAL_ERROR "static RAM in ${LIBRARY}: ${in_ram}")
endif()
get_filename_component(name ${LIBRARY} NAME)
message("${name}: nothing undefined, no static RAM")

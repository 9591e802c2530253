# SPDX-License-Identifier: MIT
# Compiles the library's example EXAMPLE, as installed in SKETCHBOOK (or the
# sketch SKETCH, when given), for the board FQBN (an Arduino Uno when not
# given) with arduino-builder (BUILDER), the hardware folders HARDWARE, into
# BUILD, with all warnings on. Fails on any warning from the library or the
# sketch, and prints the flash and RAM the sketch takes.
#
# Debian's AVR core needs DECIMAL_DIG defined for its WString.cpp; that is a
# fault of Debian's core alone, mended here by the same flag a user of it
# would pass.
if(NOT FQBN)
  set(FQBN arduino:avr:uno)
endif()
if(NOT SKETCH)
  set(SKETCH ${SKETCHBOOK}/libraries/adpcm8/examples/${EXAMPLE}/${EXAMPLE}.ino)
endif()
get_filename_component(EXAMPLE ${SKETCH} NAME_WE)
file(REMOVE_RECURSE ${BUILD})
file(MAKE_DIRECTORY ${BUILD})
set(library ${SKETCHBOOK}/libraries/adpcm8)
set(args -compile -warnings all -fqbn ${FQBN} -tools /usr/bin -libraries ${SKETCHBOOK}/libraries
         -build-path ${BUILD} -prefs=compiler.cpp.extra_flags=-DDECIMAL_DIG=17)
foreach(folder IN LISTS HARDWARE)
  list(APPEND args -hardware ${folder})
endforeach()
execute_process(COMMAND ${BUILDER} ${args} ${SKETCH}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "arduino-builder failed on ${EXAMPLE} for ${FQBN}")
endif()
# Warnings name the file they are in: the sketch is copied to BUILD/sketch.
string(REGEX MATCHALL "[^\n]*(${library}|/sketch/)[^\n]*warning:[^\n]*" ours "${out}")
if(ours)
  message(FATAL_ERROR "warnings in the library or the sketch:\n${ours}")
endif()
if(NOT EXISTS ${BUILD}/${EXAMPLE}.ino.elf)
  message(FATAL_ERROR "no ${EXAMPLE}.ino.elf")
endif()
string(REGEX MATCH "Sketch uses ([0-9]+) bytes" flash "${out}")
set(flash ${CMAKE_MATCH_1})
string(REGEX MATCH "Global variables use ([0-9]+) bytes" ram "${out}")
set(ram ${CMAKE_MATCH_1})
message(STATUS "${EXAMPLE} for ${FQBN}: ${flash} bytes of flash, ${ram} bytes of RAM")

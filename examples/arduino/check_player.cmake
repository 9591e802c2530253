# SPDX-License-Identifier: MIT
# Builds a sketch on the player for one board and checks under simavr that
# it plays adpcm8-decode's previews, write for write, clock / rate cycles
# apart.
#
# The sketch is the library's example EXAMPLE as installed in SKETCHBOOK,
# beside a sounds.h that EMBED makes from SOUNDS (at RATE, with --rate,
# when given; else the WAVE files' own rate, 8000 Hz), built for FQBN into
# WORK with arduino-builder (BUILDER, the hardware folders HARDWARE). It
# runs under AVR_PWM on the chip MCU at CLOCK Hz for CYCLES cycles,
# recording the writes to the duty register REGISTER and the runs of the
# interrupt at VECTOR; BUTTONS are avr_pwm's pins pulled low, and
# NOT_BEFORE the cycle before which no sound may start. CHECK_PWM then
# holds the writes to the previews of PLAYED, in the order played, each
# converted by ADPCM8 (at RATE) and decoded by ADPCM8_DECODE, and the
# interrupt at VECTOR must have run once for each write after the set-up's.
# SOUNDS and PLAYED may be lists with | between the files.
string(REPLACE "|" ";" SOUNDS "${SOUNDS}")
string(REPLACE "|" ";" PLAYED "${PLAYED}")
file(REMOVE_RECURSE ${WORK})
set(sketch_dir ${WORK}/${EXAMPLE})
file(MAKE_DIRECTORY ${sketch_dir})
file(COPY ${SKETCHBOOK}/libraries/adpcm8/examples/${EXAMPLE}/${EXAMPLE}.ino DESTINATION ${sketch_dir})
set(rate_options "")
set(rate 8000)
if(RATE)
  set(rate_options --rate ${RATE})
  set(rate ${RATE})
endif()
# Run beside the sounds, so that the header names them without this
# machine's paths.
list(GET SOUNDS 0 first)
get_filename_component(sound_dir ${first} DIRECTORY)
execute_process(COMMAND ${EMBED} ${rate_options} ${sketch_dir}/sounds.h - ${SOUNDS}
                WORKING_DIRECTORY ${sound_dir} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "adpcm8-embed failed")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -DBUILDER=${BUILDER} "-DHARDWARE=${HARDWARE}" -DSKETCHBOOK=${SKETCHBOOK}
                        -DSKETCH=${sketch_dir}/${EXAMPLE}.ino -DFQBN=${FQBN} -DBUILD=${WORK}/build
                        -P ${CMAKE_CURRENT_LIST_DIR}/build_sketch.cmake
                OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
string(REGEX MATCH "-- [^\n]*bytes of flash[^\n]*" size "${out}")
message("${size}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${out}")
endif()

set(previews "")
set(index 0)
foreach(sound IN LISTS PLAYED)
  math(EXPR index "${index} + 1")
  execute_process(COMMAND ${ADPCM8} ${rate_options} ${sound} ${WORK}/${index} OUTPUT_QUIET RESULT_VARIABLE status)
  if(status EQUAL 0)
    execute_process(COMMAND ${ADPCM8_DECODE} ${WORK}/${index}.dat ${WORK}/${index}.wav OUTPUT_QUIET
                    RESULT_VARIABLE status)
  endif()
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the preview of ${sound} failed")
  endif()
  list(APPEND previews ${WORK}/${index}.wav)
endforeach()

execute_process(COMMAND ${AVR_PWM} ${MCU} ${CLOCK} ${WORK}/build/${EXAMPLE}.ino.elf ${WORK}/writes.txt ${CYCLES}
                        ${REGISTER} ${VECTOR} ${BUTTONS}
                OUTPUT_VARIABLE out ERROR_VARIABLE error RESULT_VARIABLE status)
string(REGEX MATCH "interrupt: [^\n]*" figures "${out}")
message(STATUS "${MCU} at ${rate} Hz, ${figures}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${AVR_PWM} failed: ${error}")
endif()
set(not_before "")
if(NOT_BEFORE)
  set(not_before --not-before ${NOT_BEFORE})
endif()
execute_process(COMMAND ${CHECK_PWM} ${not_before} ${WORK}/writes.txt ${CLOCK} ${rate} ${previews}
                OUTPUT_VARIABLE out RESULT_VARIABLE status)
message(STATUS "${out}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "not the previews")
endif()
# The set-up writes the duty once and each run of the sample interrupt once
# more (the last run may be cut short after its write): runs that do not
# match the writes mean that VECTOR is not the sample interrupt's.
string(REGEX MATCH "interrupt: ([0-9]+) runs" runs "${figures}")
set(runs ${CMAKE_MATCH_1})
file(STRINGS ${WORK}/writes.txt writes)
list(LENGTH writes write_count)
math(EXPR unmatched "${write_count} - 1 - ${runs}")
if(unmatched LESS 0 OR unmatched GREATER 1)
  message(FATAL_ERROR "${write_count} writes to the duty and ${runs} runs of the interrupt at ${VECTOR}: "
                      "that is not the sample interrupt's vector")
endif()

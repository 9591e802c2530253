# SPDX-License-Identifier: MIT
# check_player.cmake on the longest sound a board's FLASH holds, to within
# 64 bytes: PlaySound is built once with a sound of two samples to find
# the flash the rest takes, then a sound of the flash left, made with SOX,
# is built and played. The other variables are check_player.cmake's.
file(MAKE_DIRECTORY ${WORK}_sounds)
set(tiny ${WORK}_sounds/tiny.wav)
execute_process(COMMAND ${SOX} -r 8000 -n -b 8 -e unsigned ${tiny} synth 2s sine 440 RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "sox failed")
endif()
file(REMOVE_RECURSE ${WORK}_tiny)
file(MAKE_DIRECTORY ${WORK}_tiny/${EXAMPLE})
file(COPY ${SKETCHBOOK}/libraries/adpcm8/examples/${EXAMPLE}/${EXAMPLE}.ino DESTINATION ${WORK}_tiny/${EXAMPLE})
execute_process(COMMAND ${EMBED} ${WORK}_tiny/${EXAMPLE}/sounds.h - tiny.wav WORKING_DIRECTORY ${WORK}_sounds
                RESULT_VARIABLE status)
execute_process(COMMAND ${CMAKE_COMMAND} -DBUILDER=${BUILDER} "-DHARDWARE=${HARDWARE}" -DSKETCHBOOK=${SKETCHBOOK}
                        -DSKETCH=${WORK}_tiny/${EXAMPLE}/${EXAMPLE}.ino -DFQBN=${FQBN} -DBUILD=${WORK}_tiny/build
                        -P ${CMAKE_CURRENT_LIST_DIR}/build_sketch.cmake
                OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
string(REGEX MATCH "([0-9]+) bytes of flash" size "${out}")
if(NOT status EQUAL 0 OR NOT size)
  message(FATAL_ERROR "${out}")
endif()
math(EXPR samples "2 * (${FLASH} - ${CMAKE_MATCH_1} - 64)")
math(EXPR seconds_tenths "${samples} / 800")
message(STATUS "the rest takes ${CMAKE_MATCH_1} bytes: a sound of ${samples} samples, ${seconds_tenths} tenths of a second")
set(longest ${WORK}_sounds/longest.wav)
execute_process(COMMAND ${SOX} -r 8000 -n -b 8 -e unsigned ${longest} synth ${samples}s sine 200:3000 vol 0.6
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "sox failed")
endif()
set(SOUNDS ${longest})
set(PLAYED ${longest})
math(EXPR CYCLES "(${samples} + 2000) * (${CLOCK} / 8000)")
include(${CMAKE_CURRENT_LIST_DIR}/check_player.cmake)

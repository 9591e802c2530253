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
# adpcm8-embed --board takes this sound for the board, and refuses one of
# 200 bytes more, which the flash can't hold.
set(longer ${WORK}_sounds/longer.wav)
math(EXPR more "${samples} + 400")
execute_process(COMMAND ${SOX} -r 8000 -n -b 8 -e unsigned ${longer} synth ${more}s sine 200:3000 vol 0.6
                RESULT_VARIABLE status)
execute_process(COMMAND ${EMBED} --board ${FQBN} ${WORK}_sounds/fits.h - ${longest} RESULT_VARIABLE fits
                OUTPUT_VARIABLE fits_out)
execute_process(COMMAND ${EMBED} --board ${FQBN} ${WORK}_sounds/too_long.h - ${longer} RESULT_VARIABLE refused
                OUTPUT_VARIABLE refused_out)
if(NOT status EQUAL 0 OR NOT fits EQUAL 0 OR NOT refused EQUAL 255 OR EXISTS ${WORK}_sounds/too_long.h
   OR NOT refused_out MATCHES "^adpcm8-embed: the sounds take [0-9,]+ bytes, more than the [0-9,]+ an .* holds beside its player\n$")
  message(FATAL_ERROR "adpcm8-embed --board ${FQBN}: ${fits_out}${refused_out}")
endif()
set(SOUNDS ${longest})
set(PLAYED ${longest})
math(EXPR CYCLES "(${samples} + 2000) * (${CLOCK} / 8000)")
include(${CMAKE_CURRENT_LIST_DIR}/check_player.cmake)

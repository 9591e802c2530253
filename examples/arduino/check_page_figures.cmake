# SPDX-License-Identifier: MIT
# The page's figures for the board FQBN (its list in PAGE_JS: the flash a
# sketch may take, and what the player and the core take of it) against
# PlaySound as installed in SKETCHBOOK, compiled with a sound of two
# samples (made with SOX, embedded with EMBED) by arduino-builder (BUILDER,
# the hardware folders HARDWARE) in WORK. The page's player figure must be
# within 16 bytes of the measured one, its flash arduino-builder's maximum.
file(READ ${PAGE_JS} page)
string(REGEX MATCH "fqbn: '${FQBN}',[ \n]*flash: ([0-9]+), player: ([0-9]+)" entry "${page}")
if(NOT entry)
  message(FATAL_ERROR "the page lists no ${FQBN}")
endif()
set(page_flash ${CMAKE_MATCH_1})
set(page_player ${CMAKE_MATCH_2})
string(REGEX MATCH "const bytes_per_sound = ([0-9]+);" per_sound "${page}")
set(per_sound ${CMAKE_MATCH_1})

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/PlaySound)
execute_process(COMMAND ${SOX} -r 8000 -n -b 8 -e unsigned ${WORK}/t.wav synth 2s sine 440 RESULT_VARIABLE status)
file(COPY ${SKETCHBOOK}/libraries/adpcm8/examples/PlaySound/PlaySound.ino DESTINATION ${WORK}/PlaySound)
execute_process(COMMAND ${EMBED} ${WORK}/PlaySound/sounds.h - t.wav WORKING_DIRECTORY ${WORK} RESULT_VARIABLE embedded)
if(NOT status EQUAL 0 OR NOT embedded EQUAL 0)
  message(FATAL_ERROR "no sound")
endif()
file(STRINGS ${WORK}/PlaySound/sounds.h size_line REGEX "#define sound_t_size")
string(REGEX MATCH "\\)([0-9]+)\\)" size "${size_line}")
set(codes ${CMAKE_MATCH_1})
execute_process(COMMAND ${CMAKE_COMMAND} -DBUILDER=${BUILDER} "-DHARDWARE=${HARDWARE}" -DSKETCHBOOK=${SKETCHBOOK}
                        -DSKETCH=${WORK}/PlaySound/PlaySound.ino -DFQBN=${FQBN} -DBUILD=${WORK}/build
                        -P ${CMAKE_CURRENT_LIST_DIR}/build_sketch.cmake
                OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
string(REGEX MATCH "Sketch uses ([0-9]+) bytes[^\n]*Maximum is ([0-9]+) bytes" used "${out}")
if(NOT status EQUAL 0 OR NOT used)
  message(FATAL_ERROR "${out}")
endif()
# The codes, the sound's share ("t" and its 0) and the rest.
math(EXPR player "${CMAKE_MATCH_1} - ${codes} - ${per_sound} - 2")
math(EXPR off "${page_player} - ${player}")
message(STATUS "${FQBN}: the player and the core take ${player} bytes, the page says ${page_player}; "
               "a sketch may take ${CMAKE_MATCH_2}, the page says ${page_flash}")
if(NOT page_flash EQUAL CMAKE_MATCH_2 OR off GREATER 16 OR off LESS -16)
  message(FATAL_ERROR "the page's figures for ${FQBN} are not what it takes")
endif()

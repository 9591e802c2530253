# SPDX-License-Identifier: MIT
# Runs PLAYER and checks that the samples it plays (its standard output, or
# the file PLAYED) are those of adpcm8-decode's previews of SOUNDS, one after
# the other: each converted by ADPCM8 and decoded by ADPCM8_DECODE. IDLE, in
# hex, is what a player writes before the first sound (a PWM's idle level).
set(work ${CMAKE_CURRENT_BINARY_DIR}/playback)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})

set(expected "${IDLE}")
set(index 0)
foreach(sound IN LISTS SOUNDS)
  math(EXPR index "${index} + 1")
  execute_process(COMMAND ${ADPCM8} ${sound} ${work}/${index} RESULT_VARIABLE status)
  if(status EQUAL 0)
    execute_process(COMMAND ${ADPCM8_DECODE} ${work}/${index}.dat ${work}/${index}.wav RESULT_VARIABLE status)
  endif()
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the preview of ${sound} failed")
  endif()
  # The samples follow the 44-byte header.
  file(READ ${work}/${index}.wav preview OFFSET 44 HEX)
  string(APPEND expected "${preview}")
endforeach()

if(PLAYED)
  execute_process(COMMAND ${PLAYER} RESULT_VARIABLE status)
  set(output ${PLAYED})
else()
  set(output ${work}/played.raw)
  execute_process(COMMAND ${PLAYER} OUTPUT_FILE ${output} RESULT_VARIABLE status)
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PLAYER} failed: ${status}")
endif()
file(READ ${output} played HEX)

string(LENGTH "${expected}" expected_length)
string(LENGTH "${played}" played_length)
math(EXPR expected_samples "${expected_length} / 2")
math(EXPR played_samples "${played_length} / 2")
if(NOT played STREQUAL expected)
  message(FATAL_ERROR "played ${played_samples} samples that differ from the ${expected_samples} of the previews")
endif()
message(STATUS "${played_samples} samples, as in the previews")

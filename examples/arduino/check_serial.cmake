# SPDX-License-Identifier: MIT
# Runs PLAYER, which records what DecodeToSerial sends on the serial port in
# PRINTED, and checks that it is the sketch's heading for SOUND and then,
# one a line, the samples of adpcm8-decode's preview of it (SOUND converted
# by ADPCM8 and decoded by ADPCM8_DECODE).
set(work ${CMAKE_CURRENT_BINARY_DIR}/serial)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
execute_process(COMMAND ${ADPCM8} ${SOUND} ${work}/sound RESULT_VARIABLE status)
if(status EQUAL 0)
  execute_process(COMMAND ${ADPCM8_DECODE} ${work}/sound.dat ${work}/sound.wav RESULT_VARIABLE status)
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the preview of ${SOUND} failed")
endif()
file(READ ${work}/sound.wav preview OFFSET 44 HEX)
string(REGEX MATCHALL ".." preview "${preview}")
list(LENGTH preview count)
get_filename_component(name ${SOUND} NAME_WE)
set(expected "# ${name}: ${count} samples\n")
foreach(byte IN LISTS preview)
  math(EXPR sample "0x${byte}")
  string(APPEND expected "${sample}\n")
endforeach()

execute_process(COMMAND ${PLAYER} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PLAYER} failed: ${status}")
endif()
# Serial.println ends its lines with \r\n.
file(READ ${PRINTED} printed)
string(REPLACE "\r" "" printed "${printed}")
if(NOT printed STREQUAL expected)
  string(LENGTH "${printed}" length)
  message(FATAL_ERROR "printed ${length} characters other than the ${count} samples of the preview")
endif()
message(STATUS "${count} samples printed, as in the preview")

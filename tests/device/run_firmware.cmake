# SPDX-License-Identifier: MIT
# Runs a test firmware under its emulator, compares what it wrote with the
# host's samples byte for byte, and prints the figures it reported: the
# stack of the decoder and, from simavr's cycle counter, the cycles per
# sample of each timed chunk.
#   cmake -DCOMMAND=<emulator command, words parted by |> -DOUTPUT=... -DEXPECTED=...
#         -DLABEL=... -DCHUNK_SAMPLES=... -P run_firmware.cmake
string(REPLACE "|" ";" COMMAND "${COMMAND}")
file(REMOVE ${OUTPUT})
execute_process(COMMAND ${COMMAND} TIMEOUT 60
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${LABEL}: the emulator ended with ${status}\n${out}${err}")
endif()
if(NOT EXISTS ${OUTPUT})
  message(FATAL_ERROR "${LABEL}: no output\n${out}${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${EXPECTED} RESULT_VARIABLE differ)
file(SIZE ${OUTPUT} output_size)
file(SIZE ${EXPECTED} expected_size)
if(differ)
  message(FATAL_ERROR "${LABEL}: the samples differ from the host's "
    "(${output_size} bytes written, ${expected_size} expected)")
endif()

# hundredths -> "12.34"
function(decimal hundredths result)
  math(EXPR whole "${hundredths} / 100")
  math(EXPR rest "${hundredths} % 100")
  if(rest LESS 10)
    set(rest "0${rest}")
  endif()
  set(${result} "${whole}.${rest}" PARENT_SCOPE)
endfunction()

set(figures "${LABEL}: all ${output_size} bytes equal the host's")
if("${out}${err}" MATCHES "(GPIOR2 |stack: )([0-9]+)")
  string(APPEND figures "; stack ${CMAKE_MATCH_2} bytes")
endif()

# Timing marks come in pairs around each timed call: chunks 1 to 127 of the
# sound, 128 the random chunk through adpcm8_decode, 129 the same through
# adpcm8_decode_code, one code at a time; where the firmware takes the
# random chunk in parts, each part has its pair.
string(REGEX MATCHALL "GPIOR1 [0-9]+ at cycle [0-9]+" marks "${out}")
set(start "")
set(sound_cycles 0)
set(sound_chunks 0)
foreach(call buffer code)
  set(random_${call}_cycles 0)
  set(random_${call}_parts 0)
endforeach()
foreach(mark IN LISTS marks)
  string(REGEX MATCH "GPIOR1 ([0-9]+) at cycle ([0-9]+)" _ "${mark}")
  if(start STREQUAL "")
    set(start ${CMAKE_MATCH_2})
    continue()
  endif()
  math(EXPR hundredths "(${CMAKE_MATCH_2} - ${start}) * 100 / ${CHUNK_SAMPLES}")
  set(start "")
  if(CMAKE_MATCH_1 LESS 128)
    math(EXPR sound_cycles "${sound_cycles} + ${hundredths}")
    math(EXPR sound_chunks "${sound_chunks} + 1")
    if(NOT DEFINED sound_min OR hundredths LESS sound_min)
      set(sound_min ${hundredths})
    endif()
    if(NOT DEFINED sound_max OR hundredths GREATER sound_max)
      set(sound_max ${hundredths})
    endif()
  else()
    if(CMAKE_MATCH_1 EQUAL 128)
      set(call buffer)
    else()
      set(call code)
    endif()
    math(EXPR random_${call}_cycles "${random_${call}_cycles} + ${hundredths}")
    math(EXPR random_${call}_parts "${random_${call}_parts} + 1")
  endif()
endforeach()
foreach(call buffer code)
  if(random_${call}_parts GREATER 0)
    math(EXPR mean "${random_${call}_cycles} / ${random_${call}_parts}")
    decimal(${mean} random_${call})
  endif()
endforeach()
if(sound_chunks GREATER 0)
  math(EXPR sound_mean "${sound_cycles} / ${sound_chunks}")
  decimal(${sound_mean} sound_mean)
  decimal(${sound_min} sound_min)
  decimal(${sound_max} sound_max)
  string(APPEND figures "\n${LABEL}: cycles per sample, adpcm8_decode: sound ${sound_mean}"
    " (chunks ${sound_min} to ${sound_max}), random codes ${random_buffer};"
    " adpcm8_decode_code with its loop: random codes ${random_code}")
endif()
message("${figures}")

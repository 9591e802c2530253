# SPDX-License-Identifier: MIT
# Prints the flash of the decoder's two paths, each in a firmware that links
# nothing else of it: adpcm8_decoder_init, the call and the table it reads.
#   cmake -DNM=... -DLABEL=... -DBUFFER=<firmware> -DCODE=<firmware> -P flash_size.cmake
function(flash firmware call path)
  execute_process(COMMAND ${NM} -S ${firmware} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT symbols MATCHES " ${call}\n")
    message(FATAL_ERROR "no ${call} in ${firmware}")
  endif()
  set(total 0)
  set(parts "")
  foreach(name adpcm8_decoder_init adpcm8_decode adpcm8_decode_code stepsizeTable codeTable)
    if(symbols MATCHES "[0-9a-f]+ ([0-9a-f]+) [A-Za-z] ${name}\n")
      math(EXPR size "0x${CMAKE_MATCH_1}")
      math(EXPR total "${total} + ${size}")
      list(APPEND parts "${name} ${size}")
    endif()
  endforeach()
  list(JOIN parts ", " parts)
  message("${LABEL}: flash of the ${path} path ${total} bytes (${parts})")
endfunction()

flash(${BUFFER} adpcm8_decode buffer)
flash(${CODE} adpcm8_decode_code code-at-a-time)

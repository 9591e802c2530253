# Prints the flash of the buffer path: the sizes of adpcm8_decoder_init,
# adpcm8_decode and the table they read, in a firmware that links nothing
# else of the decoder.
#   cmake -DNM=... -DFIRMWARE=... -DLABEL=... -P flash_size.cmake
execute_process(COMMAND ${NM} -S ${FIRMWARE} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${FIRMWARE}")
endif()
set(total 0)
set(parts "")
foreach(name adpcm8_decoder_init adpcm8_decode adpcm8_decode_code stepsizeTable codeTable)
  if(symbols MATCHES "[0-9a-f]+ ([0-9a-f]+) [A-Za-z] ${name}\n")
    math(EXPR size "0x${CMAKE_MATCH_1}")
    math(EXPR total "${total} + ${size}")
    string(APPEND parts " ${name} ${size},")
  endif()
endforeach()
if(NOT symbols MATCHES " adpcm8_decode\n")
  message(FATAL_ERROR "no adpcm8_decode in ${FIRMWARE}")
endif()
string(REGEX REPLACE ",$" "" parts "${parts}")
message("${LABEL}: flash of the buffer path ${total} bytes (${parts})")

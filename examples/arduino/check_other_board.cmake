# SPDX-License-Identifier: MIT
# Compiles SKETCH with COMPILER, which is no AVR compiler, and the library's
# src/ folder INCLUDE: it must fail with one error, the player's own #error
# naming the boards it plays on.
execute_process(COMMAND ${COMPILER} -fsyntax-only -I${INCLUDE} -x c++ ${SKETCH}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
# The message's ; would split the list of errors.
string(REPLACE ";" "," out "${out}")
string(REGEX MATCHALL "error:[^\n]*" errors "${out}")
list(LENGTH errors count)
if(status EQUAL 0 OR NOT count EQUAL 1 OR NOT out MATCHES "#error \"Adpcm8Player plays on AVR boards")
  message(FATAL_ERROR "not the one #error for other boards:\n${out}")
endif()

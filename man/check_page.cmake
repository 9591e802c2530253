# SPDX-License-Identifier: MIT
# Renders PAGE with groff, all warnings on, and fails on any word on
# standard error or a failed run.
if(NOT GROFF)
  message(FATAL_ERROR "groff not found: install it to check the man pages")
endif()
execute_process(COMMAND ${GROFF} -man -ww -z ${PAGE} RESULT_VARIABLE status ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "${PAGE}: groff status ${status}\n${warnings}")
endif()

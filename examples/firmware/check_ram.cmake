# SPDX-License-Identifier: MIT
# Checks with NM that the firmware FIRMWARE keeps its embedded sounds, their
# sizes, their table and their names out of RAM: no symbol of the PREFIX in
# data or bss, and with WHOLE (on AVR) no symbol there at all. On AVR,
# read-only data is copied to RAM too: it shows as data, or as r/R in an
# object. Symbols of the PREFIX must be there, in flash. The linker's own
# markers (_edata, __bss_start) are no storage.
execute_process(COMMAND ${NM} ${FIRMWARE} RESULT_VARIABLE status OUTPUT_VARIABLE symbols)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} ${FIRMWARE} failed")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(in_ram "")
set(in_flash 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-f]+ ([A-Za-z]) (.+)$")
    set(type ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    set(ours OFF)
    if(name MATCHES "^${PREFIX}_")
      set(ours ON)
    endif()
    if(type MATCHES "[DdBbGgSs]" AND (ours OR (WHOLE AND NOT name MATCHES "^_e?data$|^_end$|^__")))
      list(APPEND in_ram "${name} (${type})")
    elseif(ours AND type MATCHES "[Tt]|[Rr]")
      math(EXPR in_flash "${in_flash} + 1")
    endif()
  endif()
endforeach()
if(in_ram)
  message(FATAL_ERROR "in RAM: ${in_ram}")
endif()
if(in_flash EQUAL 0)
  message(FATAL_ERROR "no ${PREFIX}_ symbol in flash")
endif()
message(STATUS "nothing in RAM; ${in_flash} symbols of the sounds in flash")

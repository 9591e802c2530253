# SPDX-License-Identifier: MIT
# Fails when the library holds writable data or bss beyond the interrupts'
# and faults' handler tables, each named here: any other mutable state at
# file scope would be shared by two conversions in one process. Read-only
# data with relocations (.data.rel.ro) is constant once the program starts.
# LIBRARY is the library, OBJDUMP the tool that lists its symbols.
set(handler_tables
  pendingOutputs writingThread handlers_installed outputsLock # the file layer's interrupt handler
  mappedBegin mappedEnd mappedShrank entryTaken pageSize catching # the source map's bus-error handler
  cleanUps # the clean-ups that the interrupt handlers run
  lineShown # the progress line, cleared by one of those clean-ups
  pendingTemporaries pendingLock handler_installed) # the same on Windows
# The C++ runtime's own, pulled in by inline functions and exceptions.
set(runtime "__waiter_pool_base|DW\\.ref\\.")
execute_process(COMMAND ${OBJDUMP} -t -C ${LIBRARY} OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} could not list ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${table}")
list(JOIN handler_tables "|" allowed)
set(found "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES " O \\.(data|bss|tdata|tbss)" OR line MATCHES "\\.data\\.rel\\.ro")
    continue()
  endif()
  if(line MATCHES "${runtime}")
    continue()
  endif()
  # The symbol, or where it is a static local or guard variable, its name.
  if(line MATCHES "(::|^| )(${allowed})$" OR line MATCHES "guard variable for .*::(${allowed})$")
    continue()
  endif()
  string(APPEND found "\n  ${line}")
endforeach()
if(found)
  message(FATAL_ERROR "writable state that no handler needs:${found}")
endif()

# SPDX-License-Identifier: MIT
# Configures the example firmware in SOURCE into a fresh BUILD folder with
# GENERATOR and the cache OPTIONS, builds it, and runs its tests.
#
# With STRICT, one of adpcm8's installed toolchain files, the build uses a
# strict toolchain file made from it, as many cross builds have: packages
# are looked for only under the target's root, TARGET_ROOT.
file(REMOVE_RECURSE ${BUILD})
if(STRICT)
  set(toolchain ${BUILD}-toolchain.cmake)
  file(WRITE ${toolchain} "include(${STRICT})
set(CMAKE_FIND_ROOT_PATH ${TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
")
  list(APPEND OPTIONS -DCMAKE_TOOLCHAIN_FILE=${toolchain})
endif()
foreach(step
    "${CMAKE_COMMAND};-S;${SOURCE};-B;${BUILD};-G;${GENERATOR};${OPTIONS}"
    "${CMAKE_COMMAND};--build;${BUILD}"
    "${CTEST};--test-dir;${BUILD};--output-on-failure;--no-tests=error")
  execute_process(COMMAND ${step} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed: ${step}")
  endif()
endforeach()

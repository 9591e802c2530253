# Configures the example firmware in SOURCE into a fresh BUILD folder with
# GENERATOR and the cache OPTIONS, builds it, and runs its tests.
file(REMOVE_RECURSE ${BUILD})
foreach(step
    "${CMAKE_COMMAND};-S;${SOURCE};-B;${BUILD};-G;${GENERATOR};${OPTIONS}"
    "${CMAKE_COMMAND};--build;${BUILD}"
    "${CTEST};--test-dir;${BUILD};--output-on-failure;--no-tests=error")
  execute_process(COMMAND ${step} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed: ${step}")
  endif()
endforeach()

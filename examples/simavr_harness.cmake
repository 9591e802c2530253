# SPDX-License-Identifier: MIT
# simavr_harness(<name>): the simavr harness tests/device/<name>.c (avr_run,
# avr_record, avr_pwm) as a program of this build, made by whichever folder
# asks first; pwm_checker(): check_pwm, which holds avr_pwm's record to the
# previews, the same way. Needs simavr's and libelf's headers and libraries (Debian:
# libsimavr-dev libelf-dev).
include_guard(GLOBAL)

function(simavr_harness name)
  if(TARGET ${name})
    return()
  endif()
  find_path(SIMAVR_INCLUDE_DIR sim_avr.h PATH_SUFFIXES simavr REQUIRED)
  find_library(SIMAVR_LIBRARY simavr REQUIRED)
  find_library(ELF_LIBRARY elf REQUIRED)
  add_executable(${name} ${PROJECT_SOURCE_DIR}/tests/device/${name}.c)
  target_include_directories(${name} SYSTEM PRIVATE ${SIMAVR_INCLUDE_DIR})
  target_link_libraries(${name} PRIVATE ${SIMAVR_LIBRARY} ${ELF_LIBRARY})
endfunction()

function(pwm_checker)
  if(NOT TARGET check_pwm)
    add_executable(check_pwm ${PROJECT_SOURCE_DIR}/tests/device/check_pwm.cpp)
  endif()
endfunction()

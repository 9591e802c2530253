# SPDX-License-Identifier: MIT
# A consumer with the adpcm8_add_sounds CALL given (CMake commands on one
# line, each put on its own), written into BUILD with a main.c, a lib.c and two copies of the
# SOUND given, beep.wav and other.wav, and one as "*odd/beep.wav". With
# BUILDS set it must configure and build with GENERATOR; otherwise it must
# fail to configure, and prints what the configuration said. The files in
# EXTRA are copied beside them. With BUILD_FAILS it must configure and fail
# to build, and prints what the build said; with HEADER_HAS the generated
# header must hold that text.
string(REPLACE ") " ")\n" CALL "${CALL}")
file(REMOVE_RECURSE ${BUILD})
file(MAKE_DIRECTORY ${BUILD}/source)
file(WRITE ${BUILD}/source/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(refused C)
find_package(adpcm8 CONFIG REQUIRED)
add_executable(firmware main.c)
${CALL}
")
file(WRITE ${BUILD}/source/main.c "int main(void) { return 0; }\n")
file(WRITE ${BUILD}/source/lib.c "int lib(void) { return 0; }\n")
if(SOUND)
  file(COPY_FILE ${SOUND} ${BUILD}/source/beep.wav)
  file(COPY_FILE ${SOUND} ${BUILD}/source/other.wav)
  file(MAKE_DIRECTORY "${BUILD}/source/*odd")
  file(COPY_FILE ${SOUND} "${BUILD}/source/*odd/beep.wav")
endif()
if(EXTRA)
  file(GLOB extra_files ${EXTRA}/*)
  file(COPY ${extra_files} DESTINATION ${BUILD}/source)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${BUILD}/source -B ${BUILD}/build -G ${GENERATOR} ${OPTIONS}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
# CMake wraps long messages; the test matches them as one line.
string(REGEX REPLACE "[ \n]+" " " out "${out}")
message("${out}")
if(BUILD_FAILS)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "did not configure")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD}/build RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  message("${out}")
  if(status EQUAL 0)
    message(FATAL_ERROR "built, though it should not")
  endif()
elseif(BUILDS)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "did not configure")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD}/build RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "did not build")
  endif()
  if(HEADER_HAS)
    file(READ ${BUILD}/build/firmware_sounds/firmware_sounds.h header)
    string(FIND "${header}" "${HEADER_HAS}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the header lacks ${HEADER_HAS}")
    endif()
  endif()
elseif(status EQUAL 0)
  message(FATAL_ERROR "configured, though it should not")
endif()

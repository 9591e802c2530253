# A consumer whose adpcm8_add_sounds call is wrong must fail to configure,
# with the message for it. Writes the consumer into BUILD, with the CALL
# given, and prints what the configuration said.
file(REMOVE_RECURSE ${BUILD})
file(MAKE_DIRECTORY ${BUILD}/source)
file(WRITE ${BUILD}/source/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(refused C)
find_package(adpcm8 CONFIG REQUIRED)
add_executable(firmware main.c)
${CALL}
")
file(WRITE ${BUILD}/source/main.c "int main(void) { return 0; }\n")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${BUILD}/source -B ${BUILD}/build -G ${GENERATOR} ${OPTIONS}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
# CMake wraps long messages; the test matches them as one line.
string(REGEX REPLACE "[ \n]+" " " out "${out}")
message("${out}")
if(status EQUAL 0)
  message(FATAL_ERROR "configured, though it should not")
endif()

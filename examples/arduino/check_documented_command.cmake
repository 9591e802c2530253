# SPDX-License-Identifier: MIT
# Runs the arduino-builder command that the documents DOCS show, the same
# block in each, as a user would: from a fresh folder under WORK, with HOME
# there and ~/Arduino the sketchbook SKETCHBOOK, where the zip is installed.
# Fails unless it builds PlaySound's hex file.
cmake_minimum_required(VERSION 3.25)
set(block "")
foreach(doc IN LISTS DOCS)
  file(READ ${doc} text)
  string(REGEX MATCH "```sh\n([^`]*arduino-builder[^`]*)```" found "${text}")
  if(NOT found)
    message(FATAL_ERROR "${doc} shows no arduino-builder command")
  endif()
  if(block STREQUAL "")
    set(block "${CMAKE_MATCH_1}")
    set(first ${doc})
  elseif(NOT block STREQUAL CMAKE_MATCH_1)
    message(FATAL_ERROR "${doc} and ${first} show different arduino-builder commands")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home ${WORK}/run)
file(CREATE_LINK ${SKETCHBOOK} ${WORK}/home/Arduino SYMBOLIC)
execute_process(COMMAND ${CMAKE_COMMAND} -E env HOME=${WORK}/home sh -ec "${block}"
                WORKING_DIRECTORY ${WORK}/run RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(NOT status EQUAL 0 OR NOT EXISTS ${WORK}/run/build/PlaySound/PlaySound.ino.hex)
  message(FATAL_ERROR "the documented command failed (${status}):\n${block}")
endif()

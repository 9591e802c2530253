# SPDX-License-Identifier: MIT
# Installs the library zip ZIP into SKETCHBOOK/libraries as the Arduino IDE's
# "Add .ZIP Library" does: unpacked there, its top folder the library's.
file(REMOVE_RECURSE ${SKETCHBOOK})
file(MAKE_DIRECTORY ${SKETCHBOOK}/libraries)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ZIP} WORKING_DIRECTORY ${SKETCHBOOK}/libraries
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "could not unpack ${ZIP}")
endif()
file(GLOB top RELATIVE ${SKETCHBOOK}/libraries ${SKETCHBOOK}/libraries/*)
if(NOT top STREQUAL "adpcm8")
  message(FATAL_ERROR "the zip's top folders are '${top}', not the one folder adpcm8")
endif()
foreach(file library.properties library.json keywords.txt README.md LICENSE src/adpcm8_device.h src/adpcm8_device.c
             examples/PlaySound/PlaySound.ino examples/PlaySound/sounds.h
             examples/DecodeToSerial/DecodeToSerial.ino examples/DecodeToSerial/sounds.h)
  if(NOT EXISTS ${SKETCHBOOK}/libraries/adpcm8/${file})
    message(FATAL_ERROR "the zip has no adpcm8/${file}")
  endif()
endforeach()

# SPDX-License-Identifier: MIT
# What the Windows zip carries beside the programs: its own README.txt and
# the Arduino library zip, which a build of this project for the build
# machine makes (its adpcm8-embed writes the examples' sounds; the one
# built here runs on Windows only).
# Included by the top CMakeLists.txt, where CPack is set up.

# Library Manager's three numbers, as examples/arduino names the zip.
set(arduino_patch ${PROJECT_VERSION_PATCH})
if("${arduino_patch}" STREQUAL "")
  set(arduino_patch 0)
endif()
set(ARDUINO_LIBRARY_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${arduino_patch})
configure_file(${CMAKE_CURRENT_LIST_DIR}/README.txt.in ${PROJECT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/README.txt LICENSE DESTINATION .)

set(arduino_tree ${PROJECT_BINARY_DIR}/arduino-library)
set(arduino_zip ${arduino_tree}/adpcm8-${ARDUINO_LIBRARY_VERSION}.zip)
set(arduino_args -DCMAKE_BUILD_TYPE=Release -DADPCM8_TESTS=OFF -DADPCM8_SOUND_FILES=OFF -DADPCM8_ARDUINO=ON
    -DADPCM8_ARDUINO_TESTS=OFF -DADPCM8_SHIP_PAGE=${ADPCM8_SHIP_PAGE} -DADPCM8_PAGE_FILE=${ADPCM8_SHIPPED_PAGE})
include(ExternalProject)
ExternalProject_Add(windows_arduino_library
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${arduino_tree}
  CMAKE_ARGS ${arduino_args}
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target arduino_library
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${arduino_zip})
if(TARGET adpcm8_page)
  add_dependencies(windows_arduino_library adpcm8_page)
endif()
install(FILES ${arduino_zip} DESTINATION .)

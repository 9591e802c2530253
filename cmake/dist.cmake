# SPDX-License-Identifier: MIT
# The dist preset: every download in build/dist/. This build makes the page
# once; the package presets are then built, each in its own tree, with that
# page (so that a tree CI has built already is only brought up to date),
# and their files are gathered with the page, the split site as a zip and
# SHA256SUMS over them all (make_dist.cmake).
# Included by the top CMakeLists.txt.
if(NOT ADPCM8_WEB)
  message(FATAL_ERROR "ADPCM8_DIST builds the page: configure it with ADPCM8_WEB=ON, as the dist preset does")
endif()
set(ADPCM8_DIST_DIR ${PROJECT_SOURCE_DIR}/build/dist CACHE PATH "Where the dist preset puts every download")
add_custom_target(dist ALL
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DPAGE=${CMAKE_BINARY_DIR}/adpcm8.html
          -DSITE=${CMAKE_BINARY_DIR}/site -DSTAGE=${CMAKE_BINARY_DIR}/site-zip -DOUT=${ADPCM8_DIST_DIR}
          -DVERSION=${PROJECT_VERSION} -P ${CMAKE_CURRENT_LIST_DIR}/make_dist.cmake
  COMMENT "Every download, in ${ADPCM8_DIST_DIR}"
  USES_TERMINAL
  VERBATIM)
add_dependencies(dist adpcm8_page)

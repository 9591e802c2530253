# SPDX-License-Identifier: MIT
# adpcm8_gzip(<file> <variable>) sets <variable> to <file> compressed with
# gzip -9n at build time, in the current build folder, as Debian's policy
# wants manual pages and changelogs installed; without gzip, to <file> itself.
include_guard(GLOBAL)
find_program(GZIP gzip)

function(adpcm8_gzip file variable)
  if(NOT GZIP)
    set(${variable} ${file} PARENT_SCOPE)
    return()
  endif()
  get_filename_component(name ${file} NAME)
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${file} ${copy}
    COMMAND ${GZIP} -9nf ${copy}
    DEPENDS ${file}
    VERBATIM)
  add_custom_target(adpcm8_gzip_${name} ALL DEPENDS ${copy}.gz)
  set(${variable} ${copy}.gz PARENT_SCOPE)
endfunction()

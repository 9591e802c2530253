# SPDX-License-Identifier: MIT
# What the Debian package carries beside the programs: the copyright file in
# Debian's machine-readable format, the changelog, compressed as Debian's
# policy asks, the examples the README builds, and lintian's override for
# the statically linked programs.
# Included by the top CMakeLists.txt, where CPack is set up.

include(${CMAKE_CURRENT_LIST_DIR}/gzip.cmake)
set(debian_dir ${PROJECT_SOURCE_DIR}/cmake/debian)

# The changelog's newest entry must be this version, so that the two cannot
# drift apart.
file(STRINGS ${debian_dir}/changelog newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^adpcm8 \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog starts with \"${newest}\", not version ${PROJECT_VERSION}")
endif()

install(FILES ${debian_dir}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
adpcm8_gzip(${debian_dir}/changelog changelog_file)
install(FILES ${changelog_file} DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The example firmware with the sounds it embeds (it takes every ../*.wav),
# and the README's player, laid out as in the sources.
set(examples ${PROJECT_SOURCE_DIR}/examples)
install(DIRECTORY ${examples}/firmware ${examples}/player DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES ${examples}/beep.wav ${examples}/sweep.wav DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# The override is the package's alone: cmake --install leaves it out, and
# CPack takes it in beside everything else.
if(ADPCM8_STATIC)
  install(FILES ${debian_dir}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME adpcm8 COMPONENT debian EXCLUDE_FROM_ALL)
  set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};adpcm8;ALL;/;${PROJECT_BINARY_DIR};adpcm8;debian;/")
endif()

if(ADPCM8_TESTS)
  add_test(NAME package.copyright_holds_the_licences
    COMMAND ${CMAKE_COMMAND} -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE -DCOPYRIGHT=${debian_dir}/copyright
            -P ${debian_dir}/check_copyright.cmake)
endif()

# SPDX-License-Identifier: MIT
# adpcm8-embed and adpcm8_add_sounds refuse the same names: those that
# adpcm8_device.h and the C headers declare. The C++ list and the CMake list
# are written twice (the CMake one is needed at configure time); this check
# fails when they drift apart.
#   cmake -DEMBED_SOURCE=src/embed.cpp -DSOUNDS_MODULE=cmake/adpcm8Sounds.cmake -P reserved_names_agree.cmake
file(READ ${EMBED_SOURCE} embed)
file(READ ${SOUNDS_MODULE} sounds)
string(REGEX MATCH "reservedNames\\[\\] = {([^}]*)}" found "${embed}")
if(NOT found)
  message(FATAL_ERROR "no reservedNames table in ${EMBED_SOURCE}")
endif()
string(REGEX MATCHALL "\"[A-Za-z0-9_]+\"" quoted "${CMAKE_MATCH_1}")
string(REPLACE "\"" "" from_embed "${quoted}")
string(REGEX MATCH "set\\(ADPCM8_RESERVED_NAMES([^)]*)\\)" found "${sounds}")
if(NOT found)
  message(FATAL_ERROR "no ADPCM8_RESERVED_NAMES in ${SOUNDS_MODULE}")
endif()
string(REGEX MATCHALL "[A-Za-z0-9_]+" from_sounds "${CMAKE_MATCH_1}")
list(SORT from_embed)
list(SORT from_sounds)
if(NOT from_embed STREQUAL from_sounds)
  set(only_embed ${from_embed})
  list(REMOVE_ITEM only_embed ${from_sounds})
  set(only_sounds ${from_sounds})
  list(REMOVE_ITEM only_sounds ${from_embed})
  message(FATAL_ERROR "the reserved names differ: only in ${EMBED_SOURCE}: ${only_embed}; "
                      "only in ${SOUNDS_MODULE}: ${only_sounds}")
endif()
list(LENGTH from_embed count)
message(STATUS "${count} reserved names, the same in both")

# SPDX-License-Identifier: MIT
# Lays out the Arduino library in LIBRARY (a folder named adpcm8) and packs
# it as ZIP, the zip's one top folder being adpcm8, as the IDE's "Add .ZIP
# Library" takes it. SOURCE is this folder, DEVICE the decoder's (with the
# playback and the timers), GENERATED
# the folder of the configured library.properties and library.json, LICENSE
# the project's licence file, EMBED adpcm8-embed, which writes each example's
# sounds.h from SOUND. PAGE, when given, is the page that goes in extras/.
file(REMOVE_RECURSE ${LIBRARY})
file(MAKE_DIRECTORY ${LIBRARY}/src)
# The decoder, the playback and the timers of each board, and the player
# class over them.
file(GLOB device_files ${DEVICE}/adpcm8_*.h ${DEVICE}/adpcm8_*.c)
file(COPY ${device_files} ${SOURCE}/src/adpcm8_player.h ${SOURCE}/src/adpcm8_player.cpp DESTINATION ${LIBRARY}/src)
file(COPY ${GENERATED}/library.properties ${GENERATED}/library.json ${SOURCE}/keywords.txt ${SOURCE}/README.md
     DESTINATION ${LIBRARY})
# The licence names the decoder where the library keeps it, in src/.
file(READ ${LICENSE} licence)
string(REPLACE "device/adpcm8_device." "src/adpcm8_device." licence "${licence}")
file(WRITE ${LIBRARY}/LICENSE "${licence}")
if(PAGE)
  file(COPY ${PAGE} DESTINATION ${LIBRARY}/extras)
endif()
get_filename_component(sound_dir ${SOUND} DIRECTORY)
get_filename_component(sound_file ${SOUND} NAME)
foreach(example PlaySound Buttons DecodeToSerial)
  file(COPY ${SOURCE}/${example} DESTINATION ${LIBRARY}/examples)
  # Run beside the sound, so that the header names it as beep.wav, not by
  # this machine's path.
  execute_process(COMMAND ${EMBED} ${LIBRARY}/examples/${example}/sounds.h - ${sound_file}
                  WORKING_DIRECTORY ${sound_dir} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "adpcm8-embed failed for ${example}")
  endif()
endforeach()
get_filename_component(parent ${LIBRARY} DIRECTORY)
get_filename_component(top ${LIBRARY} NAME)
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip ${top}
                WORKING_DIRECTORY ${parent} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "could not pack ${ZIP}")
endif()

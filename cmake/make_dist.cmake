# SPDX-License-Identifier: MIT
# Builds the package presets with the page PAGE and gathers every download
# in OUT: both .debs, the Windows zip, the Arduino library zip (the one the
# Windows zip carries), PAGE, SITE packed as a zip whose one top folder is
# adpcm8-VERSION-site (through STAGE), and SHA256SUMS over them, in the
# format that sha256sum -c reads. SOURCE is the project's folder, whose
# presets these are.
function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command} failed")
  endif()
endfunction()

foreach(preset package arm64-package windows-package)
  run(${CMAKE_COMMAND} --preset ${preset} -DADPCM8_PAGE_FILE=${PAGE})
  run(${CMAKE_COMMAND} --build --preset ${preset})
  run(${CMAKE_CPACK_COMMAND} --preset ${preset})
endforeach()

file(GLOB arduino_zip ${SOURCE}/build/windows-package/arduino-library/adpcm8-*.zip)
list(LENGTH arduino_zip count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "not one Arduino library zip in build/windows-package/arduino-library/: ${arduino_zip}")
endif()

set(site_top adpcm8-${VERSION}-site)
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
file(COPY ${SITE}/ DESTINATION ${STAGE}/${site_top})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${site_top}.zip --format=zip ${site_top}
                WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "could not pack ${STAGE}/${site_top}.zip")
endif()

file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
set(downloads
  ${SOURCE}/build/package/adpcm8_${VERSION}_amd64.deb
  ${SOURCE}/build/arm64-package/adpcm8_${VERSION}_arm64.deb
  ${SOURCE}/build/windows-package/adpcm8-${VERSION}-windows-x86_64.zip
  ${arduino_zip}
  ${PAGE}
  ${STAGE}/${site_top}.zip)
set(sums "")
foreach(download IN LISTS downloads)
  file(COPY ${download} DESTINATION ${OUT})
  get_filename_component(name ${download} NAME)
  file(SHA256 ${download} sum)
  string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE ${OUT}/SHA256SUMS "${sums}")
message(STATUS "Every download, with SHA256SUMS, in ${OUT}")

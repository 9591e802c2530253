# SPDX-License-Identifier: MIT
# The device decoder as a library of the consuming project, and
# adpcm8_add_sounds, which embeds WAVE files in a target as C arrays of codes.
include_guard(GLOBAL)

# Makes adpcm8::device from the decoder's two files in dir. It is compiled by
# the consumer's own toolchain, so it serves host and cross builds alike.
macro(adpcm8_device_library dir)
  if(NOT TARGET adpcm8::device)
    # C must be on in this folder, not merely in some other one.
    if(NOT CMAKE_C_COMPILER_LOADED)
      enable_language(C)
    endif()
    add_library(adpcm8_device STATIC "${dir}/adpcm8_device.c" "${dir}/adpcm8_device.h"
                "${dir}/adpcm8_playback.c" "${dir}/adpcm8_playback.h")
    target_include_directories(adpcm8_device PUBLIC "${dir}")
    set_target_properties(adpcm8_device PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON)
    add_library(adpcm8::device ALIAS adpcm8_device)
  endif()
endmacro()

# The C name of a sound: its file's stem in lower case, with every character
# other than a-z and 0-9 turned into _. adpcm8-embed follows the same rule.
function(adpcm8_sound_name path out)
  get_filename_component(stem "${path}" NAME_WLE)
  string(TOLOWER "${stem}" stem)
  string(REGEX REPLACE "[^a-z0-9]" "_" stem "${stem}")
  set(${out} "${stem}" PARENT_SCOPE)
endfunction()

# The names that adpcm8_device.h and the C headers the generated files
# include declare; adpcm8-embed refuses them too.
set(ADPCM8_RESERVED_NAMES
  adpcm8_decoder adpcm8_decoder_init adpcm8_decode_code adpcm8_decode adpcm8_sound
  adpcm8_sound_name adpcm8_sound_codes adpcm8_sound_size adpcm8_sound_byte
  adpcm8_sound_code_byte adpcm8_sound_piece adpcm8_address adpcm8_length adpcm8_program_byte
  size_t ptrdiff_t wchar_t max_align_t intptr_t uintptr_t intmax_t uintmax_t
  int8_t int16_t int32_t int64_t uint8_t uint16_t uint32_t uint64_t
  int_least8_t int_least16_t int_least32_t int_least64_t
  uint_least8_t uint_least16_t uint_least32_t uint_least64_t
  int_fast8_t int_fast16_t int_fast32_t int_fast64_t
  uint_fast8_t uint_fast16_t uint_fast32_t uint_fast64_t)

# The flash of the AVR chip that the C compiler builds for, from avr-libc's
# FLASHEND for the -mmcu of CMAKE_C_FLAGS; empty where it builds for no AVR.
function(adpcm8_avr_flash out)
  set(flash "")
  if(CMAKE_C_COMPILER_LOADED AND CMAKE_C_COMPILER_ID STREQUAL "GNU")
    set(probe "${CMAKE_BINARY_DIR}/CMakeFiles/adpcm8_flash.c")
    file(WRITE "${probe}" "#ifdef __AVR__\n#include <avr/io.h>\nadpcm8_flash FLASHEND\n#endif\n")
    separate_arguments(flags NATIVE_COMMAND "${CMAKE_C_FLAGS}")
    execute_process(COMMAND ${CMAKE_C_COMPILER} ${flags} -E -P "${probe}" OUTPUT_VARIABLE probed ERROR_QUIET
                    RESULT_VARIABLE status)
    if(status EQUAL 0 AND probed MATCHES "adpcm8_flash[ (]*(0[xX][0-9A-Fa-f]+|[0-9]+)")
      math(EXPR flash "${CMAKE_MATCH_1} + 1")
    endif()
  endif()
  set(${out} "${flash}" PARENT_SCOPE)
endfunction()

# adpcm8_add_sounds(<target> SOUNDS <a.wav> [<b.wav> ...] [PREFIX <prefix>] [BEST]
#                   [RATE <hz> [LOWPASS <hz>|off] [PEAK <db>|auto|off]] [FLASH <bytes>])
#
# At build time converts every sound, again whenever one changes, into
# <target>_sounds.c and <target>_sounds.h, which declares for each sound
#   extern const uint8_t <prefix>_<name>[];  #define <prefix>_<name>_size
# and the table <prefix>_table[<prefix>_count], read on every target through
# <prefix>_codes(i), <prefix>_size(i) and <prefix>_name(i). The header is put on the
# target's include path, and the source and adpcm8::device are added to it.
# Each target takes one call, and each prefix one target in the project:
# two targets with one prefix, linked together, would each see the other's
# sounds.
# BEST codes the sounds with the least-squares coder (adpcm8-embed --best):
# the best sound the device's decoder can play, for a slower build.
# RATE <hz> reads the sounds as sound files of any common format (WAVE,
# FLAC, Ogg, MP3), prepared at that rate as adpcm8 --rate does, with
# LOWPASS <hz>|off and PEAK <db>|auto|off; the header then defines
# <PREFIX>_SAMPLE_RATE. A sound of any length builds: on AVR its codes are
# cut into pieces that avr-gcc takes (see adpcm8_device.h).
# Sounds that take more flash than the chip has fail the build as they are
# generated, with the figures, before anything is compiled: on AVR the
# chip's flash comes from the -mmcu that CMAKE_C_FLAGS gives; FLASH <bytes>
# gives it by hand (on any target, or with less, to leave room for the rest
# of the firmware).
function(adpcm8_add_sounds target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "BEST" "PREFIX;RATE;LOWPASS;PEAK;FLASH" "SOUNDS")
  set(context "adpcm8_add_sounds(${target})")
  if(arg_UNPARSED_ARGUMENTS OR arg_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "${context}: expected SOUNDS <a.wav> [<b.wav> ...] [PREFIX <prefix>] [BEST] "
                        "[RATE <hz> [LOWPASS <hz>|off] [PEAK <db>|auto|off]] [FLASH <bytes>]")
  endif()
  if(DEFINED arg_FLASH AND NOT arg_FLASH MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "${context}: FLASH must be a whole number of bytes: ${arg_FLASH}")
  endif()
  if((DEFINED arg_LOWPASS OR DEFINED arg_PEAK) AND NOT DEFINED arg_RATE)
    message(FATAL_ERROR "${context}: LOWPASS and PEAK go with RATE <hz>")
  endif()
  if(DEFINED arg_RATE AND NOT arg_RATE MATCHES "^[0-9]+$")
    message(FATAL_ERROR "${context}: RATE must be a whole number of Hz: ${arg_RATE}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "${context}: no target named ${target}")
  endif()
  get_target_property(earlier ${target} ADPCM8_SOUNDS_PREFIX)
  if(earlier)
    message(FATAL_ERROR "${context}: ${target} already has its sounds; give all of them in one call")
  endif()
  set(prefix sound)
  if(DEFINED arg_PREFIX)
    set(prefix "${arg_PREFIX}")
  endif()
  if(NOT prefix MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "${context}: prefix must be a C identifier: ${prefix}")
  endif()
  get_property(owner GLOBAL PROPERTY ADPCM8_PREFIX_${prefix})
  if(owner)
    message(FATAL_ERROR "${context}: prefix ${prefix} is already used by adpcm8_add_sounds(${owner}); "
                        "give each target its own PREFIX")
  endif()

  # Every C name the files will define, each with the sound that gives it,
  # so that two sounds never define one symbol.
  set(names ${prefix}_table ${prefix}_count ${prefix}_codes ${prefix}_size ${prefix}_code_byte ${prefix}_name)
  set(owners "the table" "the table" "the table" "the table" "the table" "the table")
  set(paths "")
  foreach(sound IN LISTS arg_SOUNDS)
    # CMake would turn a backslash into a slash, naming another file.
    if(sound MATCHES "\\\\")
      message(FATAL_ERROR "${context}: a sound path with a backslash can't be named in a build: ${sound}")
    endif()
    get_filename_component(path "${sound}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND paths "${path}")
    adpcm8_sound_name("${path}" name)
    foreach(symbol ${prefix}_${name} ${prefix}_${name}_size)
      if(symbol IN_LIST ADPCM8_RESERVED_NAMES)
        message(FATAL_ERROR "${context}: ${sound} gives the name ${symbol}, which adpcm8_device.h or the C headers declare")
      endif()
      list(FIND names ${symbol} taken)
      if(taken GREATER_EQUAL 0)
        list(GET owners ${taken} owner)
        message(FATAL_ERROR "${context}: ${sound} and ${owner} both give the name ${symbol}")
      endif()
      list(APPEND names ${symbol})
      list(APPEND owners "${sound}")
    endforeach()
  endforeach()
  # A missing sound would show only at build time, as a file with no rule;
  # one that another rule of this folder makes is fine.
  foreach(path IN LISTS paths)
    get_source_file_property(generated "${path}" GENERATED)
    if(NOT EXISTS "${path}" AND NOT generated)
      message(FATAL_ERROR "${context}: no sound file ${path}")
    endif()
  endforeach()

  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_sounds")
  set(header "${dir}/${target}_sounds.h")
  set(source "${dir}/${target}_sounds.c")
  # Ninja makes an output's folder by itself; Makefiles do not.
  file(MAKE_DIRECTORY "${dir}")
  list(LENGTH paths count)
  set(best "")
  if(arg_BEST)
    set(best --best)
  endif()
  set(preparation "")
  if(DEFINED arg_RATE)
    list(APPEND preparation --rate ${arg_RATE})
  endif()
  if(DEFINED arg_LOWPASS)
    list(APPEND preparation --lowpass ${arg_LOWPASS})
  endif()
  if(DEFINED arg_PEAK)
    list(APPEND preparation --peak ${arg_PEAK})
  endif()
  set(flash "${arg_FLASH}")
  if(NOT DEFINED arg_FLASH)
    adpcm8_avr_flash(flash)
  endif()
  set(limit "")
  if(flash)
    set(limit --flash ${flash})
  endif()
  add_custom_command(
    OUTPUT "${header}" "${source}"
    COMMAND adpcm8::embed ${best} ${preparation} ${limit} --prefix ${prefix} "${header}" "${source}" ${paths}
    DEPENDS ${paths} adpcm8::embed
    COMMENT "Embedding ${count} sounds in ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${source}" "${header}")
  target_include_directories(${target} PUBLIC "${dir}")
  # As target_link_libraries(PUBLIC) would, without taking a side between
  # its plain and keyword signatures, which a target can't mix.
  set_property(TARGET ${target} APPEND PROPERTY LINK_LIBRARIES adpcm8::device)
  set_property(TARGET ${target} APPEND PROPERTY INTERFACE_LINK_LIBRARIES adpcm8::device)
  set_property(TARGET ${target} PROPERTY ADPCM8_SOUNDS_PREFIX ${prefix})
  set_property(GLOBAL PROPERTY ADPCM8_PREFIX_${prefix} ${target})
endfunction()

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
    add_library(adpcm8_device STATIC "${dir}/adpcm8_device.c" "${dir}/adpcm8_device.h")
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

# adpcm8_add_sounds(<target> SOUNDS <a.wav> [<b.wav> ...] [PREFIX <prefix>] [BEST])
#
# At build time converts every sound, again whenever one changes, into
# <target>_sounds.c and <target>_sounds.h, which declares for each sound
#   extern const uint8_t <prefix>_<name>[];  extern const size_t <prefix>_<name>_size;
# and the table <prefix>_table[<prefix>_count]. The header is put on the
# target's include path, and the source and adpcm8::device are added to it.
# BEST codes the sounds with the least-squares coder (adpcm8-embed --best):
# the best sound the device's decoder can play, for a slower build.
function(adpcm8_add_sounds target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "BEST" "PREFIX" "SOUNDS")
  set(context "adpcm8_add_sounds(${target})")
  if(arg_UNPARSED_ARGUMENTS OR arg_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "${context}: expected SOUNDS <a.wav> [<b.wav> ...] [PREFIX <prefix>] [BEST]")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "${context}: no target named ${target}")
  endif()
  set(prefix sound)
  if(DEFINED arg_PREFIX)
    set(prefix "${arg_PREFIX}")
  endif()
  if(NOT prefix MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "${context}: prefix must be a C identifier: ${prefix}")
  endif()

  # Every C name the files will define, each with the sound that gives it,
  # so that two sounds never define one symbol.
  set(names ${prefix}_table ${prefix}_count)
  set(owners "the table" "the table")
  set(paths "")
  foreach(sound IN LISTS arg_SOUNDS)
    get_filename_component(path "${sound}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND paths "${path}")
    adpcm8_sound_name("${path}" name)
    foreach(symbol ${prefix}_${name} ${prefix}_${name}_size)
      list(FIND names ${symbol} taken)
      if(taken GREATER_EQUAL 0)
        list(GET owners ${taken} owner)
        message(FATAL_ERROR "${context}: ${sound} and ${owner} both give the name ${symbol}")
      endif()
      list(APPEND names ${symbol})
      list(APPEND owners "${sound}")
    endforeach()
  endforeach()

  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_sounds")
  set(header "${dir}/${target}_sounds.h")
  set(source "${dir}/${target}_sounds.c")
  list(LENGTH paths count)
  set(best "")
  if(arg_BEST)
    set(best --best)
  endif()
  add_custom_command(
    OUTPUT "${header}" "${source}"
    COMMAND adpcm8::embed ${best} --prefix ${prefix} "${header}" "${source}" ${paths}
    DEPENDS ${paths} adpcm8::embed
    COMMENT "Embedding ${count} sounds in ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${source}" "${header}")
  target_include_directories(${target} PUBLIC "${dir}")
  target_link_libraries(${target} PUBLIC adpcm8::device)
endfunction()

# SPDX-License-Identifier: MIT
# Fails unless each licence text in the Debian copyright file COPYRIGHT is,
# word for word, one in LICENSE, so that the two cannot drift apart.
file(READ ${LICENSE} licence)
file(READ ${COPYRIGHT} copyright)
foreach(name MIT MIT-0)
  string(REGEX MATCH "\nLicense: ${name}\n( [^\n]*\n)+" paragraph "${copyright}")
  if(NOT paragraph)
    message(FATAL_ERROR "${COPYRIGHT} has no text for the licence ${name}")
  endif()
  # The text itself: its lines without their leading blank, " ." for an
  # empty line.
  string(REGEX REPLACE "^\nLicense: ${name}\n" "" text "${paragraph}")
  string(REGEX REPLACE "(^|\n) \\.\n" "\\1\n" text "${text}")
  string(REGEX REPLACE "(^|\n) " "\\1" text "${text}")
  string(FIND "${licence}" "${text}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the ${name} text of ${COPYRIGHT} is not the one in ${LICENSE}:\n${text}")
  endif()
endforeach()

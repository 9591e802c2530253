# SPDX-License-Identifier: MIT
# The README shows PLAYER whole, as a C block, so that what readers copy is
# the file that is compiled and run under simavr.
file(READ ${PLAYER} player)
file(READ ${README} readme)
string(FIND "${readme}" "```c\n${player}```\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${README} does not show ${PLAYER} as it is: copy the file into its C block")
endif()

# SPDX-License-Identifier: MIT
# The README shows an excerpt of PLAYER as a C block, beside a link to the
# whole file: the block must be a piece of the file as it is, so that what
# readers copy is what is compiled and run under simavr.
file(READ ${PLAYER} player)
file(READ ${README} readme)
string(FIND "${readme}" "](examples/player/player.c)" link)
string(FIND "${readme}" "```c\n" block_start)
if(link EQUAL -1 OR block_start EQUAL -1)
  message(FATAL_ERROR "${README} does not link examples/player/player.c and show a piece of it in a C block")
endif()
math(EXPR block_start "${block_start} + 5")
string(SUBSTRING "${readme}" ${block_start} -1 rest)
string(FIND "${rest}" "```\n" block_end)
string(SUBSTRING "${rest}" 0 ${block_end} block)
string(LENGTH "${block}" block_length)
string(FIND "${player}" "${block}" at)
if(at EQUAL -1 OR block_length LESS 200)
  message(FATAL_ERROR "${README}'s C block is not a piece of ${PLAYER} as it is: copy it from the file")
endif()

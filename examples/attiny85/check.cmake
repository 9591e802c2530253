# SPDX-License-Identifier: MIT
# Runs FIRMWARE on an ATtiny85 at CLOCK Hz under AVR_PWM for the beep SOUND
# twice, and holds the writes to Timer1's duty (OCR1A) to its preview
# (ADPCM8, then ADPCM8_DECODE) with CHECK_PWM.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${ADPCM8} ${SOUND} ${WORK}/sound OUTPUT_QUIET RESULT_VARIABLE status)
if(status EQUAL 0)
  execute_process(COMMAND ${ADPCM8_DECODE} ${WORK}/sound.dat ${WORK}/sound.wav OUTPUT_QUIET RESULT_VARIABLE status)
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the preview of ${SOUND} failed")
endif()
# 2,044 samples a beep at 8000 Hz, twice, and the start. OCR1A is at 0x4E,
# Timer0's compare vector at byte 0x14.
math(EXPR cycles "${CLOCK} / 8000 * 4400")
execute_process(COMMAND ${AVR_PWM} attiny85 ${CLOCK} ${FIRMWARE} ${WORK}/writes.txt ${cycles} 0x4E 0x14
                OUTPUT_VARIABLE out ERROR_VARIABLE error RESULT_VARIABLE status)
message(STATUS "${out}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${AVR_PWM} failed: ${error}")
endif()
execute_process(COMMAND ${CHECK_PWM} ${WORK}/writes.txt ${CLOCK} 8000 ${WORK}/sound.wav ${WORK}/sound.wav
                OUTPUT_VARIABLE out RESULT_VARIABLE status)
message(STATUS "${out}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "not the preview")
endif()

// SPDX-License-Identifier: MIT
/* The few semihosting calls the Cortex-M test firmware needs (qemu with
 * -semihosting-config enable=on,target=native,arg=<output file>). */
#ifndef ADPCM8_SEMIHOSTING_H
#define ADPCM8_SEMIHOSTING_H

#include <stdint.h>

/* Appends a byte to the output file, opened on first use. */
void semihosting_put(uint8_t byte);
/* Prints "<name>: <value> bytes" on the console. */
void semihosting_report(const char *name, unsigned value);
/* Writes out what is left, closes the file and ends qemu with status 0,
 * or 1 when any semihosting call failed. */
void semihosting_finish(void);

#endif

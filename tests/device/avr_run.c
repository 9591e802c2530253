// SPDX-License-Identifier: MIT
/* Runs an AVR firmware under simavr and records what it writes.
 *
 *   avr_run <firmware.elf> <output file> [cycle limit]
 *
 * The firmware runs on the MCU its .mmcu section names, or on an ATmega328P
 * at 16 MHz. Every byte it writes to GPIOR0 is appended to the output file;
 * every write to GPIOR1 or GPIOR2 is printed as "GPIORn <value> at cycle
 * <cycle>", for timing marks and figures the firmware reports. The run ends
 * when the firmware sleeps with interrupts off (cli, then sleep): status 0.
 * A crash, or reaching the cycle limit (default 2^32), gives status 1.
 */
#include <sim_avr.h>
#include <sim_elf.h>

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Data-space addresses of the general purpose I/O registers (ATmega328P). */
enum { gpior0 = 0x3E, gpior1 = 0x4A, gpior2 = 0x4B };

static int output_failed;

static void record_sample(avr_t *avr, avr_io_addr_t addr, uint8_t value, void *param)
{
    avr->data[addr] = value;
    if (fputc(value, (FILE *)param) == EOF) output_failed = 1;
}

static void print_mark(avr_t *avr, avr_io_addr_t addr, uint8_t value, void *param)
{
    (void)param;
    avr->data[addr] = value;
    printf("GPIOR%d %u at cycle %" PRIu64 "\n", addr == gpior1 ? 1 : 2, value,
           (uint64_t)avr->cycle);
}

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: %s <firmware.elf> <output file> [cycle limit]\n", argv[0]);
        return 2;
    }
    const uint64_t cycle_limit = argc == 4 ? strtoull(argv[3], NULL, 0) : (1ull << 32);

    elf_firmware_t firmware;
    memset(&firmware, 0, sizeof firmware);
    if (elf_read_firmware(argv[1], &firmware) != 0) {
        fprintf(stderr, "can't read %s\n", argv[1]);
        return 1;
    }
    /* The .mmcu section is gone when the firmware was linked with
     * --gc-sections and without --undefined=_mmcu. */
    if (!firmware.mmcu[0]) strcpy(firmware.mmcu, "atmega328p");
    if (!firmware.frequency) firmware.frequency = 16000000;

    avr_t *avr = avr_make_mcu_by_name(firmware.mmcu);
    if (!avr) {
        fprintf(stderr, "AVR '%s' not known\n", firmware.mmcu);
        return 1;
    }
    avr_init(avr);
    avr->log = LOG_ERROR;
    avr_load_firmware(avr, &firmware);

    FILE *output = fopen(argv[2], "wb");
    if (!output) {
        fprintf(stderr, "can't open %s\n", argv[2]);
        return 1;
    }
    avr_register_io_write(avr, gpior0, record_sample, output);
    avr_register_io_write(avr, gpior1, print_mark, NULL);
    avr_register_io_write(avr, gpior2, print_mark, NULL);

    int state = cpu_Running;
    while (state != cpu_Done && state != cpu_Crashed && avr->cycle < cycle_limit)
        state = avr_run(avr);

    if (fclose(output) != 0) output_failed = 1;
    if (output_failed) fprintf(stderr, "can't write %s\n", argv[2]);
    if (state == cpu_Crashed) fprintf(stderr, "firmware crashed at cycle %" PRIu64 "\n", (uint64_t)avr->cycle);
    if (state != cpu_Done && state != cpu_Crashed)
        fprintf(stderr, "firmware still running at cycle %" PRIu64 "\n", (uint64_t)avr->cycle);
    printf("cycles: %" PRIu64 "\n", (uint64_t)avr->cycle);
    return state == cpu_Done && !output_failed ? 0 : 1;
}

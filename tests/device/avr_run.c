// SPDX-License-Identifier: MIT
/* Runs an AVR firmware under simavr and records what it writes.
 *
 *   avr_run [--mcu <mcu>] <firmware.elf> <output file> [cycle limit]
 *
 * The firmware runs on the MCU given, else on the one its .mmcu section
 * names, else on an ATmega328P; at the clock that section gives, else at
 * 16 MHz. Every byte it writes to GPIOR0 is appended to the output file;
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

/* Data-space addresses of the general purpose I/O registers: where the
 * ATmega parts keep them, and where the ATtiny25/45/85 do. */
struct gpiors {
    avr_io_addr_t gpior0, gpior1, gpior2;
};
static const struct gpiors atmegaGpiors = {0x3E, 0x4A, 0x4B};
static const struct gpiors tinyGpiors = {0x31, 0x32, 0x33};
static const char *const tinyNames[] = {"attiny25", "attiny45", "attiny85"};

static struct gpiors gpiors_of(const char *mcu)
{
    for (size_t i = 0; i < sizeof tinyNames / sizeof tinyNames[0]; ++i)
        if (strcmp(mcu, tinyNames[i]) == 0) return tinyGpiors;
    return atmegaGpiors;
}

static int output_failed;

static void record_sample(avr_t *avr, avr_io_addr_t addr, uint8_t value, void *param)
{
    avr->data[addr] = value;
    if (fputc(value, (FILE *)param) == EOF) output_failed = 1;
}

/* param: the chip's struct gpiors. */
static void print_mark(avr_t *avr, avr_io_addr_t addr, uint8_t value, void *param)
{
    const struct gpiors *g = param;
    avr->data[addr] = value;
    printf("GPIOR%d %u at cycle %" PRIu64 "\n", addr == g->gpior1 ? 1 : 2, value, (uint64_t)avr->cycle);
}

int main(int argc, char **argv)
{
    const char *const program = argv[0];
    const char *mcu = NULL;
    if (argc > 2 && strcmp(argv[1], "--mcu") == 0) {
        mcu = argv[2];
        argv += 2;
        argc -= 2;
    }
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: %s [--mcu <mcu>] <firmware.elf> <output file> [cycle limit]\n", program);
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
    if (mcu)
        snprintf(firmware.mmcu, sizeof firmware.mmcu, "%s", mcu);
    else if (!firmware.mmcu[0])
        strcpy(firmware.mmcu, "atmega328p");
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
    struct gpiors g = gpiors_of(firmware.mmcu);
    avr_register_io_write(avr, g.gpior0, record_sample, output);
    avr_register_io_write(avr, g.gpior1, print_mark, &g);
    avr_register_io_write(avr, g.gpior2, print_mark, &g);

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

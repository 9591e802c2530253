// SPDX-License-Identifier: MIT
/* Runs a player's firmware under simavr and records the writes to its PWM
 * duty register, each with its cycle, and the cycles of its sample
 * interrupt.
 *
 *   avr_pwm <mcu> <hz> <firmware.elf> <writes file> <cycles> <register> <vector>
 *           [<port><bit>@<cycle> ...]
 *
 * register is the duty register's data-space address, vector the byte
 * address of the sample interrupt's vector (both may be hex, 0x...). Each
 * write, equal values included, is a line "<cycle> <value>" in the writes
 * file. Each <port><bit>@<cycle> (D2@1000000) holds that pin high from the
 * start, as a pull-up would, and pulls it low from that cycle on, as a
 * pressed button does. At the end it prints
 *   interrupt: <count> runs, worst <cycles>, mean <cycles>
 * counting each run from the vector to the end of its reti. Status 0 when
 * the firmware ran for the cycles given; 1 when it crashed, stopped, or
 * the writes could not be kept.
 */
#include <avr_ioport.h>
#include <sim_avr.h>
#include <sim_elf.h>
#include <sim_io.h>

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { most_buttons = 8, reti = 0x9518 };

struct recording {
    avr_t *avr;
    FILE *file;
    int failed;
};

static void record_write(struct avr_irq_t *irq, uint32_t value, void *param)
{
    (void)irq;
    struct recording *r = param;
    if (fprintf(r->file, "%" PRIu64 " %u\n", (uint64_t)r->avr->cycle, (unsigned)(value & 0xFF)) < 0) r->failed = 1;
}

struct button {
    char port;
    int bit;
    uint64_t cycle;
    int pressed;
};

int main(int argc, char **argv)
{
    if (argc < 8 || argc - 8 > most_buttons) {
        fprintf(stderr, "usage: %s <mcu> <hz> <firmware.elf> <writes file> <cycles> <register> <vector> "
                        "[<port><bit>@<cycle> ...]\n", argv[0]);
        return 2;
    }
    const uint64_t cycles = strtoull(argv[5], NULL, 0);
    const avr_io_addr_t reg = (avr_io_addr_t)strtoul(argv[6], NULL, 0);
    const uint32_t vector = (uint32_t)strtoul(argv[7], NULL, 0);
    struct button buttons[most_buttons];
    const int button_count = argc - 8;
    for (int i = 0; i < button_count; ++i) {
        const char *text = argv[8 + i];
        const char *at = strchr(text, '@');
        if (!at || text[0] < 'A' || text[0] > 'L' || text[1] < '0' || text[1] > '7') {
            fprintf(stderr, "not a button: %s\n", text);
            return 2;
        }
        buttons[i] = (struct button){text[0], text[1] - '0', strtoull(at + 1, NULL, 0), 0};
    }

    elf_firmware_t firmware;
    memset(&firmware, 0, sizeof firmware);
    if (elf_read_firmware(argv[3], &firmware) != 0) {
        fprintf(stderr, "can't read %s\n", argv[3]);
        return 1;
    }
    snprintf(firmware.mmcu, sizeof firmware.mmcu, "%s", argv[1]);
    firmware.frequency = (uint32_t)strtoul(argv[2], NULL, 0);

    avr_t *avr = avr_make_mcu_by_name(firmware.mmcu);
    if (!avr) {
        fprintf(stderr, "no such chip: %s\n", argv[1]);
        return 1;
    }
    avr_init(avr);
    avr->log = LOG_ERROR;
    avr_load_firmware(avr, &firmware);

    struct recording recording = {avr, fopen(argv[4], "w"), 0};
    if (!recording.file) {
        fprintf(stderr, "can't open %s\n", argv[4]);
        return 1;
    }
    /* The register's own IRQ fires on every write; unfiltered, it fires for
     * a value written twice too. */
    avr_irq_t *written = avr_iomem_getirq(avr, reg, NULL, AVR_IOMEM_IRQ_ALL);
    written->flags &= ~IRQ_FLAG_FILTERED;
    avr_irq_register_notify(written, record_write, &recording);
    for (int i = 0; i < button_count; ++i)
        avr_raise_irq(avr_io_getirq(avr, AVR_IOCTL_IOPORT_GETIRQ(buttons[i].port), buttons[i].bit), 1);

    uint64_t runs = 0, total = 0, worst = 0, entered = 0;
    int inside = 0;
    int state = cpu_Running;
    while (state != cpu_Done && state != cpu_Crashed && avr->cycle < cycles) {
        for (int i = 0; i < button_count; ++i) {
            if (!buttons[i].pressed && avr->cycle >= buttons[i].cycle) {
                avr_raise_irq(avr_io_getirq(avr, AVR_IOCTL_IOPORT_GETIRQ(buttons[i].port), buttons[i].bit), 0);
                buttons[i].pressed = 1;
            }
        }
        const avr_flashaddr_t pc = avr->pc;
        if (!inside && pc == vector) {
            inside = 1;
            entered = avr->cycle;
        }
        const int at_reti = inside && pc + 1 < avr->flashend + 1 &&
                            (avr->flash[pc] | avr->flash[pc + 1] << 8) == reti;
        state = avr_run(avr);
        if (at_reti) {
            const uint64_t took = avr->cycle - entered;
            inside = 0;
            ++runs;
            total += took;
            if (took > worst) worst = took;
        }
    }

    if (fclose(recording.file) != 0) recording.failed = 1;
    if (recording.failed) fprintf(stderr, "can't write %s\n", argv[4]);
    printf("interrupt: %" PRIu64 " runs, worst %" PRIu64 ", mean %.1f\n", runs, worst,
           runs ? (double)total / (double)runs : 0.0);
    if (avr->cycle < cycles)
        fprintf(stderr, "firmware %s at cycle %" PRIu64 "\n", state == cpu_Crashed ? "crashed" : "stopped",
                (uint64_t)avr->cycle);
    return avr->cycle >= cycles && !recording.failed ? 0 : 1;
}

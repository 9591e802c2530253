// SPDX-License-Identifier: MIT
/* Runs an ATmega328P firmware (a plain one or an Arduino sketch's .elf)
 * under simavr for a number of cycles and records what it writes to one
 * register.
 *
 *   avr_record <firmware.elf> <output file> <cycles> OCR2A|UDR0
 *
 * Every byte the firmware writes to the register, equal values included, is
 * appended to the output file: OCR2A is Timer2's PWM duty on OC2A (the
 * Uno's pin 11), what a player plays; UDR0 is what it sends on the serial
 * port. Status 0 when the firmware ran for the cycles given; 1 when it
 * crashed, stopped or the output could not be written.
 */
#include <avr_uart.h>
#include <sim_avr.h>
#include <sim_elf.h>
#include <sim_io.h>

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Data-space addresses of the registers on the ATmega328P. */
static const struct {
    const char *name;
    avr_io_addr_t address;
} registers[] = {{"OCR2A", 0xB3}, {"UDR0", 0xC6}};

static int output_failed;

static void record_write(struct avr_irq_t *irq, uint32_t value, void *param)
{
    (void)irq;
    if (fputc((int)(value & 0xFF), (FILE *)param) == EOF) output_failed = 1;
}

int main(int argc, char **argv)
{
    size_t r = 0;
    while (argc == 5 && r < sizeof registers / sizeof registers[0] && strcmp(argv[4], registers[r].name) != 0) ++r;
    if (argc != 5 || r == sizeof registers / sizeof registers[0]) {
        fprintf(stderr, "usage: %s <firmware.elf> <output file> <cycles> OCR2A|UDR0\n", argv[0]);
        return 2;
    }
    const uint64_t cycles = strtoull(argv[3], NULL, 0);

    elf_firmware_t firmware;
    memset(&firmware, 0, sizeof firmware);
    if (elf_read_firmware(argv[1], &firmware) != 0) {
        fprintf(stderr, "can't read %s\n", argv[1]);
        return 1;
    }
    strcpy(firmware.mmcu, "atmega328p");
    firmware.frequency = 16000000;

    avr_t *avr = avr_make_mcu_by_name(firmware.mmcu);
    if (!avr) return 1;
    avr_init(avr);
    avr->log = LOG_ERROR;
    avr_load_firmware(avr, &firmware);
    /* What the firmware sends on the serial port goes to the output file
     * only, not to the console too. */
    uint32_t uart_flags = 0;
    avr_ioctl(avr, AVR_IOCTL_UART_GET_FLAGS('0'), &uart_flags);
    uart_flags &= ~(uint32_t)AVR_UART_FLAG_STDIO;
    avr_ioctl(avr, AVR_IOCTL_UART_SET_FLAGS('0'), &uart_flags);

    FILE *output = fopen(argv[2], "wb");
    if (!output) {
        fprintf(stderr, "can't open %s\n", argv[2]);
        return 1;
    }
    /* The register's own IRQ fires on every write, before the timer or the
     * UART sees it; unfiltered, it fires for a value written twice too. */
    avr_irq_t *written = avr_iomem_getirq(avr, registers[r].address, NULL, AVR_IOMEM_IRQ_ALL);
    written->flags &= ~IRQ_FLAG_FILTERED;
    avr_irq_register_notify(written, record_write, output);

    int state = cpu_Running;
    while (state != cpu_Done && state != cpu_Crashed && avr->cycle < cycles) state = avr_run(avr);

    if (fclose(output) != 0) output_failed = 1;
    if (output_failed) fprintf(stderr, "can't write %s\n", argv[2]);
    if (avr->cycle < cycles)
        fprintf(stderr, "firmware %s at cycle %" PRIu64 "\n", state == cpu_Crashed ? "crashed" : "stopped",
                (uint64_t)avr->cycle);
    return avr->cycle >= cycles && !output_failed ? 0 : 1;
}

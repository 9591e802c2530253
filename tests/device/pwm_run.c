/* Runs an ATmega328P firmware (a plain one or an Arduino sketch's .elf)
 * under simavr for a number of cycles and records what it plays.
 *
 *   pwm_run <firmware.elf> <output file> <cycles>
 *
 * Every byte the firmware writes to OCR2A, Timer2's PWM duty on OC2A (the
 * Uno's pin 11), is appended to the output file, equal values included.
 * Status 0 when the firmware ran for the cycles given; 1 when it crashed,
 * stopped or the output could not be written.
 */
#include <sim_avr.h>
#include <sim_elf.h>
#include <sim_io.h>

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Data-space address of OCR2A on the ATmega328P. */
enum { ocr2a = 0xB3 };

static int output_failed;

static void record_duty(struct avr_irq_t *irq, uint32_t value, void *param)
{
    (void)irq;
    if (fputc((int)(value & 0xFF), (FILE *)param) == EOF) output_failed = 1;
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: %s <firmware.elf> <output file> <cycles>\n", argv[0]);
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

    FILE *output = fopen(argv[2], "wb");
    if (!output) {
        fprintf(stderr, "can't open %s\n", argv[2]);
        return 1;
    }
    /* The register's own IRQ fires on every write, before the timer sees it. */
    avr_irq_t *duty = avr_iomem_getirq(avr, ocr2a, NULL, AVR_IOMEM_IRQ_ALL);
    duty->flags &= ~IRQ_FLAG_FILTERED;
    avr_irq_register_notify(duty, record_duty, output);

    int state = cpu_Running;
    while (state != cpu_Done && state != cpu_Crashed && avr->cycle < cycles) state = avr_run(avr);

    if (fclose(output) != 0) output_failed = 1;
    if (output_failed) fprintf(stderr, "can't write %s\n", argv[2]);
    if (avr->cycle < cycles)
        fprintf(stderr, "firmware %s at cycle %" PRIu64 "\n", state == cpu_Crashed ? "crashed" : "stopped",
                (uint64_t)avr->cycle);
    return avr->cycle >= cycles && !output_failed ? 0 : 1;
}

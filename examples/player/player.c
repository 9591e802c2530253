// SPDX-License-Identifier: MIT
/* Plays a sound kept in flash on an ATmega328P (an Arduino Uno's chip) at
 * 16 MHz: Timer1 interrupts 8000 times a second, and each interrupt decodes
 * one code into Timer2's PWM duty on OC2A (PB3, the Uno's pin 11). Put an
 * RC low-pass or a small amplifier between the pin and the speaker. Timer0
 * is left alone.
 *
 * sounds.h comes from adpcm8-embed: adpcm8-embed sounds.h - beep.wav
 * Build: avr-gcc -mmcu=atmega328p -Os player.c adpcm8_device.c -o player.elf
 */
#ifndef F_CPU
#define F_CPU 16000000UL
#endif

#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <avr/sleep.h>

#include "adpcm8_device.h"
#include "sounds.h" /* sound_beep[] in flash, sound_beep_size its byte count */

enum { sample_rate = 8000 };

static struct adpcm8_decoder decoder;
static uint16_t next_code; /* two codes to a byte, high nibble first */

ISR(TIMER1_COMPA_vect)
{
    if (next_code == 2 * sound_beep_size) { /* played to the end */
        TIMSK1 = 0;
        return;
    }
    const uint8_t byte = pgm_read_byte(&sound_beep[next_code / 2]);
    OCR2A = adpcm8_decode_code(&decoder, next_code & 1 ? byte & 0x0F : byte >> 4);
    ++next_code;
}

int main(void)
{
    /* Timer2: fast PWM at 62.5 kHz on OC2A, starting at the middle level. */
    DDRB |= _BV(DDB3);
    OCR2A = 128;
    TCCR2A = _BV(COM2A1) | _BV(WGM21) | _BV(WGM20);
    TCCR2B = _BV(CS20);

    /* Timer1: clears at OCR1A, sample_rate times a second. */
    adpcm8_decoder_init(&decoder);
    TCCR1A = 0;
    TCCR1B = _BV(WGM12) | _BV(CS10);
    OCR1A = F_CPU / sample_rate - 1;
    TIMSK1 = _BV(OCIE1A);
    sei();

    for (;;) sleep_mode(); /* idle: the timers run on */
}

// SPDX-License-Identifier: MIT
/* PlaySound: plays the sounds of sounds.h, one after the other with a second
 * between them, through PWM on pin 11 of an Uno, Nano or Pro Mini (any
 * ATmega328P or ATmega168 board; pin 10 on a Mega). Put an RC low-pass
 * (1 kOhm, 100 nF) or a small amplifier between the pin and a speaker.
 *
 * Timer1 interrupts sample_rate times a second, and each interrupt decodes
 * one code into Timer2's PWM duty. Timer0 stays with millis() and delay();
 * analogWrite() on pins 3, 9, 10 and 11 is no longer available.
 *
 * sounds.h, beside this sketch, holds the codes of beep.wav, made with
 *     adpcm8-embed sounds.h - beep.wav
 * Make your own the same way from your WAVE files (see the library's
 * README), at the rate sample_rate below.
 */
#if !defined(__AVR__)
#error "PlaySound plays through the timers of an AVR board (Uno, Nano, Mega); on other boards, try the DecodeToSerial example"
#else // the sketch, for AVR boards only, so that the line above is the one error elsewhere

#include <adpcm8_device.h>

#include "sounds.h"

const unsigned long sample_rate = 8000; // the rate of the WAVE files

#if defined(__AVR_ATmega1280__) || defined(__AVR_ATmega2560__)
const uint8_t speaker_pin = 10; // OC2A
#else
const uint8_t speaker_pin = 11; // OC2A
#endif

// The sound being played, read by the interrupt.
struct adpcm8_decoder decoder;
const uint8_t *codes;
size_t code_bytes;
size_t next_byte;
bool low_code;          // the next code is the low nibble of its byte
volatile bool playing;
size_t sound_index;

ISR(TIMER1_COMPA_vect)
{
    if (next_byte == code_bytes) { // played to the end
        TIMSK1 = 0;
        playing = false;
        return;
    }
    const uint8_t byte = pgm_read_byte(codes + next_byte);
    uint8_t code = byte >> 4;
    if (low_code) {
        code = byte & 0x0F;
        ++next_byte;
    }
    low_code = !low_code;
    OCR2A = adpcm8_decode_code(&decoder, code);
}

void play(size_t i)
{
    noInterrupts();
    adpcm8_decoder_init(&decoder);
    codes = sound_codes(i);
    code_bytes = sound_size(i);
    next_byte = 0;
    low_code = false;
    playing = true;
    TIMSK1 = _BV(OCIE1A);
    interrupts();
}

void setup()
{
    // Timer2: fast PWM at 62.5 kHz (16 MHz) on OC2A, from the middle level.
    pinMode(speaker_pin, OUTPUT);
    OCR2A = 128;
    TCCR2A = _BV(COM2A1) | _BV(WGM21) | _BV(WGM20);
    TCCR2B = _BV(CS20);

    // Timer1: clears at OCR1A, sample_rate times a second.
    TIMSK1 = 0;
    TCCR1A = 0;
    TCCR1B = _BV(WGM12) | _BV(CS10);
    OCR1A = F_CPU / sample_rate - 1;

    play(sound_index);
}

void loop()
{
    if (playing) return;
    delay(1000);
    sound_index = (sound_index + 1) % sound_count;
    play(sound_index);
}

#endif

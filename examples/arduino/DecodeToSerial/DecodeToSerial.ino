// SPDX-License-Identifier: MIT
/* DecodeToSerial: decodes the sounds of sounds.h and prints them on Serial,
 * at 115200 baud: for each sound a line "# <name>: <n> samples", then its
 * samples, one a line, 0 to 255. Open the Serial Plotter to see them, or
 * compare them with adpcm8-decode's preview of the same sound. Runs on any
 * board: the sounds are read through sounds.h's accessors, from program
 * memory on AVR, far program memory included.
 *
 * sounds.h, beside this sketch, holds the codes of beep.wav, made with
 *     adpcm8-embed sounds.h - beep.wav
 * Make your own the same way from your WAVE files (see the library's
 * README).
 */
#include <adpcm8_device.h>

#include "sounds.h"

void print_name(const char *name)
{
    for (size_t i = 0; adpcm8_sound_byte(name, i) != 0; ++i) Serial.write(adpcm8_sound_byte(name, i));
}

void setup()
{
    Serial.begin(115200);
    while (!Serial) {
        // boards with native USB wait for the port to open
    }
    for (size_t i = 0; i < sound_count; ++i) {
        const adpcm8_length size = sound_size(i);
        Serial.print(F("# "));
        print_name(sound_name(i));
        Serial.print(F(": "));
        Serial.print(2 * (unsigned long)size);
        Serial.println(F(" samples"));

        struct adpcm8_decoder decoder;
        adpcm8_decoder_init(&decoder);
        for (adpcm8_length k = 0; k < size; ++k) {
            const uint8_t byte = sound_code_byte(i, k);
            Serial.println(adpcm8_decode_code(&decoder, byte >> 4));
            Serial.println(adpcm8_decode_code(&decoder, byte & 0x0F));
        }
    }
}

void loop() {}

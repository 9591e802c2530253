// SPDX-License-Identifier: MIT
/* Buttons: a toy. A push button on each of pins 2, 3, 4 and 5, each
 * between its pin and GND, plays a sound of sounds.h: the first for pin 2,
 * the second for pin 3, and so on round the table. A press while a sound
 * plays starts the new one at once. The sound comes out of the pin the
 * player names (11 on an Uno, Nano or Pro Mini, 10 on a Mega, 9 on a
 * Leonardo or Micro; see adpcm8_player.h): put an RC low-pass (1 kOhm,
 * 100 nF) or a small amplifier between it and a speaker.
 *
 * The buttons use the pins' pull-ups, so a pin reads LOW while its button
 * is down; a press counts once the pin has stayed LOW for debounce_ms.
 * Not for the Gemma, which has too few pins and whose player takes the
 * timer that millis() needs.
 *
 * sounds.h, beside this sketch, holds the codes of beep.wav, made with
 *     adpcm8-embed sounds.h - beep.wav
 * Make your own the same way, or on the adpcm8 page (see the library's
 * README).
 */
#include <adpcm8_player.h>

#include "sounds.h"

#ifndef SOUND_SAMPLE_RATE
#define SOUND_SAMPLE_RATE 8000 // a sounds.h made without --rate: the rate of the WAVE files
#endif

const uint8_t button_pins[] = {2, 3, 4, 5};
const size_t button_count = sizeof button_pins / sizeof button_pins[0];
const unsigned long debounce_ms = 20;

struct button {
    bool down;                // the last reading
    bool pressed;             // the debounced state
    unsigned long changed_at; // when the reading last changed
};

Adpcm8Player player(sound_table, sound_count);
button buttons[button_count];

void setup()
{
    for (size_t i = 0; i < button_count; ++i) pinMode(button_pins[i], INPUT_PULLUP);
    player.begin(SOUND_SAMPLE_RATE);
}

void loop()
{
    const unsigned long now = millis();
    for (size_t i = 0; i < button_count; ++i) {
        button &b = buttons[i];
        const bool down = digitalRead(button_pins[i]) == LOW;
        if (down != b.down) {
            b.down = down;
            b.changed_at = now;
        } else if (down != b.pressed && now - b.changed_at >= debounce_ms) {
            b.pressed = down;
            if (down) player.play(i % sound_count);
        }
    }
}

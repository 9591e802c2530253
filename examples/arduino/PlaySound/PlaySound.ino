// SPDX-License-Identifier: MIT
/* PlaySound: plays the sounds of sounds.h one after the other, over and
 * over, through the pin the player names: 11 on an Uno, Nano or Pro Mini,
 * 10 on a Mega, 9 on a Leonardo or Micro, 1 on a Gemma (see
 * adpcm8_player.h for the timers it takes). Put an RC low-pass (1 kOhm,
 * 100 nF) or a small amplifier between the pin and a speaker.
 *
 * sounds.h, beside this sketch, holds the codes of beep.wav, made with
 *     adpcm8-embed sounds.h - beep.wav
 * Make your own the same way, or on the adpcm8 page (see the library's
 * README); the player runs at the rate they were made for.
 */
#include <adpcm8_player.h>

#include "sounds.h"

#ifndef SOUND_SAMPLE_RATE
#define SOUND_SAMPLE_RATE 8000 // a sounds.h made without --rate: the rate of the WAVE files
#endif

Adpcm8Player player(sound_table, sound_count);
size_t next_sound;

void setup()
{
    player.begin(SOUND_SAMPLE_RATE);
}

void loop()
{
    // Each sound ends at the middle level, where the next one starts.
    if (!player.playing()) {
        player.play(next_sound);
        next_sound = (next_sound + 1) % sound_count;
    }
}

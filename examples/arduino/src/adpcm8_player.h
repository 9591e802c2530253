// SPDX-License-Identifier: MIT
/* Adpcm8Player: plays the sounds of sounds.h (from adpcm8-embed or the
 * adpcm8 page) on an AVR board, as the duty of an 8-bit PWM on one pin:
 *
 *   #include <adpcm8_player.h>
 *   #include "sounds.h"
 *   Adpcm8Player player(sound_table, sound_count);
 *   void setup() { player.begin(SOUND_SAMPLE_RATE); player.play(0); }
 *   void loop()  { if (!player.playing()) { ... } }
 *
 * Put an RC low-pass (1 kOhm, 100 nF) or a small amplifier between the pin
 * and a speaker. A sound decodes in a timer interrupt, one code a sample,
 * from program memory; the player takes a few bytes of RAM.
 *
 *   board                                    pin  timers (PWM, sample clock)
 *   Uno, Nano, Pro Mini, Duemilanove         11   Timer2, Timer1
 *     (ATmega328P, 168)
 *   Mega (ATmega2560, 1280)                  10   Timer2, Timer1
 *   Leonardo, Micro (ATmega32U4)              9   Timer1, Timer3
 *   Gemma (ATtiny85)                          1   Timer1, Timer0
 *
 * What that takes from the sketch: analogWrite on the timers' pins (3, 9,
 * 10, 11 on an Uno; 9, 10, 11, 12 on a Mega; 5, 9, 10 on a Leonardo; 0, 1,
 * 4 on a Gemma), tone(), and the Servo library, which takes Timer1 too.
 * millis() and delay() stay, but on the Gemma, whose Timer0 becomes the
 * sample clock, they stop once begin() has run. One player a sketch: the
 * timers are one, and the interrupt plays for the player last begun.
 */
#ifndef ADPCM8_PLAYER_H
#define ADPCM8_PLAYER_H

#include <stddef.h>
#include <stdint.h>

#include "adpcm8_playback.h"
#include "adpcm8_timers.h"

#ifndef ADPCM8_TIMERS_PIN
#error "Adpcm8Player plays on AVR boards with an ATmega328P, 168, 2560, 1280, 32U4 or an ATtiny85 (Uno, Nano, Pro Mini, Mega, Leonardo, Micro, Gemma); on other boards, try the DecodeToSerial example"
#endif

class Adpcm8Player {
public:
#ifdef ADPCM8_TIMERS_PIN
    // The pin the sound comes out of.
    static const uint8_t pin = ADPCM8_TIMERS_PIN;
#endif

    // The table and count that sounds.h defines (sound_table, sound_count).
    Adpcm8Player(const struct adpcm8_sound *sounds, size_t count);

    // Takes the timers and starts the PWM at its middle level; rate is the
    // sounds' (SOUND_SAMPLE_RATE), from 4000 to 22050. False, and nothing
    // is taken, for a rate outside that.
    bool begin(unsigned long rate);

    // Plays sound index of the table, at once, even while another plays;
    // false for an index past the table or before begin().
    bool play(size_t index);

    // Whether a sound plays, or the output is on its short way back to the
    // middle level after it.
    bool playing() const;

    // Ends the sound: the output goes back to the middle level within a
    // few milliseconds, without a click.
    void stop();

private:
    const struct adpcm8_sound *sounds_;
    size_t count_;
    bool begun_;
    struct adpcm8_playback playback_;
};

#endif

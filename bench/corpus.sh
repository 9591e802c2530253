#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the benchmarks' corpus in a folder: 14 clips of 20 to 60 seconds,
# several voices at several levels, music, noise, clipped speech, a loud
# sweep and digital silence at 0. Each clip is written three ways:
#   <name>.wav     8000 Hz unsigned 8-bit, what adpcm8 codes;
#   <name>.s16.wav the same sound as 8000 Hz 16-bit, what ffmpeg codes;
#   <name>.22k.wav 22050 Hz 16-bit, a recording for adpcm8 --rate 8000.
# Needs sox and espeak-ng.
#
#   bench/corpus.sh folder
set -euo pipefail
out="$1"
mkdir -p "$out"
cd "$out"

sentences=(
    "The quick brown fox jumps over the lazy dog."
    "Please press one to continue, or hold the line for an operator."
    "Battery low. Connect the charger now."
    "Seven, eight, nine, ten, and the door is open."
    "Warning: the temperature is above the limit you have set."
    "She sells sea shells by the sea shore on a sunny afternoon."
    "Your call is important to us; a member of our team will answer shortly."
)
german="Der Akku ist fast leer. Bitte schliessen Sie das Ladegeraet an. Die Tuer ist offen, und es ist sieben Uhr dreissig."
french="La batterie est faible. Veuillez brancher le chargeur. Il est sept heures et demie, la porte est ouverte."

# name, then the raw 22050 Hz sound on standard input: the three forms.
forms() {
    sox -t raw -r 22050 -e signed -b 16 -c 1 - "$1".22k.wav
    sox "$1".22k.wav -r 8000 -b 16 "$1".s16.wav
    sox ${dither:-} "$1".s16.wav -b 8 -e unsigned-integer "$1".wav
}
# name, seconds, sox effects: a clip made from the speech in speech.wav.
speech_clip() {
    local name="$1" seconds="$2"
    shift 2
    sox speech.wav -t raw -r 22050 -e signed -b 16 -c 1 - "$@" repeat 20 trim 0 "$seconds" | forms "$name"
}
say() { # voice, speed, pitch, text...
    local voice="$1" speed="$2" pitch="$3"
    shift 3
    espeak-ng -v "$voice" -s "$speed" -p "$pitch" -w part.wav "$*"
    sox part.wav -r 22050 -c 1 -b 16 part22.wav
    mv part22.wav part.wav
}

say en-gb 165 40 "${sentences[@]}" && mv part.wav speech.wav
speech_clip voice-male-6 40 lowpass 4000 norm -6
speech_clip voice-male-quiet 30 lowpass 4000 norm -18
say en-us+f3 150 60 "${sentences[@]}" && mv part.wav speech.wav
speech_clip voice-female-3 40 lowpass 4000 norm -3
speech_clip voice-female-9 30 lowpass 2400 norm -9
say en+m7 210 30 "${sentences[@]}" && mv part.wav speech.wav
speech_clip voice-fast-1 30 lowpass 4000 norm -1
speech_clip clipped-speech 30 norm 0 gain 12
say de+f5 140 55 "$german" && mv part.wav speech.wav
speech_clip voice-german-6 30 lowpass 4000 norm -6
say fr 160 45 "$french" && mv part.wav speech.wav
speech_clip voice-french-12 30 lowpass 4000 reverb 30 norm -12

# Music: a chord progression of plucked strings over a bass, and an organ
# melody with vibrato, each note made apart and the notes joined.
notes() { # name, seconds a note, then each note's sox synth arguments, ";" between notes
    local name="$1" length="$2" k=0 args=()
    shift 2
    for word in "$@" ";"; do
        if [ "$word" = ";" ]; then
            sox -n -r 22050 -b 16 -c 1 note$k.wav synth "$length" "${args[@]}"
            k=$((k + 1))
            args=()
        else
            args+=("$word")
        fi
    done
    sox $(for ((i = 0; i < k; ++i)); do echo note$i.wav; done) -t raw -r 22050 -e signed -b 16 -c 1 - \
        "${effects[@]}" | forms "$name"
    rm -f note*.wav
}
effects=(norm -4 repeat 4)
notes music-plucked 2 pluck C3 pluck E4 pluck G4 pluck C5 ";" pluck A2 pluck E4 pluck A4 pluck C5 ";" \
    pluck F2 pluck F4 pluck A4 pluck C5 ";" pluck G2 pluck D4 pluck G4 pluck B4
effects=(tremolo 6 30 norm -6 repeat 7)
notes music-organ 0.5 sine E4 sine E5 ";" sine G4 sine G5 ";" sine A4 sine A5 ";" sine B4 sine B5 ";" \
    sine D5 sine D6 ";" sine D5 sine D6 ";" sine C5 sine C6 ";" sine C5 sine C6
# Noise at two levels and colours.
sox -n -t raw -r 22050 -e signed -b 16 -c 1 - synth 30 pinknoise norm -6 | forms noise-pink
sox -n -t raw -r 22050 -e signed -b 16 -c 1 - synth 20 whitenoise norm -3 | forms noise-white
# The slowest kind of source: a loud linear sweep.
sox -n -t raw -r 22050 -e signed -b 16 -c 1 - synth 30 sine 200:3000 norm -1 | forms sweep-loud
# Digital silence at 0, the lowest level, not dithered.
python3 -c 'import sys; sys.stdout.buffer.write(b"\x00\x80" * (22050 * 20))' | dither=-D forms silence-0
rm -f speech.wav part.wav

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# From a recording to a sketch that compiles, with the Windows zip's page and
# a browser alone: adpcm8.html from the top of the zip opened from file:// in
# chromium, an MP3 dropped on it, sketch.zip saved, and that sketch compiled
# for an Uno by arduino-builder with an empty sketchbook: no library. Needs
# the web and windows-package presets' builds, espeak-ng, ffmpeg and
# arduino-builder with Debian's AVR core.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
cmake -E tar xf "$(ls "$root"/build/windows-package/adpcm8-*-windows-x86_64.zip)"
page="$(ls "$work"/adpcm8-*-windows-x86_64/adpcm8.html)"
espeak-ng -w voice.wav "Welcome home. The door is open."
ffmpeg -nostdin -loglevel error -y -i voice.wav -c:a libmp3lame "Door Bell.mp3"
NODE_PATH="$root/build/web/npm/node_modules" node "$root/web/tests/drop_and_download.js" "$page" sketch.zip "Door Bell.mp3"
mkdir -p sketchbook/libraries sketch build
(cd sketch && cmake -E tar xf ../sketch.zip)
grep -q 'sound_door_bell\[\]' sketch/PlaySound/sounds.h
arduino-builder -compile -fqbn arduino:avr:uno -hardware /usr/share/arduino/hardware -hardware /usr/share/arduino-builder \
  -tools /usr/bin -libraries sketchbook/libraries -build-path "$work/build" \
  -prefs=compiler.cpp.extra_flags=-DDECIMAL_DIG=17 sketch/PlaySound/PlaySound.ino | grep -E 'Sketch uses|Global variables'
test -f build/PlaySound.ino.elf
echo "sketch.zip from the Windows zip's page compiles for an Uno"

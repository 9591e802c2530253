// SPDX-License-Identifier: MIT
// The boards the page's sketch plays on and the flash meter: how much of a
// board's flash the sounds and the player take, and, where that is too
// much, what would help.
'use strict';
/* global sounds, settings, $ */

// The boards the sketch plays on: the flash a sketch may take, and what the
// player, the decoder and the Arduino core take of it with one sound, as
// compiled for each (examples/arduino tests these figures). adpcm8-embed's
// --board takes them, and the three figures below, from these lines
// (src/CMakeLists.txt reads them): keep each board on this form.
const boards = [
  { name: 'Arduino Uno (ATmega328P)', fqbn: 'arduino:avr:uno', flash: 32256, player: 1440 },
  { name: 'Arduino Nano (ATmega328P)', fqbn: 'arduino:avr:nano:cpu=atmega328', flash: 30720, player: 1440 },
  { name: 'Arduino Pro Mini (ATmega328P)', fqbn: 'arduino:avr:pro:cpu=16MHzatmega328', flash: 30720, player: 1440 },
  { name: 'Arduino Nano, Pro Mini, Duemilanove with an ATmega168', fqbn: 'arduino:avr:diecimila:cpu=atmega168',
    flash: 14336, player: 1440 },
  { name: 'Arduino Mega 2560', fqbn: 'arduino:avr:mega:cpu=atmega2560', flash: 253952, player: 1708 },
  { name: 'Arduino Mega (ATmega1280)', fqbn: 'arduino:avr:mega:cpu=atmega1280', flash: 126976, player: 1706 },
  { name: 'Arduino Leonardo, Micro (ATmega32U4)', fqbn: 'arduino:avr:leonardo', flash: 28672, player: 4594 },
  { name: 'Adafruit Gemma (ATtiny85)', fqbn: 'arduino:avr:gemma', flash: 5310, player: 1344 },
];
// What each sound adds besides its codes: its entry in the table, the
// function that gives its pieces, and its name.
const bytes_per_sound = 28;
const bytes_per_piece = 14;
const piece_bytes = 16384;
const lowest_rate = 8000;

// The flash a board's sketch takes: the player and the core, and each
// sound's codes and what comes with them.
function sketch_bytes(board) {
  return sounds.reduce((sum, s) => {
    if (!s.dat) return sum;
    const pieces = Math.max(1, Math.ceil(s.dat.length / piece_bytes));
    return sum + s.dat.length + bytes_per_sound + (pieces - 1) * bytes_per_piece + s.name.length + 1;
  }, board.player);
}

function show_totals() {
  const board = boards[Number($('board').value)];
  const total = sounds.reduce((sum, s) => sum + (s.dat ? s.dat.length : 0), 0);
  const seconds = sounds.reduce((sum, s) => sum + (s.samples ? s.samples.length / s.coded_rate : 0), 0);
  const sketch = sketch_bytes(board);
  const share = (100 * sketch) / board.flash;
  let text = `${sounds.length} sound${sounds.length === 1 ? '' : 's'}, ${seconds.toFixed(2)} s, ${total} bytes; ` +
    `with the player, ${sketch} bytes: ${share.toFixed(1)} % of the ${board.flash} bytes a sketch may take on the ${board.name}`;
  if (sketch > board.flash) {
    // Only what would help: a lower rate where there is one, a board that
    // holds them where the list has one.
    const ways = ['shorten the sounds (drag over a waveform to keep a part) or leave some out'];
    if (settings().rate > lowest_rate) ways.push('pick a lower rate');
    const roomier = boards.filter((b) => sketch_bytes(b) <= b.flash).sort((a, b) => a.flash - b.flash)[0];
    if (roomier) ways.push(`take a board with more flash, such as the ${roomier.name}`);
    text += ` (too much: ${ways.join(', or ')})`;
  }
  $('total').textContent = text;
}

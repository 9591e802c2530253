// SPDX-License-Identifier: MIT
// Sounds made by the tests: speech-like 8-bit samples from a seed, and the
// canonical 8-bit mono WAVE file that adpcm8 reads.
'use strict';

// A few drifting partials under an envelope, with a little noise: the
// coder's paths on speech, from a fixed seed.
function test_sound(length, seed) {
  const samples = new Uint8Array(length);
  let state = seed >>> 0 || 1;
  const random = () => ((state = (Math.imul(state, 1664525) + 1013904223) >>> 0) / 4294967296);
  for (let i = 0; i < length; ++i) {
    const t = i / 8000;
    const envelope = 0.5 + 0.5 * Math.sin(2 * Math.PI * 3 * t + seed);
    const x = envelope * (0.5 * Math.sin(2 * Math.PI * (180 + 40 * Math.sin(t)) * t) +
      0.25 * Math.sin(2 * Math.PI * 720 * t + seed) + 0.1 * (random() - 0.5));
    samples[i] = Math.max(0, Math.min(255, Math.round(128 + 110 * x)));
  }
  return samples;
}

function wave_u8(samples, rate) {
  const head = Buffer.alloc(44);
  head.write('RIFF', 0);
  head.writeUInt32LE(36 + samples.length, 4);
  head.write('WAVEfmt ', 8);
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20);
  head.writeUInt16LE(1, 22);
  head.writeUInt32LE(rate, 24);
  head.writeUInt32LE(rate, 28);
  head.writeUInt16LE(1, 32);
  head.writeUInt16LE(8, 34);
  head.write('data', 36);
  head.writeUInt32LE(samples.length, 40);
  return Buffer.concat([head, Buffer.from(samples)]);
}

module.exports = { test_sound, wave_u8 };

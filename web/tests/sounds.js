// SPDX-License-Identifier: MIT
// Sounds made by the tests: speech-like 8-bit and float samples from a
// seed, the canonical 8-bit mono WAVE file that adpcm8 reads and the float
// one that adpcm8 --rate reads.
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

// The same drifting partials as float samples between the 8-bit levels,
// some past full scale.
function test_float_sound(length, seed) {
  const x = new Float32Array(length);
  for (let i = 0; i < length; ++i) {
    const t = i / 8000;
    x[i] = (0.6 + 0.6 * Math.sin(2 * Math.PI * 2 * t + seed)) * (0.7 * Math.sin(2 * Math.PI * (170 + 30 * Math.sin(t)) * t) +
      0.3 * Math.sin(2 * Math.PI * 910 * t + seed));
  }
  return x;
}

// A mono 32-bit float WAVE file: the 44-byte header of format 3.
function wave_f32(samples, rate) {
  const head = Buffer.alloc(44);
  head.write('RIFF', 0);
  head.writeUInt32LE(36 + 4 * samples.length, 4);
  head.write('WAVEfmt ', 8);
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(3, 20);
  head.writeUInt16LE(1, 22);
  head.writeUInt32LE(rate, 24);
  head.writeUInt32LE(4 * rate, 28);
  head.writeUInt16LE(4, 32);
  head.writeUInt16LE(32, 34);
  head.write('data', 36);
  head.writeUInt32LE(4 * samples.length, 40);
  const data = Buffer.alloc(4 * samples.length);
  samples.forEach((x, i) => data.writeFloatLE(x, 4 * i));
  return Buffer.concat([head, data]);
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

module.exports = { test_sound, test_float_sound, wave_u8, wave_f32 };

// SPDX-License-Identifier: MIT
// The WebAssembly library under node, through the page's own calls
// (src/codec.js), against the native programs: every dat, preview and
// header byte for byte. ADPCM8_BIN is the folder of the native programs,
// ADPCM8_WASM the one-thread build's adpcm8.js.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const adpcm8_codec = require('../src/codec.js');
const { wave_u8, wave_f32, test_sound, test_float_sound } = require('./sounds.js');

const bin = process.env.ADPCM8_BIN;
const run = (program, args, cwd) => execFileSync(path.join(bin, program), args, { cwd });

let module_, codec;
test.before(async () => {
  // Given its bytes: this emscripten would fetch() a path, which node's
  // fetch does not take.
  const wasm = process.env.ADPCM8_WASM;
  module_ = await require(wasm)({ wasmBinary: fs.readFileSync(wasm.replace(/\.js$/, '.wasm')) });
  codec = adpcm8_codec(module_);
});

function scratch() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'adpcm8-wasm-'));
}

const lengths = { empty: 0, one_sample: 1, two_samples: 2, odd: 101, speech: 20000, two_chunks_and_one: 65537 };
for (const [name, length] of Object.entries(lengths)) {
  test(`dats and previews are the programs': ${name}`, () => {
    const dir = scratch();
    const samples = test_sound(length, 3);
    fs.writeFileSync(path.join(dir, 'in.wav'), wave_u8(samples, 8000));
    run('adpcm8', ['in.wav', 'greedy'], dir);
    run('adpcm8', ['--best', 'in.wav', 'best'], dir);
    const greedy = codec.encode(samples);
    const best = codec.best(samples, 1, null);
    assert.deepStrictEqual(Buffer.from(greedy), fs.readFileSync(path.join(dir, 'greedy.dat')));
    assert.deepStrictEqual(Buffer.from(best), fs.readFileSync(path.join(dir, 'best.dat')));
    run('adpcm8-decode', ['best.dat', 'preview.wav', '8000'], dir);
    assert.deepStrictEqual(Buffer.from(codec.preview(best)), fs.readFileSync(path.join(dir, 'preview.wav')).subarray(44));
    fs.rmSync(dir, { recursive: true });
  });
}

// The prepared sound's floats, against adpcm8 --rate on their float WAVE
// file, across the best coder's chunks.
const float_lengths = { empty: 0, one_sample: 1, odd: 101, speech: 20000, two_chunks_and_one: 65537 };
for (const [name, length] of Object.entries(float_lengths)) {
  test(`float dats are adpcm8 --rate's: ${name}`, () => {
    const dir = scratch();
    const x = test_float_sound(length, 2);
    fs.writeFileSync(path.join(dir, 'in.wav'), wave_f32(x, 16000));
    const rate = ['--rate', '16000', '--lowpass', 'off', '--peak', 'off'];
    run('adpcm8', [...rate, 'in.wav', 'greedy'], dir);
    run('adpcm8', ['--best', ...rate, 'in.wav', 'best'], dir);
    assert.deepStrictEqual(Buffer.from(codec.encode(x)), fs.readFileSync(path.join(dir, 'greedy.dat')));
    assert.deepStrictEqual(Buffer.from(codec.best(x, 1, null)), fs.readFileSync(path.join(dir, 'best.dat')));
    fs.rmSync(dir, { recursive: true });
  });
}

// The default coder on floats, against adpcm8 --rate, at the lengths where
// its work splits and one either side: the library's blocks of levels
// (4096), --rate's blocks (65536) and the lane coder's chunks (2^20). On
// speech, and on loud noise, where the lanes' guesses are often wrong and
// their tracks seldom meet.
function loud_noise(length) {
  const x = new Float32Array(length);
  let state = 7;
  for (let i = 0; i < length; ++i) {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    x[i] = 2.4 * (state / 4294967296 - 0.5);
  }
  return x;
}
const splits = [4096, 65536, 1 << 20].flatMap((n) => [n - 1, n, n + 1]);
for (const [name, signal] of [['speech', test_float_sound(splits.at(-1), 5)], ['loud noise', loud_noise(splits.at(-1))]]) {
  test(`float dats are adpcm8 --rate's where the default coder's work splits: ${name}`, () => {
    const dir = scratch();
    for (const length of splits) {
      const x = signal.subarray(0, length);
      fs.writeFileSync(path.join(dir, 'in.wav'), wave_f32(x, 16000));
      run('adpcm8', ['--rate', '16000', '--lowpass', 'off', '--peak', 'off', 'in.wav', 'out'], dir);
      assert.ok(Buffer.from(codec.encode(x)).equals(fs.readFileSync(path.join(dir, 'out.dat'))), `${length} samples`);
    }
    fs.rmSync(dir, { recursive: true });
  });
}

// A 16-bit PCM WAVE file of channels interleaved frames, and the floats
// libsndfile reads from it (each sample over 32768).
function wave_s16(frames, channels, rate) {
  const head = Buffer.alloc(44);
  head.write('RIFF', 0);
  head.writeUInt32LE(36 + 2 * frames.length, 4);
  head.write('WAVEfmt ', 8);
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20);
  head.writeUInt16LE(channels, 22);
  head.writeUInt32LE(rate, 24);
  head.writeUInt32LE(2 * channels * rate, 28);
  head.writeUInt16LE(2 * channels, 32);
  head.writeUInt16LE(16, 34);
  head.write('data', 36);
  head.writeUInt32LE(2 * frames.length, 40);
  const data = Buffer.alloc(2 * frames.length);
  frames.forEach((v, i) => data.writeInt16LE(v, 2 * i));
  return Buffer.concat([head, data]);
}

// A recording prepared here is prepared as adpcm8 --rate prepares it: the
// page's dat of it is the programs', resampled or not, mono or stereo, its
// peak chosen or left, across the preparation's blocks and the peak
// choice's stretches.
const recordings = [
  { name: 'stereo 44100 to 8000', rate: 44100, channels: 2, frames: 66000, to: 8000 },
  { name: 'mono 22050 to 11025', rate: 22050, channels: 1, frames: 30001, to: 11025 },
  { name: 'mono at the rate', rate: 8000, channels: 1, frames: 9000, to: 8000 },
  { name: 'stereo 48000 to 16000, long', rate: 48000, channels: 2, frames: 48000 * 12, to: 16000 },
];
for (const r of recordings) {
  test(`a recording prepared is adpcm8 --rate's: ${r.name}`, () => {
    const dir = scratch();
    const x = test_float_sound(r.frames, 4);
    const ints = new Int16Array(r.frames * r.channels);
    for (let i = 0; i < r.frames; ++i) {
      for (let c = 0; c < r.channels; ++c) ints[i * r.channels + c] = Math.round(26000 * x[i] * (c ? 0.7 : 1) / 1.3);
    }
    fs.writeFileSync(path.join(dir, 'in.wav'), wave_s16(ints, r.channels, r.rate));
    const frames = Float32Array.from(ints, (v) => v / 32768);
    for (const normalise of [true, false]) {
      const peak = normalise ? [] : ['--peak', 'off'];
      const prepared = codec.prepare(frames, r.channels, r.rate, r.to, normalise);
      run('adpcm8', ['--rate', String(r.to), ...peak, 'in.wav', 'greedy'], dir);
      assert.deepStrictEqual(Buffer.from(codec.encode(prepared)), fs.readFileSync(path.join(dir, 'greedy.dat')), `${normalise}`);
      if (r.frames < 100000) {
        run('adpcm8', ['--best', '--rate', String(r.to), ...peak, 'in.wav', 'best'], dir);
        assert.deepStrictEqual(Buffer.from(codec.best(prepared, 1, null)), fs.readFileSync(path.join(dir, 'best.dat')));
      }
    }
    fs.rmSync(dir, { recursive: true });
  });
}

test('a header at a rate is adpcm8-embed --rate\'s', () => {
  const dir = scratch();
  const paths = ['door_bell.wav', 'beep.wav'];
  const sounds = paths.map((p, i) => {
    const x = test_float_sound(700 * (i + 1), i + 1);
    fs.writeFileSync(path.join(dir, p), wave_f32(x, 11025));
    return { path: p, dat: codec.best(x, 1, null) };
  });
  run('adpcm8-embed', ['--best', '--rate', '11025', '--lowpass', 'off', '--peak', 'off', 'sounds.h', '-', ...paths], dir);
  assert.deepStrictEqual(Buffer.from(codec.header('sounds.h', sounds, 11025).text), fs.readFileSync(path.join(dir, 'sounds.h')));
  fs.rmSync(dir, { recursive: true });
});

test('the header is adpcm8-embed\'s, and so is its refusal', () => {
  const dir = scratch();
  const paths = ['door_bell.wav', 'x2.wav', 'beep.wav'];
  const sounds = paths.map((p, i) => {
    const samples = test_sound(500 * (i + 1), i + 1);
    fs.writeFileSync(path.join(dir, p), wave_u8(samples, 8000));
    return { path: p, dat: codec.encode(samples) };
  });
  run('adpcm8-embed', ['sounds.h', '-', ...paths], dir);
  assert.deepStrictEqual(Buffer.from(codec.header('sounds.h', sounds).text), fs.readFileSync(path.join(dir, 'sounds.h')));
  const clash = codec.header('sounds.h', [sounds[0], { path: 'Door Bell.wav', dat: sounds[0].dat }]);
  assert.strictEqual(clash.message, 'Door Bell.wav and door_bell.wav both give the name sound_door_bell');
  fs.rmSync(dir, { recursive: true });
});

test('names follow adpcm8-embed\'s rule', () => {
  assert.strictEqual(codec.name('Door Bell.mp3'), 'door_bell');
  assert.strictEqual(codec.name('2nd Take-B.wav'), '2nd_take_b');
});

test('progress stops the least-squares coder', () => {
  const samples = test_sound(200000, 5);
  let calls = 0;
  assert.strictEqual(codec.best(samples, 1, () => ++calls < 2), null);
  assert.strictEqual(calls, 2);
  const seen = [];
  assert.notStrictEqual(codec.best(samples.subarray(0, 70000), 1, (done) => seen.push(done)), null);
  assert.strictEqual(seen[seen.length - 1], 1);
});

// A sound longer than the memory can hold is a result, not an abort: the
// header goes on without it, and the module with the next call.
test('a sound past what memory holds is ADPCM8_OUT_OF_MEMORY', () => {
  const m = module_;
  const name_at = m._malloc(16);
  m.stringToUTF8('huge.wav', name_at, 16);
  const header = m._adpcm8_header_new(name_at);
  assert.strictEqual(m._adpcm8_header_add(header, name_at, name_at, 0xffffffff), 2);
  m._adpcm8_header_free(header);
  m._free(name_at);
  assert.strictEqual(codec.name('Door Bell.mp3'), 'door_bell');
  const sound = { path: 'beep.wav', dat: codec.encode(test_sound(100, 1)) };
  assert.ok(codec.header('sounds.h', [sound]).text);
});

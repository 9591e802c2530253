// SPDX-License-Identifier: MIT
// The page: sounds in, prepared as adpcm8 --rate prepares them, coded by the
// library in a worker, shown and played beside what the board plays, and
// written out as .dat files, sounds.h, WAVE files and a sketch.
'use strict';
/* global wave_file, zip_file, draw_wave, draw_spectrogram, adpcm8_worker_url, playSoundSketch, sketchSources */

// The boards the sketch plays on: the flash a sketch may take, and what the
// player, the decoder and the Arduino core take of it with one sound, as
// compiled for each (examples/arduino tests these figures). adpcm8-embed's
// --board takes them, and the three figures below, from these lines
// (src/CMakeLists.txt reads them): keep each board on this form.
const boards = [
  { name: 'Arduino Uno, Nano, Pro Mini (ATmega328P)', fqbn: 'arduino:avr:uno', flash: 32256, player: 1440 },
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

const $ = (id) => document.getElementById(id);
const sounds = [];
let next_sound = 1;
const messages = [];

// ---- The worker and its jobs --------------------------------------------

let worker = null;
let next_job = 1;
const pending = new Map();

function start_worker() {
  worker = new Worker(adpcm8_worker_url());
  worker.onmessage = (event) => {
    const { id, result, error, progress } = event.data;
    const job = pending.get(id);
    if (!job) return;
    if (progress !== undefined) return job.progress && job.progress(progress);
    pending.delete(id);
    if (error !== undefined) job.reject(new Error(error));
    else job.resolve(result);
  };
  asked_again({ op: 'threads' }).then((n) => { document.body.dataset.threads = String(n); });
}

function call(job, progress, transfer) {
  const id = next_job++;
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve, reject, progress });
    worker.postMessage({ id, job }, transfer || []);
  });
}

// A quick job that changes nothing (a name, a header, the threads), which
// Stop may end while files are being added: asked again of the new worker.
async function asked_again(job) {
  for (;;) {
    try {
      return await call(job);
    } catch (error) {
      if (error.message !== 'stopped') throw error;
    }
  }
}

// Ends the worker and whatever it was doing, and starts a fresh one.
function restart_worker() {
  worker.terminate();
  for (const job of pending.values()) job.reject(new Error('stopped'));
  pending.clear();
  start_worker();
}

// ---- Messages and state ---------------------------------------------------

function say(text) {
  messages.push(text);
  const item = document.createElement('li');
  item.textContent = text;
  $('messages').append(item);
}

let working = 0;
function set_state() {
  const all_coded = sounds.every((s) => s.coded_key === key_of(s));
  const ready = working === 0 && all_coded && header_ready;
  document.body.dataset.state = ready ? 'done' : 'working';
  $('stop').disabled = !coding_best;
  $('progress-area').hidden = working === 0;
  $('totals').hidden = sounds.length === 0;
}

// ---- Sounds in ------------------------------------------------------------

function settings() {
  return { rate: Number($('rate').value), prepare: $('prepare').checked, best: $('best').checked };
}

function key_of(sound) {
  const s = settings();
  return [s.rate, s.prepare, s.best, sound.start, sound.end].join('|');
}

// The file decoded by the browser at the device rate: the browser's
// resampler is the one step between the recording and the samples.
async function decode_at(bytes, rate) {
  const context = new OfflineAudioContext(1, 1, rate);
  try {
    return await context.decodeAudioData(bytes.slice(0));
  } catch (error) {
    // The browser decodes no WAVE file without samples, which is a sound
    // all the same: an empty one.
    if (!is_empty_wave(bytes)) throw error;
    return { length: 0, numberOfChannels: 1, sampleRate: rate, getChannelData: () => new Float32Array(0) };
  }
}

// Why a decoded sound can't be coded, or nothing: a NaN, or an infinity
// (which the filter spreads into NaNs), would code the rest as silence.
function unreadable_sample(buffer) {
  for (let c = 0; c < buffer.numberOfChannels; ++c) {
    const data = buffer.getChannelData(c);
    for (let i = 0; i < data.length; ++i) {
      if (!Number.isFinite(data[i])) return Number.isNaN(data[i]) ? 'a sample is not a number' : 'a sample is infinite';
    }
  }
  return null;
}

// A RIFF WAVE file whose data chunk is empty.
function is_empty_wave(bytes) {
  const view = new DataView(bytes);
  const text = (at) => String.fromCharCode(...new Uint8Array(bytes, at, 4));
  if (bytes.byteLength < 12 || text(0) !== 'RIFF' || text(8) !== 'WAVE') return false;
  for (let at = 12; at + 8 <= bytes.byteLength; at += 8 + view.getUint32(at + 4, true) + (view.getUint32(at + 4, true) & 1)) {
    if (text(at) === 'data') return view.getUint32(at + 4, true) === 0;
  }
  return false;
}

// Whether a sound may be called name beside the others: the library's
// header takes it without a clash of C names.
async function name_fits(name, except) {
  const named = (n) => ({ path: `${n}.wav`, dat: new Uint8Array(0) });
  const others = sounds.filter((s) => s !== except).map((s) => named(s.name));
  const made = await asked_again({ op: 'header', header_name: 'sounds.h', sounds: [...others, named(name)] });
  return !made.message;
}

// The name by adpcm8-embed's rule, with _2, _3... where it is taken.
async function unique_name(file_name, except) {
  const base = (await asked_again({ op: 'name', path: file_name })) || 'sound';
  let name = base;
  for (let n = 2; !(await name_fits(name, except)); ++n) name = `${base}_${n}`;
  return name;
}

async function add_files(files) {
  ++working;
  set_state();
  try {
    for (const file of files) {
      const bytes = await file.arrayBuffer();
      let buffer;
      try {
        buffer = await decode_at(bytes, settings().rate);
      } catch (error) {
        say(`${file.name}: this browser can't decode it as sound, so it was left out.`);
        continue;
      }
      const unreadable = unreadable_sample(buffer);
      if (unreadable) {
        say(`${file.name}: can't read it: ${unreadable}, so it was left out.`);
        continue;
      }
      const sound = {
        id: next_sound++, file_name: file.name, bytes, buffer, rate: settings().rate,
        name: await unique_name(file.name), start: 0, end: buffer.length, view: [0, buffer.length],
      };
      sounds.push(sound);
      make_sound_view(sound);
    }
  } finally {
    --working;
  }
  schedule();
}

// ---- Preparing and coding ---------------------------------------------------

// The sample rate and the bits a sample that a FLAC file says it holds
// (null for other kinds): its first block is its STREAMINFO, whose 20-bit
// rate starts 10 bytes in, then 3 bits of channels and 5 of bits less one.
function flac_stream(bytes) {
  if (bytes.byteLength < 22) return null;
  const b = new Uint8Array(bytes, 0, 22);
  if (String.fromCharCode(...b.subarray(0, 4)) !== 'fLaC') return null;
  return { rate: (b[18] << 12) | (b[19] << 4) | (b[20] >> 4), bits: (((b[20] & 1) << 4) | (b[21] >> 4)) + 1 };
}

// A WAVE file's samples as libsndfile reads them, each integer over 2 to
// the power of its bits less one (8-bit ones about 128), floats as they
// are: integer or float PCM, plain or extensible; null for anything else.
function wave_samples(bytes) {
  const view = new DataView(bytes);
  const text = (at) => String.fromCharCode(...new Uint8Array(bytes, at, 4));
  if (bytes.byteLength < 12 || text(0) !== 'RIFF' || text(8) !== 'WAVE') return null;
  let format = null;
  for (let at = 12; at + 8 <= bytes.byteLength;) {
    const size = view.getUint32(at + 4, true);
    if (text(at) === 'fmt ' && at + 24 <= bytes.byteLength) {
      let tag = view.getUint16(at + 8, true);
      if (tag === 0xfffe && size >= 40 && at + 34 <= bytes.byteLength) tag = view.getUint16(at + 32, true);
      format = { tag, channels: view.getUint16(at + 10, true), rate: view.getUint32(at + 12, true), bits: view.getUint16(at + 22, true) };
    }
    if (text(at) === 'data' && format) {
      const { tag, channels, rate, bits } = format;
      const width = bits / 8;
      const known = (tag === 1 && [8, 16, 24, 32].includes(bits)) || (tag === 3 && [32, 64].includes(bits));
      if (!known || channels < 1) return null;
      const length = Math.floor(Math.min(size, bytes.byteLength - at - 8) / (width * channels));
      const data = Array.from({ length: channels }, () => new Float32Array(length));
      const read = tag === 3 ? (bits === 32 ? (o) => view.getFloat32(o, true) : (o) => view.getFloat64(o, true))
        : bits === 8 ? (o) => (view.getUint8(o) - 128) / 128
          : bits === 16 ? (o) => view.getInt16(o, true) / 32768
            : bits === 24 ? (o) => ((view.getInt8(o + 2) << 16) | view.getUint16(o, true)) / 8388608
              : (o) => Math.fround(view.getInt32(o, true)) / 2147483648;
      for (let i = 0, o = at + 8; i < length; ++i) {
        for (let c = 0; c < channels; ++c, o += width) data[c][i] = read(o);
      }
      return { length, numberOfChannels: channels, sampleRate: rate, getChannelData: (c) => data[c] };
    }
    at += 8 + size + (size & 1);
  }
  return null;
}

// A FLAC file holds integers, which a browser may scale by one less than
// libsndfile does (chromium does for those above 0, by a float reciprocal):
// each float brought back to its integer, over libsndfile's scale. The
// browser's scale is found for each sign over the whole channel, as near
// full scale one float can be read both ways; a sign that neither scale
// explains is left as it is.
function integers_back(data, bits) {
  const scale = 2 ** (bits - 1), f = Math.fround;
  const integer = (x, d) => {
    const v = Math.round(x * d);
    return v >= -scale && v < scale && (f(v / d) === x || f(f(v) * f(1 / d)) === x) ? v : null;
  };
  const explains = (d, positive) => data.every((x) => (x > 0) !== positive || integer(x, d) !== null);
  for (const positive of [true, false]) {
    const d = [scale, scale - 1].find((candidate) => explains(candidate, positive));
    if (d === undefined) continue;
    for (let i = 0; i < data.length; ++i) {
      if ((data[i] > 0) === positive) data[i] = integer(data[i], d) / scale;
    }
  }
}

// The recording at its own rate, for the preparation, where the browser's
// own resampler has no part: a WAVE file read as libsndfile reads it, a
// FLAC file decoded by the browser at the rate it names, others at 48000 Hz.
async function decode_own_rate(sound) {
  if (sound.own_rate) return sound.own_rate;
  const wave = wave_samples(sound.bytes);
  if (wave) return (sound.own_rate = wave);
  const flac = flac_stream(sound.bytes);
  const rate = flac && flac.rate >= 3000 && flac.rate <= 768000 ? flac.rate : 48000;
  const buffer = await decode_at(sound.bytes, rate);
  if (flac && flac.rate === rate && flac.bits <= 24) {
    for (let c = 0; c < buffer.numberOfChannels; ++c) integers_back(buffer.getChannelData(c), flac.bits);
  }
  return (sound.own_rate = buffer);
}

// The kept part, prepared in the worker as adpcm8 --rate prepares it:
// mixed to mono and resampled by the same libsoxr, and with preparation
// its peak chosen as --peak auto chooses it (else as --peak off).
async function prepare(sound, rate, prepare_on) {
  const buffer = await decode_own_rate(sound);
  // The kept part, from the device rate's samples to the recording's own.
  const own = (n) => Math.min(buffer.length, Math.round((n * buffer.sampleRate) / sound.rate));
  const whole = sound.start === 0 && sound.end === sound.buffer.length;
  const [start, end] = whole ? [0, buffer.length] : [own(sound.start), own(sound.end)];
  const channels = buffer.numberOfChannels;
  const frames = new Float32Array((end - start) * channels);
  for (let c = 0; c < channels; ++c) {
    const data = buffer.getChannelData(c);
    for (let i = start; i < end; ++i) frames[(i - start) * channels + c] = data[i];
  }
  return call({ op: 'prepare', frames, channels, file_rate: buffer.sampleRate, rate, normalise: prepare_on },
    undefined, [frames.buffer]);
}

// The levels of the prepared samples, round(128 + 128 x) clamped to
// 0..255, which the default coder codes: the 8-bit WAVE file's samples.
function to_8bit(prepared) {
  const samples = new Uint8Array(prepared.length);
  for (let i = 0; i < prepared.length; ++i) samples[i] = Math.max(0, Math.min(255, Math.round(128 + 128 * prepared[i])));
  return samples;
}

let coding_best = false;
let running = false;
let header_ready = false;
// Counts the calls of schedule: a change that comes while the header is
// being made (which takes a turn of the worker) is seen after it, and the
// sounds are looked at again, rather than the page waiting on it forever.
let requests = 0;

async function schedule() {
  ++requests;
  header_ready = false;
  set_state();
  if (running) return;
  running = true;
  ++working;
  set_state();
  try {
    for (;;) {
      const seen = requests;
      const sound = sounds.find((s) => s.coded_key !== key_of(s));
      if (sound) {
        await code_sound(sound);
        continue;
      }
      await make_header();
      if (requests === seen) break;
      header_ready = false;
    }
  } finally {
    --working;
    running = false;
    coding_best = false;
    set_state();
  }
}

async function code_sound(sound) {
  const key = key_of(sound);
  const { rate, prepare: prepare_on, best } = settings();
  if (sound.rate !== rate) {
    // Decoded again at the new rate; the kept part keeps its times.
    const old_rate = sound.rate, whole = sound.end === sound.buffer.length;
    sound.buffer = await decode_at(sound.bytes, rate);
    sound.rate = rate;
    const scale = (n) => Math.min(sound.buffer.length, Math.round((n * rate) / old_rate));
    [sound.start, sound.end] = [scale(sound.start), whole ? sound.buffer.length : scale(sound.end)];
    sound.view = [0, sound.buffer.length];
    sync_selection(sound);
    return;
  }
  const prepared = await prepare(sound, rate, prepare_on);
  const samples = to_8bit(prepared);
  coding_best = best;
  $('stop').disabled = !best;
  $('progress').value = 0;
  $('progress-label').textContent = `Coding ${sound.name}${best ? ' (best)' : ''}`;
  let result;
  try {
    result = await call({ op: 'code', samples: prepared.slice(), best }, (done) => { $('progress').value = done; });
  } catch (error) {
    if (error.message === 'stopped') return;
    throw error;
  } finally {
    coding_best = false;
  }
  if (key !== key_of(sound) || !sounds.includes(sound)) return;
  Object.assign(sound, { prepared, samples, dat: result.dat, preview: result.preview, coded_key: key, coded_rate: rate });
  show_coded(sound);
}

async function make_header() {
  const ordered = sounds.filter((s) => s.dat);
  if (ordered.length !== sounds.length) return;
  const result = ordered.length === 0 ? { text: null }
    : await asked_again({ op: 'header', header_name: 'sounds.h', rate: ordered[0].coded_rate,
      sounds: ordered.map((s) => ({ path: `${s.name}.wav`, dat: s.dat })) });
  $('header-message').textContent = result.message || '';
  header_text = result.text ? with_own_files(result.text, ordered) : null;
  $('totals-downloads').querySelectorAll('button').forEach((b) => { b.disabled = !header_text; });
  show_totals();
  header_ready = true;
}
let header_text = null;

// The header is made from the names <name>.wav, which give its C names;
// each sound's comment then names the file it came from instead.
function with_own_files(text, ordered) {
  const files = new Map(ordered.map((s) => [s.name, s.file_name]));
  const named = new TextDecoder().decode(text).replace(/\/\* (\w+)\.wav \*\//g,
    (comment, name) => (files.has(name) ? `/* ${comment_text(files.get(name))} */` : comment));
  return new TextEncoder().encode(named);
}

// Text safe inside a C comment, by adpcm8-embed's rule: no control
// character, and a space between a '*' and a '/' either way round.
function comment_text(text) {
  let safe = '';
  for (let c of text) {
    if (c.charCodeAt(0) < 0x20 || c.charCodeAt(0) === 0x7f) c = '?';
    const last = safe[safe.length - 1];
    if ((c === '/' && last === '*') || (c === '*' && last === '/')) safe += ' ';
    safe += c;
  }
  return safe;
}

// ---- What is shown of each sound --------------------------------------------

const template = document.getElementById('sound-template');

function make_sound_view(sound) {
  const view = template.content.firstElementChild.cloneNode(true);
  sound.element = view;
  const q = (name) => view.querySelector(`.${name}`);
  const uid = `s${sound.id}`;
  for (const cls of ['name', 'start', 'end']) {
    q(cls).id = `${uid}-${cls}`;
    q(`${cls}-label`).htmlFor = `${uid}-${cls}`;
  }
  q('file').textContent = sound.file_name;
  q('name').value = sound.name;
  // Working until the name is taken or refused: the field shows what was
  // typed until then.
  q('name').addEventListener('change', async () => {
    ++working;
    set_state();
    try {
      const wanted = (await call({ op: 'name', path: `${q('name').value}.wav` })) || sound.name;
      if (await name_fits(wanted, sound)) sound.name = wanted;
      else say(`${wanted}: another sound has that name, or its C names; ${sound.name} is kept.`);
      q('name').value = sound.name;
      label_downloads(sound);
    } finally {
      --working;
    }
    schedule();
  });
  q('remove').addEventListener('click', () => {
    sounds.splice(sounds.indexOf(sound), 1);
    view.remove();
    schedule();
  });
  const seconds = (n) => (n / sound.rate).toFixed(3);
  const from_seconds = (text) => Math.max(0, Math.min(sound.buffer.length, Math.round(Number(text) * sound.rate)));
  q('start').addEventListener('change', () => { set_selection(sound, from_seconds(q('start').value), sound.end); });
  q('end').addEventListener('change', () => { set_selection(sound, sound.start, from_seconds(q('end').value)); });
  sound.seconds = seconds;

  // Dragging across the waveform keeps that part; the zoom buttons and the
  // wheel narrow or widen the view around its middle.
  const wave = q('source-wave');
  const sample_at = (event) => {
    const box = wave.getBoundingClientRect();
    const share = Math.max(0, Math.min(1, (event.clientX - box.left) / box.width));
    return Math.round(sound.view[0] + share * (sound.view[1] - sound.view[0]));
  };
  let anchor = null;
  wave.addEventListener('pointerdown', (event) => { anchor = sample_at(event); wave.setPointerCapture(event.pointerId); });
  wave.addEventListener('pointermove', (event) => {
    if (anchor === null) return;
    const at = sample_at(event);
    sound.start = Math.min(anchor, at); sound.end = Math.max(anchor, at);
    sync_selection(sound);
  });
  wave.addEventListener('pointerup', (event) => {
    if (anchor === null) return;
    const at = sample_at(event);
    if (at !== anchor) set_selection(sound, Math.min(anchor, at), Math.max(anchor, at));
    anchor = null;
  });
  const zoom = (factor) => {
    const [a, b] = sound.view, middle = (a + b) / 2;
    const half = Math.max(16, Math.min(sound.buffer.length, (b - a) * factor) / 2);
    const from = Math.max(0, Math.round(middle - half));
    sound.view = [from, Math.min(sound.buffer.length, Math.round(from + 2 * half))];
    draw_source(sound);
  };
  q('zoom-in').addEventListener('click', () => zoom(0.5));
  q('zoom-out').addEventListener('click', () => zoom(2));
  q('zoom-all').addEventListener('click', () => { sound.view = [0, sound.buffer.length]; draw_source(sound); });
  wave.addEventListener('wheel', (event) => { event.preventDefault(); zoom(event.deltaY < 0 ? 0.8 : 1.25); });

  q('play-source').addEventListener('click', (event) => play(event.target, sound.prepared, sound.coded_rate));
  q('play-board').addEventListener('click', (event) =>
    play(event.target, Float32Array.from(sound.preview, (v) => (v - 128) / 128), sound.coded_rate));
  for (const [cls, write] of [
    ['dat', () => sound.dat],
    ['prepared-wav', () => wave_file(sound.prepared, sound.coded_rate)],
    ['u8-wav', () => wave_file(sound.samples, sound.coded_rate)],
    ['board-wav', () => wave_file(sound.preview, sound.coded_rate)],
  ]) q(cls).addEventListener('click', (event) => save(event.target.dataset.download, write()));
  label_downloads(sound);
  $('sounds').append(view);
  sync_selection(sound);
}

function label_downloads(sound) {
  const q = (name) => sound.element.querySelector(`.${name}`);
  const names = {
    dat: `${sound.name}.dat`, 'prepared-wav': `${sound.name}-prepared.wav`, 'u8-wav': `${sound.name}-8bit.wav`,
    'board-wav': `${sound.name}-board.wav`,
  };
  for (const [cls, file] of Object.entries(names)) {
    q(cls).dataset.download = file;
    q(cls).textContent = file;
  }
  q('title').textContent = sound.name;
}

function set_selection(sound, start, end) {
  if (end <= start) [start, end] = [0, sound.buffer.length];
  sound.start = start;
  sound.end = end;
  sync_selection(sound);
  schedule();
}

function sync_selection(sound) {
  const q = (name) => sound.element.querySelector(`.${name}`);
  q('start').value = sound.seconds(sound.start);
  q('end').value = sound.seconds(sound.end);
  q('start').max = q('end').max = sound.seconds(sound.buffer.length);
  draw_source(sound);
}

function draw_source(sound) {
  const canvas = sound.element.querySelector('.source-wave');
  draw_wave(canvas, sound.buffer.getChannelData(0), sound.view[0], sound.view[1], [sound.start, sound.end]);
}

function show_coded(sound) {
  const q = (name) => sound.element.querySelector(`.${name}`);
  const n = sound.samples.length;
  const board = Float32Array.from(sound.preview, (v) => (v - 128) / 128);
  draw_wave(q('prepared-wave'), sound.prepared, 0, Math.max(n, 1));
  draw_wave(q('board-wave'), board, 0, Math.max(n, 1));
  draw_spectrogram(q('prepared-spectrum'), sound.prepared, sound.coded_rate);
  draw_spectrogram(q('board-spectrum'), board.subarray(0, n), sound.coded_rate);
  // Against the prepared samples themselves, which both coders aim at.
  let signal = 0, noise = 0;
  for (let i = 0; i < n; ++i) {
    const level = Math.max(0, Math.min(255, 128 + 128 * sound.prepared[i]));
    signal += (level - 128) ** 2;
    noise += (level - sound.preview[i]) ** 2;
  }
  const snr = n === 0 ? 'no samples' : noise === 0 ? 'exact' : `${(10 * Math.log10(signal / noise)).toFixed(1)} dB`;
  q('snr').textContent = snr;
  q('bytes').textContent = `${sound.dat.length} bytes`;
  q('seconds').textContent = `${(n / sound.coded_rate).toFixed(2)} s at ${sound.coded_rate} Hz`;
  sound.element.querySelectorAll('.downloads button, .play').forEach((b) => { b.disabled = false; });
}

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

// ---- Playing and saving -------------------------------------------------------

let audio = null;
let playing = null;
function play(button, samples, rate) {
  if (playing) {
    const was = playing;
    playing.source.stop();
    if (was.button === button) return;
  }
  if (!samples || samples.length === 0) return;
  audio = audio || new AudioContext();
  const buffer = audio.createBuffer(1, samples.length, rate);
  buffer.copyToChannel(samples, 0);
  const source = audio.createBufferSource();
  source.buffer = buffer;
  source.connect(audio.destination);
  const label = button.textContent;
  button.textContent = 'Stop';
  playing = { source, button };
  source.onended = () => { button.textContent = label; if (playing && playing.source === source) playing = null; };
  source.start();
}

function save(file_name, bytes) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  link.download = file_name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

// The PlaySound example with the sounds' header beside it and the player
// and decoder in its src/ folder, so that it builds with no library
// installed; it plays at the header's SOUND_SAMPLE_RATE.
function sketch_zip() {
  const encoder = new TextEncoder();
  const header = new TextDecoder().decode(header_text).replace('#include "adpcm8_device.h"', '#include "src/adpcm8_device.h"');
  return zip_file([
    { name: 'PlaySound/PlaySound.ino', bytes: encoder.encode(playSoundSketch) },
    { name: 'PlaySound/sounds.h', bytes: encoder.encode(header) },
    ...Object.keys(sketchSources).sort().map((name) => ({ name: `PlaySound/src/${name}`, bytes: encoder.encode(sketchSources[name]) })),
  ]);
}

// ---- Start -----------------------------------------------------------------------

function start() {
  boards.forEach((b, i) => $('board').append(new Option(`${b.name}, ${b.flash} bytes`, String(i))));
  start_worker();
  $('files').addEventListener('change', () => { add_files([...$('files').files]); $('files').value = ''; });
  const drop = $('drop');
  drop.addEventListener('dragover', (event) => { event.preventDefault(); drop.classList.add('over'); });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    add_files([...event.dataTransfer.files]);
  });
  for (const id of ['rate', 'prepare', 'best']) $(id).addEventListener('change', schedule);
  $('board').addEventListener('change', show_totals);
  $('stop').addEventListener('click', () => {
    // The coding in hand ends with the worker; what is left is coded the
    // default way, which the box then says.
    $('best').checked = false;
    say('Stopped: the sounds are coded the default way. Tick "Best coding" to code them the best way again.');
    restart_worker();
    schedule();
  });
  $('sounds-h').addEventListener('click', (event) => save(event.target.dataset.download, header_text));
  $('sketch').addEventListener('click', (event) => save(event.target.dataset.download, sketch_zip()));
  show_totals();
  schedule();
}

start();

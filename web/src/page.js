// SPDX-License-Identifier: MIT
// The page: sounds in, prepared as adpcm8 --rate prepares them, coded by the
// library in a worker, shown and played beside what the board plays, and
// written out as .dat files, sounds.h, WAVE files and a sketch. Here: the
// worker and its jobs, the page's state, adding, preparing and coding the
// sounds, sounds.h, playing and saving, and the start; beside it,
// recordings.js decodes the files, sound_view.js shows each sound and
// boards.js holds the boards and the flash meter.
'use strict';
/* global zip_file, adpcm8_worker_url, playSoundSketch, sketchSources, boards, show_totals, decode_at,
   unreadable_sample, decode_own_rate, make_sound_view, sync_selection, show_coded */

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

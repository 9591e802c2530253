// SPDX-License-Identifier: MIT
// What is shown of each sound: its view in the list of sounds (its name,
// the part kept, the zoom, play and the downloads), and, once coded, its
// waveforms, spectrograms and figures.
'use strict';
/* global sounds, working:writable, set_state, call, name_fits, say, schedule, play, save, wave_file, draw_wave, draw_spectrogram */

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

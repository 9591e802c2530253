// SPDX-License-Identifier: MIT
// The coding worker: the library runs here, so that the page draws and
// answers while a sound is coded. Each message is one job, answered by
// {id, result} or {id, error}; a least-squares coding also sends
// {id, progress} now and then. The page stops a coding by ending this
// worker and starting another.
'use strict';
/* global adpcm8_module, adpcm8_codec */

// The split build loads the engine beside this file: threads where the
// page is cross-origin isolated, one thread elsewhere. The one-file page
// has put both scripts before this one.
const threaded = typeof adpcm8_module === 'undefined' && self.crossOriginIsolated === true;
let threads = 1;
if (typeof adpcm8_module === 'undefined') {
  importScripts(threaded ? 'adpcm8-mt.js' : 'adpcm8.js', 'codec.js');
  if (threaded) threads = Math.max(1, Math.min(navigator.hardwareConcurrency || 1, 8));
}
const options = threaded ? { mainScriptUrlOrBlob: new URL('adpcm8-mt.js', self.location.href).href } : {};
const ready = adpcm8_module(options).then((m) => adpcm8_codec(m));

const jobs = {
  // The prepared sound's float samples, as adpcm8 --rate codes them.
  code(codec, job, id) {
    const samples = job.samples;
    const dat = job.best
      ? codec.best(samples, threads, (done) => { self.postMessage({ id, progress: done }); })
      : codec.encode(samples);
    return { dat, preview: codec.preview(dat) };
  },
  // A recording prepared as adpcm8 --rate prepares it (codec.js).
  prepare(codec, job) { return codec.prepare(job.frames, job.channels, job.file_rate, job.rate, job.normalise); },
  name(codec, job) { return codec.name(job.path); },
  header(codec, job) { return codec.header(job.header_name, job.sounds, job.rate); },
  threads() { return threads; },
};

self.onmessage = async (event) => {
  const { id, job } = event.data;
  try {
    const codec = await ready;
    const result = jobs[job.op](codec, job, id);
    const transfer = result && result.dat ? [result.dat.buffer, result.preview.buffer] : [];
    self.postMessage({ id, result }, transfer);
  } catch (error) {
    self.postMessage({ id, error: String(error && error.message || error) });
  }
};

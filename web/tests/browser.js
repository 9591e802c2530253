// SPDX-License-Identifier: MIT
// What the page's tests share: Debian's chromium driven by playwright-core,
// with every request that leaves the page refused and recorded; the
// programs they compare with; the sounds they make with sox, ffmpeg and
// espeak-ng; and a server for the split build on this machine's loopback.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const http = require('node:http');
const { execFileSync } = require('node:child_process');
const { chromium } = require('playwright-core');

const bin = process.env.ADPCM8_BIN;
const run = (program, args, cwd) => execFileSync(path.join(bin, program), args, { cwd, stdio: 'pipe' });
const tool = (program, args, cwd) => execFileSync(program, args, { cwd, stdio: 'pipe' });

// The browser on PATH, or the one CHROMIUM names.
function chromium_path() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error('no chromium on PATH: set CHROMIUM');
}

async function launch() {
  // No background traffic of the browser's own, which this test would
  // count against the page. playwright-core passes --no-sandbox itself.
  return chromium.launch({
    executablePath: chromium_path(),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
  });
}

// A page whose requests are allowed only to the URLs allowed() accepts;
// every other one is refused and kept in refused.
async function open_page(browser, url, allowed, context_options = {}) {
  const context = await browser.newContext({ acceptDownloads: true, ...context_options });
  const refused = [];
  await context.route('**/*', (route) => {
    const wanted = route.request().url();
    if (allowed(wanted)) return route.continue();
    refused.push(wanted);
    return route.abort();
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.state === 'done');
  return { context, page, refused, errors };
}

const done = (page, timeout = 120000) =>
  page.waitForFunction(() => document.body.dataset.state === 'done', null, { timeout, polling: 50 });

// Files dropped on the page's drop area, as a person drags them there.
async function drop_files(page, files) {
  const data = files.map((file) => ({ name: path.basename(file), base64: fs.readFileSync(file).toString('base64') }));
  await page.evaluate((data) => {
    const transfer = new DataTransfer();
    for (const f of data) {
      const bytes = Uint8Array.from(atob(f.base64), (c) => c.charCodeAt(0));
      transfer.items.add(new File([bytes], f.name));
    }
    document.getElementById('drop').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, data);
}

// Every download button's file, saved into dir: {file name: bytes}.
// Chromium holds back one download in a quick run of them, as it asks
// whether a page may download many files; that button is pressed again.
async function download_all(page, dir) {
  const names = await page.$$eval('button[data-download]', (buttons) => buttons.map((b) => b.dataset.download));
  const files = {};
  for (const name of names) {
    let download = null;
    for (let attempt = 0; !download && attempt < 3; ++attempt) {
      [download] = await Promise.all([
        page.waitForEvent('download', { timeout: 10000 }).catch(() => null),
        page.click(`button[data-download="${name}"]`),
      ]);
    }
    if (!download) throw new Error(`no download from ${name}`);
    const saved = path.join(dir, name);
    await download.saveAs(saved);
    files[name] = fs.readFileSync(saved);
  }
  return files;
}

// The levels of a prepared WAVE file's samples (32-bit float, mono), by
// adpcm8 --rate's rule: round(128 + 128 x), clamped; read here on its own,
// from the file's chunks.
function samples_of_prepared(wave) {
  assert_ok(wave.toString('latin1', 0, 4) === 'RIFF' && wave.toString('latin1', 8, 12) === 'WAVE', 'not a WAVE file');
  let at = 12, format = null, rate = 0;
  while (at + 8 <= wave.length) {
    const id = wave.toString('latin1', at, at + 4), size = wave.readUInt32LE(at + 4);
    if (id === 'fmt ') {
      format = { tag: wave.readUInt16LE(at + 8), channels: wave.readUInt16LE(at + 10), bits: wave.readUInt16LE(at + 22) };
      rate = wave.readUInt32LE(at + 12);
    }
    if (id === 'data') {
      assert_ok(format && format.tag === 3 && format.channels === 1 && format.bits === 32, 'not mono 32-bit float');
      const floats = new Float32Array(size / 4);
      const samples = new Uint8Array(size / 4);
      for (let i = 0; i < samples.length; ++i) {
        const x = (floats[i] = wave.readFloatLE(at + 8 + 4 * i));
        samples[i] = Math.max(0, Math.min(255, Math.floor(128 + 128 * x + 0.5)));
      }
      return { samples, floats, rate };
    }
    at += 8 + size + (size & 1);
  }
  throw new Error('no data chunk');
}

function assert_ok(condition, message) {
  if (!condition) throw new Error(message);
}

function wave_u8(samples, rate) {
  return require('./sounds.js').wave_u8(samples, rate);
}

function scratch(label) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `adpcm8-${label}-`));
}

// The recordings: 8-bit mono and 16-bit stereo WAVE files from sox, and
// speech from espeak-ng as MP3 and Ogg Vorbis through ffmpeg.
function make_recordings(dir) {
  tool('sox', ['-n', '-r', '8000', '-c', '1', '-b', '8', '-e', 'unsigned-integer', 'tone8.wav',
    'synth', '1.3', 'sine', '300-1200', 'vol', '0.6'], dir);
  tool('sox', ['-n', '-r', '44100', '-c', '2', '-b', '16', 'Stereo Chord.wav',
    'synth', '1.1', 'pluck', 'C3', 'pluck', 'G3', 'vol', '0.8'], dir);
  tool('espeak-ng', ['-w', 'speech.wav', 'The little board speaks with four bits a sample.'], dir);
  tool('ffmpeg', ['-y', '-loglevel', 'error', '-i', 'speech.wav', '-c:a', 'libmp3lame', '-b:a', '64k', 'Door Bell.mp3'], dir);
  tool('ffmpeg', ['-y', '-loglevel', 'error', '-i', 'speech.wav', '-c:a', 'libvorbis', 'voice.ogg'], dir);
  return ['tone8.wav', 'Stereo Chord.wav', 'Door Bell.mp3', 'voice.ogg'].map((f) => path.join(dir, f));
}

// A server of the split build on loopback, with the isolation headers or
// without them.
function serve(root, isolated) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(root, name === '/' ? 'index.html' : name);
    if (!file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      return response.end();
    }
    const headers = { 'Content-Type': types[path.extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-store' };
    if (isolated) Object.assign(headers, { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' });
    response.writeHead(200, headers);
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

module.exports = {
  run, tool, launch, open_page, done, drop_files, download_all, samples_of_prepared, wave_u8, scratch,
  make_recordings, serve,
};

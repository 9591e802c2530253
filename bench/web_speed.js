// SPDX-License-Identifier: MIT
// The page's figures: the WebAssembly's size, the coder's start-up in the
// page's worker, and its coding times on a minute of speech against the
// native adpcm8 on one processor and on all, both on the same float samples
// (the page's as it codes them; natively a float WAVE file coded with
// --rate 8000 --lowpass off --peak off). Run by web_speed.sh.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { execFileSync } = require('node:child_process');
const { pathToFileURL } = require('node:url');
const b = require('../web/tests/browser.js');

const [build, speech, runs_text] = process.argv.slice(2);
const runs = Number(runs_text || 5);
const median = (values) => [...values].sort((x, y) => x - y)[Math.floor(values.length / 2)];
const raw = fs.readFileSync(speech);
const samples = new Float32Array(raw.buffer.slice(raw.byteOffset, raw.byteOffset + raw.length));
const { wave_f32 } = require('../web/tests/sounds.js');
const float_wave = path.join(path.dirname(speech), 'speech-float.wav');
fs.writeFileSync(float_wave, wave_f32(samples, 8000));
const as_prepared = ['--rate', '8000', '--lowpass', 'off', '--peak', 'off'];

// A fresh worker of the page each time: the start-up is its first answer.
async function in_page(page, job_runs) {
  return page.evaluate(async ({ base64, job_runs }) => {
    const samples = new Float32Array(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)).buffer);
    const round_trip = (worker, job) => new Promise((resolve) => {
      worker.onmessage = (event) => { if (!('progress' in event.data)) resolve(event.data); };
      worker.postMessage({ id: 1, job });
    });
    const ready = [], greedy = [], best = [], warm = [], rates = [];
    let threads = 0;
    for (let i = 0; i < job_runs; ++i) {
      let start = performance.now();
      const worker = new Worker(adpcm8_worker_url());
      threads = (await round_trip(worker, { op: 'threads' })).result;
      ready.push(performance.now() - start);
      start = performance.now();
      await round_trip(worker, { op: 'code', samples: samples.slice(), best: false });
      greedy.push(performance.now() - start);
      // The page's frames while the worker codes.
      let frames = 0, counting = true;
      const frame = () => { if (counting) { ++frames; requestAnimationFrame(frame); } };
      requestAnimationFrame(frame);
      start = performance.now();
      await round_trip(worker, { op: 'code', samples: samples.slice(), best: true });
      best.push(performance.now() - start);
      counting = false;
      rates.push((1000 * frames) / best[best.length - 1]);
      // Once more in the same worker, whose code the engine has optimised by now.
      start = performance.now();
      await round_trip(worker, { op: 'code', samples: samples.slice(), best: true });
      warm.push(performance.now() - start);
      worker.terminate();
    }
    return { ready, greedy, best, warm, rates, threads, processors: navigator.hardwareConcurrency };
  }, { base64: raw.toString('base64'), job_runs });
}

function native(prefix, args) {
  const times = [];
  const runs = 1;
  const dir = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'adpcm8-bench-'));
  for (let i = 0; i < runs; ++i) {
    const start = process.hrtime.bigint();
    execFileSync(prefix[0] || path.join(build, 'adpcm8'), [...prefix.slice(1), ...(prefix.length ? [path.join(build, 'adpcm8')] : []),
      ...args, ...as_prepared, float_wave, path.join(dir, 'out')]);
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  fs.rmSync(dir, { recursive: true });
  return median(times);
}

(async () => {
  const wasm = fs.readFileSync(path.join(build, 'wasm', 'adpcm8.wasm'));
  const page = fs.readFileSync(path.join(build, 'adpcm8.html'));
  console.log(`adpcm8.wasm: ${(wasm.length / 1024).toFixed(1)} KB (${(zlib.gzipSync(wasm, { level: 9 }).length / 1024).toFixed(1)} KB gzipped; target: at most 200 KB)`);
  console.log(`adpcm8.html, all of it: ${(page.length / 1024).toFixed(1)} KB (${(zlib.gzipSync(page, { level: 9 }).length / 1024).toFixed(1)} KB gzipped)`);
  console.log(`A minute of speech: ${samples.length} float samples at 8000 Hz; ${runs} runs, medians`);

  const browser = await b.launch();
  const context = await browser.newContext();
  const single = await context.newPage();
  await single.goto(pathToFileURL(path.join(build, 'adpcm8.html')).href);
  const server = await b.serve(path.join(build, 'site'), true);
  const site = await context.newPage();
  await site.goto(`http://127.0.0.1:${server.address().port}/`);
  await site.waitForFunction(() => self.crossOriginIsolated && document.body.dataset.threads);
  // Round by round, each page figure beside its native one, so that the
  // machine's load moves both alike.
  const one = { ready: [], greedy: [], best: [], warm: [], rates: [] }, many = { ready: [], greedy: [], best: [], warm: [], rates: [] };
  const ratios = { one: [], one_warm: [], many: [], many_warm: [] };
  const natives = { one: [], all: [], greedy: [] };
  let threads = 0, processors = 0;
  const add = (into, from) => { for (const k of Object.keys(into)) into[k].push(...from[k]); };
  for (let round = 0; round < runs; ++round) {
    const a = await in_page(single, 1);
    const native_one = native(['taskset', '-c', '0'], ['--best']);
    const m = await in_page(site, 1);
    const native_all = native([], ['--best']);
    natives.greedy.push(native([], []));
    add(one, a);
    add(many, m);
    natives.one.push(native_one);
    natives.all.push(native_all);
    ratios.one.push(a.best[0] / native_one);
    ratios.one_warm.push(a.warm[0] / native_one);
    ratios.many.push(m.best[0] / native_all);
    ratios.many_warm.push(m.warm[0] / native_all);
    ({ threads, processors } = m);
  }
  await browser.close();
  server.close();

  const ms = (x) => `${x.toFixed(1)} ms`;
  const x = (list) => `${median(list).toFixed(2)} x (at most ${Math.max(...list).toFixed(2)})`;
  console.log(`coder ready in the page's worker (one file): ${ms(median(one.ready))} (target: under 150 ms); split, threaded: ${ms(median(many.ready))}`);
  console.log(`default coding of the minute, page's worker round trip: ${ms(median(one.greedy))} (target: under 30 ms); native adpcm8, whole process: ${ms(median(natives.greedy))}`);
  console.log(`best, one thread: page ${ms(median(one.best))}, native adpcm8 --best under taskset -c 0 ${ms(median(natives.one))}: ` +
    `${x(ratios.one)} native (target: at most 2.5); coded again in the same worker ${ms(median(one.warm))}: ${x(ratios.one_warm)}`);
  console.log(`frames a second the page draws while best codes: ${median(one.rates).toFixed(1)} (one thread), ${median(many.rates).toFixed(1)} (threaded)`);
  console.log(`best, ${threads} threads (${processors} processors): page ${ms(median(many.best))}, native adpcm8 --best on all processors ` +
    `${ms(median(natives.all))}: ${x(ratios.many)} native (target: at most 2); coded again ${ms(median(many.warm))}: ${x(ratios.many_warm)}`);
})();

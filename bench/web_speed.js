// SPDX-License-Identifier: MIT
// The page's figures: the WebAssembly's size, the coder's start-up in the
// page's worker, and its coding times on a minute of speech against the
// native adpcm8 on one processor and on all. Run by web_speed.sh.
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
const samples = fs.readFileSync(speech).subarray(44);

// A fresh worker of the page each time: the start-up is its first answer.
async function in_page(page, job_runs) {
  return page.evaluate(async ({ base64, job_runs }) => {
    const samples = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const round_trip = (worker, job) => new Promise((resolve) => {
      worker.onmessage = (event) => { if (!('progress' in event.data)) resolve(event.data); };
      worker.postMessage({ id: 1, job });
    });
    const ready = [], greedy = [], best = [];
    let threads = 0;
    for (let i = 0; i < job_runs; ++i) {
      let start = performance.now();
      const worker = new Worker(adpcm8_worker_url());
      threads = (await round_trip(worker, { op: 'threads' })).result;
      ready.push(performance.now() - start);
      start = performance.now();
      await round_trip(worker, { op: 'code', samples: samples.slice(), best: false });
      greedy.push(performance.now() - start);
      start = performance.now();
      await round_trip(worker, { op: 'code', samples: samples.slice(), best: true });
      best.push(performance.now() - start);
      worker.terminate();
    }
    return { ready, greedy, best, threads, processors: navigator.hardwareConcurrency };
  }, { base64: samples.toString('base64'), job_runs });
}

function native(prefix, args) {
  const times = [];
  const dir = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'adpcm8-bench-'));
  for (let i = 0; i < runs; ++i) {
    const start = process.hrtime.bigint();
    execFileSync(prefix[0] || path.join(build, 'adpcm8'), [...prefix.slice(1), ...(prefix.length ? [path.join(build, 'adpcm8')] : []),
      ...args, speech, path.join(dir, 'out')]);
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
  console.log(`A minute of speech: ${samples.length} samples at 8000 Hz; ${runs} runs, medians`);

  const browser = await b.launch();
  const context = await browser.newContext();
  const single = await context.newPage();
  await single.goto(pathToFileURL(path.join(build, 'adpcm8.html')).href);
  const one = await in_page(single, runs);
  const server = await b.serve(path.join(build, 'site'), true);
  const site = await context.newPage();
  await site.goto(`http://127.0.0.1:${server.address().port}/`);
  await site.waitForFunction(() => self.crossOriginIsolated && document.body.dataset.threads);
  const many = await in_page(site, runs);
  await browser.close();
  server.close();

  const native_one = native(['taskset', '-c', '0'], ['--best']);
  const native_all = native([], ['--best']);
  const native_greedy = native([], []);
  const ms = (x) => `${x.toFixed(1)} ms`;
  console.log(`coder ready in the page's worker (one file): ${ms(median(one.ready))} (target: under 150 ms); split, threaded: ${ms(median(many.ready))}`);
  console.log(`default coding of the minute, page's worker round trip: ${ms(median(one.greedy))} (target: under 30 ms); native adpcm8, whole process: ${ms(native_greedy)}`);
  console.log(`best, one thread: page ${ms(median(one.best))}, native adpcm8 --best under taskset -c 0 ${ms(native_one)}: ` +
    `${(median(one.best) / native_one).toFixed(2)} x native (target: at most 2.5)`);
  console.log(`best, ${many.threads} threads (${many.processors} processors): page ${ms(median(many.best))}, native adpcm8 --best on all processors ${ms(native_all)}: ` +
    `${(median(many.best) / native_all).toFixed(2)} x native (target: at most 2)`);
})();

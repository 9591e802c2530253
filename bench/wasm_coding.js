// SPDX-License-Identifier: MIT
// The default coder's speed on floats in the WebAssembly under node, build
// against build: each build's adpcm8.js (the one-thread one) codes the same
// float samples in turn, round after round, and each round's time is given
// as a ratio to the first build's, the yardstick, so that the machine's
// load moves all alike. Prints the medians and the most of the ratios.
//
//   node bench/wasm_coding.js <samples.f32> <runs> <adpcm8.js>...
//
// with raw 32-bit little-endian floats (as bench/web_speed.sh makes them)
// and copies of build/web/wasm/adpcm8.{js,wasm} from before and after a
// change, the one before first.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const adpcm8_codec = require('../web/src/codec.js');

const [samples_file, runs_text, ...builds] = process.argv.slice(2);
const runs = Number(runs_text);
const raw = fs.readFileSync(samples_file);
const samples = new Float32Array(raw.buffer.slice(raw.byteOffset, raw.byteOffset + raw.length));
const median = (values) => [...values].sort((x, y) => x - y)[Math.floor(values.length / 2)];

(async () => {
  const codecs = [];
  for (const js of builds) {
    const module_ = await require(path.resolve(js))({ wasmBinary: fs.readFileSync(js.replace(/\.js$/, '.wasm')) });
    codecs.push(adpcm8_codec(module_));
  }
  // Warmed up first: the engine optimises the code of each build alike.
  for (const codec of codecs) for (let i = 0; i < 3; ++i) codec.encode(samples);
  const times = codecs.map(() => []);
  for (let round = 0; round < runs; ++round) {
    codecs.forEach((codec, b) => {
      const start = process.hrtime.bigint();
      codec.encode(samples);
      times[b].push(Number(process.hrtime.bigint() - start) / 1e6);
    });
  }
  console.log(`${samples.length} float samples, ${runs} rounds`);
  builds.forEach((js, b) => {
    const ratios = times[b].map((t, i) => t / times[0][i]);
    console.log(`${js}: median ${median(times[b]).toFixed(2)} ms; against the first, median ${median(ratios).toFixed(3)}` +
      ` (at most ${Math.max(...ratios).toFixed(3)})`);
  });
})();

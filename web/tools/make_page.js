// SPDX-License-Identifier: MIT
// Puts the page together from web/src, the WebAssembly builds and the
// PlaySound sketch and the player's sources, which sketch.zip holds:
//   <out>/adpcm8.html   one file, everything inside, for file:// and offline;
//   <out>/site/         the split build for a web server, with threads
//                       where the page is cross-origin isolated.
// node make_page.js <web/src> <wasm build folder> <PlaySound.ino> <out> <source>...
// where the sources are the decoder's, the playback's, the timers' and the
// player class's files, for the sketch's src/ folder.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const [src, wasm, sketch_file, out, ...sources] = process.argv.slice(2);
const read = (file) => fs.readFileSync(file, 'utf8');
const from_src = (name) => read(path.join(src, name));

// The sketch as the page hands it out: the player from its own src/ folder,
// and its note on sounds.h speaks of the page.
let sketch = read(sketch_file);
const note = / \* sounds\.h, beside this sketch, holds the codes of beep\.wav, made with\n[^]*? the player runs at the rate they were made for\.\n/;
const include = '#include <adpcm8_player.h>\n';
if (!note.test(sketch) || !sketch.includes(include))
  throw new Error(`${sketch_file} no longer has the lines the page changes`);
sketch = sketch.replace(note, ' * sounds.h, beside this sketch, holds your sounds, coded by the adpcm8 page;\n' +
  ' * the player runs at their rate. The player and the decoder are in src/.\n')
  .replace(include, '#include "src/adpcm8_player.h"\n');
const sketch_sources = Object.fromEntries(sources.sort().map((file) => [path.basename(file), read(file)]));
const sketch_js = `'use strict';\n// The PlaySound example and its src/ folder, which sketch.zip holds.\n` +
  `const playSoundSketch = ${JSON.stringify(sketch)};\nconst sketchSources = ${JSON.stringify(sketch_sources)};\n`;

// The page's scripts in the order they load (sketch.js is made here); page.js,
// last, starts the page.
const page_scripts = ['files.js', 'draw.js', 'sketch.js', 'boards.js', 'recordings.js', 'sound_view.js', 'page.js'];
const template = from_src('index.html');

// Inline text can't hold "</script" (nor "</style") without ending its element.
const inline = (text) => text.replace(/<\/(script|style)/gi, '<\\/$1');

// One file: the worker's code is a text block the page starts as a blob.
{
  const scripts = { 'sketch.js': sketch_js };
  const text = (name) => scripts[name] || from_src(name);
  const worker_source = [read(path.join(wasm, 'adpcm8-single.js')), from_src('codec.js'), from_src('worker.js')].join('\n;\n');
  const worker_url = `'use strict';\nlet adpcm8_worker_blob = null;\nfunction adpcm8_worker_url() {\n` +
    `  const text = document.getElementById('worker-source').textContent;\n` +
    `  adpcm8_worker_blob = adpcm8_worker_blob || URL.createObjectURL(new Blob([text], { type: 'text/javascript' }));\n` +
    `  return adpcm8_worker_blob;\n}\n`;
  const html = template
    .replace('<!--style-->', () => `<style>\n${inline(from_src('page.css'))}</style>`)
    .replace('<!--script-->', () =>
      `<script type="text/plain" id="worker-source">${inline(worker_source)}</script>\n` +
      [worker_url, ...page_scripts.map(text)].map((s) => `<script>\n${inline(s)}</script>`).join('\n'));
  fs.mkdirSync(out, { recursive: true });
  fs.writeFileSync(path.join(out, 'adpcm8.html'), html);
}

// The split build.
{
  const site = path.join(out, 'site');
  fs.rmSync(site, { recursive: true, force: true });
  fs.mkdirSync(site, { recursive: true });
  const copied = ['page.css', ...page_scripts.filter((name) => name !== 'sketch.js'), 'codec.js', 'worker.js', 'sw.js', 'isolate.js'];
  for (const name of copied) fs.copyFileSync(path.join(src, name), path.join(site, name));
  for (const name of ['adpcm8.js', 'adpcm8.wasm', 'adpcm8-mt.js', 'adpcm8-mt.wasm', 'adpcm8-mt.worker.js'])
    fs.copyFileSync(path.join(wasm, name), path.join(site, name));
  fs.writeFileSync(path.join(site, 'sketch.js'), sketch_js);
  fs.writeFileSync(path.join(site, 'worker_url.js'), `'use strict';\nfunction adpcm8_worker_url() { return 'worker.js'; }\n`);
  const html = template
    .replace('<!--style-->', '<link rel="stylesheet" href="page.css">')
    .replace('<!--script-->', ['isolate.js', 'worker_url.js', ...page_scripts].map((s) => `<script src="${s}"></script>`).join('\n'));
  fs.writeFileSync(path.join(site, 'index.html'), html);
}

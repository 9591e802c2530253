// SPDX-License-Identifier: MIT
// The page in a real browser: the one-file build from file://, the split
// build from a server with threads and without. Every download is compared
// byte for byte with the native programs run on the page's own prepared
// WAVE files, and the page may make no request beyond itself.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const b = require('./browser.js');
const { test_sound, test_float_sound, wave_f32 } = require('./sounds.js');

const page_file = process.env.ADPCM8_PAGE;
const site = process.env.ADPCM8_SITE;
const work = b.scratch('page');
const recordings = b.make_recordings(work);
const [tone8, stereo, mp3, ogg] = recordings;
let browser;

test.before(async () => { browser = await b.launch(); });
test.after(async () => {
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
});

// The one-file page may read nothing but itself (and what it makes).
const own_file = (url) => url === pathToFileURL(page_file).href || /^(data|blob):/.test(url);
const open_file_page = () => b.open_page(browser, pathToFileURL(page_file).href, own_file);

async function set_options(page, { rate = '8000', prepare = true, best = true }) {
  await page.selectOption('#rate', rate);
  await page.setChecked('#prepare', prepare);
  await page.setChecked('#best', best);
}

const names_on = (page) => page.$$eval('.sound .name', (inputs) => inputs.map((i) => i.value));

// Every download against the programs: each sound's prepared WAVE file is
// coded, decoded and embedded natively with --rate at its rate and no
// preparation, and its 8-bit file holds its levels. sounds.h is
// adpcm8-embed's from files named <name>.wav, but for each sound's comment,
// which names the file it came from (sources: name to file).
function check_downloads(files, names, { rate, best, sources }, dir) {
  const option = [...(best ? ['--best'] : []), '--rate', String(rate), '--lowpass', 'off', '--peak', 'off'];
  const same = (ours, file, what) => assert.ok(ours && ours.equals(fs.readFileSync(path.join(dir, file))), what);
  for (const name of names) {
    const prepared = b.samples_of_prepared(files[`${name}-prepared.wav`]);
    assert.strictEqual(prepared.rate, rate);
    assert.ok(files[`${name}-8bit.wav`].equals(b.wave_u8(prepared.samples, rate)), `${name}-8bit.wav`);
    fs.writeFileSync(path.join(dir, `${name}.wav`), files[`${name}-prepared.wav`]);
    b.run('adpcm8', [...option, `${name}.wav`, `native-${name}`], dir);
    same(files[`${name}.dat`], `native-${name}.dat`, `${name}.dat`);
    b.run('adpcm8-decode', [`native-${name}.dat`, `native-${name}-board.wav`, String(rate)], dir);
    same(files[`${name}-board.wav`], `native-${name}-board.wav`, `${name}-board.wav`);
  }
  fs.mkdirSync(path.join(dir, 'native'));
  b.run('adpcm8-embed', [...option, 'native/sounds.h', '-', ...names.map((n) => `${n}.wav`)], dir);
  let native = fs.readFileSync(path.join(dir, 'native', 'sounds.h'), 'utf8');
  for (const name of names) native = native.split(`/* ${name}.wav */`).join(`/* ${sources[name]} */`);
  assert.strictEqual(files['sounds.h'].toString('utf8'), native, 'sounds.h');
  // The sketch, unpacked by another tool: PlaySound, sounds.h beside it (its
  // decoder from src/), and the player and the decoder in src/.
  fs.writeFileSync(path.join(dir, 'sketch.zip'), files['sketch.zip']);
  const unpacked = path.join(dir, 'sketch');
  fs.mkdirSync(unpacked);
  b.tool('cmake', ['-E', 'tar', 'xf', '../sketch.zip'], unpacked);
  const sketch = path.join(unpacked, 'PlaySound');
  assert.deepStrictEqual(fs.readdirSync(sketch).sort(), ['PlaySound.ino', 'sounds.h', 'src']);
  for (const name of ['adpcm8_device.c', 'adpcm8_device.h', 'adpcm8_playback.c', 'adpcm8_player.cpp', 'adpcm8_player.h'])
    assert.ok(fs.readFileSync(path.join(sketch, 'src', name)).equals(fs.readFileSync(source_of(name))), name);
  const header = fs.readFileSync(path.join(sketch, 'sounds.h'), 'utf8');
  assert.strictEqual(header, files['sounds.h'].toString().replace('#include "adpcm8_device.h"', '#include "src/adpcm8_device.h"'));
  assert.match(header, new RegExp(`#define SOUND_SAMPLE_RATE ${rate}\n`));
  assert.match(fs.readFileSync(path.join(sketch, 'PlaySound.ino'), 'utf8'), /#include "src\/adpcm8_player.h"\n/);
  return sketch;
}

// Where the sketch's sources come from in this tree.
const root = path.join(__dirname, '..', '..');
const source_of = (name) => path.join(root, /player/.test(name) && !/playback/.test(name) ? 'examples/arduino/src' : 'device', name);

// The unpacked sketch compiles for every board of the page's list with an
// empty sketchbook: arduino-builder and Debian's AVR core, no library.
function compile_for_every_board(sketch, fqbns, dir) {
  const libraries = path.join(dir, 'empty-sketchbook', 'libraries');
  fs.mkdirSync(libraries, { recursive: true });
  for (const [i, fqbn] of fqbns.entries()) {
    const build = path.join(dir, `build-${i}`);
    fs.mkdirSync(build);
    const out = b.tool('arduino-builder', ['-compile', '-fqbn', fqbn, '-hardware', '/usr/share/arduino/hardware',
      '-hardware', '/usr/share/arduino-builder', '-tools', '/usr/bin', '-libraries', libraries, '-build-path', build,
      '-prefs=compiler.cpp.extra_flags=-DDECIMAL_DIG=17', path.join(sketch, 'PlaySound.ino')], dir).toString();
    assert.match(out, /Sketch uses [0-9]+ bytes/, fqbn);
    assert.ok(fs.existsSync(path.join(build, 'PlaySound.ino.elf')), fqbn);
  }
}

async function downloads(page, label) {
  const dir = b.scratch(label);
  fs.mkdirSync(path.join(dir, 'downloads'));
  const sources = Object.fromEntries(await page.$$eval('.sound', (views) =>
    views.map((v) => [v.querySelector('.name').value, v.querySelector('.file').textContent])));
  return { dir, sources, files: await b.download_all(page, path.join(dir, 'downloads')) };
}

test('the defaults: sounds picked and dropped, an undecodable one refused, every download the programs\'', async () => {
  const { page, context, refused, errors } = await open_file_page();
  const broken = path.join(work, 'broken.mp3');
  fs.writeFileSync(broken, 'this is not a sound\n'.repeat(50));
  await page.setInputFiles('#files', [tone8, broken, stereo]);
  await b.done(page);
  await b.drop_files(page, [mp3, ogg]);
  await b.done(page);
  assert.match(await page.textContent('#messages'), /broken\.mp3: this browser can't decode it/);
  const names = await names_on(page);
  assert.deepStrictEqual(names, ['tone8', 'stereo_chord', 'door_bell', 'voice']);
  const { dir, files, sources } = await downloads(page, 'defaults');
  check_downloads(files, names, { rate: 8000, best: true, sources }, dir);
  // Each sound's comment names its own file, a dropped MP3's too.
  const comments = files['sounds.h'].toString('utf8').match(/^\/\* .* \*\/$/gm).filter((c) => /\.\w+ \*\/$/.test(c));
  assert.deepStrictEqual([...new Set(comments)],
    ['/* tone8.wav */', '/* Stereo Chord.wav */', '/* Door Bell.mp3 */', '/* voice.ogg */']);
  // Too much for a Gemma: at the lowest rate, no lower rate is offered, but
  // the smallest board that holds them is.
  await page.selectOption('#board', { label: 'Adafruit Gemma (ATtiny85), 5310 bytes' });
  const too_much = await page.textContent('#total');
  assert.match(too_much, /\(too much: shorten the sounds \(drag over a waveform to keep a part\) or leave some out, or take a board with more flash, such as the Arduino [^)]+\)\)?$/);
  assert.doesNotMatch(too_much, /lower rate/);
  assert.deepStrictEqual(refused, []);
  assert.deepStrictEqual(errors, []);
  await context.close();
  fs.rmSync(dir, { recursive: true });
});

// Recordings dropped as they are: the page's dat of each WAVE and FLAC
// file is adpcm8 --rate's of the same file, with either coder, prepared or
// not, and its prepared WAVE file holds the programs' --prepared floats.
test('recordings give the programs\' own dat: WAVE and FLAC, both coders', async () => {
  const flac = path.join(work, 'chord.flac');
  b.tool('sox', [stereo, flac], work);
  for (const [best, prepare] of [[false, true], [true, true], [false, false]]) {
    const { page, context, refused, errors } = await open_file_page();
    await set_options(page, { best, prepare });
    await page.setInputFiles('#files', [tone8, stereo, flac]);
    await b.done(page);
    const names = await names_on(page);
    assert.deepStrictEqual(names, ['tone8', 'stereo_chord', 'chord']);
    const { dir, files } = await downloads(page, 'recordings');
    const options = [...(best ? ['--best'] : []), '--rate', '8000', ...(prepare ? [] : ['--peak', 'off'])];
    [tone8, stereo, flac].forEach((recording, k) => {
      b.run('adpcm8', [...options, '--prepared', `native-${names[k]}.wav`, recording, `native-${names[k]}`], dir);
      assert.ok(files[`${names[k]}.dat`].equals(fs.readFileSync(path.join(dir, `native-${names[k]}.dat`))),
        `${names[k]}.dat, ${options.join(' ')}`);
      const ours = b.samples_of_prepared(files[`${names[k]}-prepared.wav`]);
      const theirs = b.samples_of_prepared(fs.readFileSync(path.join(dir, `native-${names[k]}.wav`)));
      assert.deepStrictEqual(ours, theirs, `${names[k]}-prepared.wav`);
    });
    assert.deepStrictEqual(refused, []);
    assert.deepStrictEqual(errors, []);
    await context.close();
    fs.rmSync(dir, { recursive: true });
  }
});

// A browser may decode a FLAC file's integers by another scale than
// libsndfile's, and by a float reciprocal: every 16-bit integer and the
// 24-bit ones near full scale, where one float can be read both ways, come
// out as the programs read them.
test('FLAC integers as the programs read them, every 16-bit one and 24-bit ones near full scale', async () => {
  const raw = (bits, values) => {
    const bytes = Buffer.alloc(values.length * (bits / 8));
    values.forEach((v, i) => (bits === 16 ? bytes.writeInt16LE(v, 2 * i) : bytes.writeIntLE(v, 3 * i, 3)));
    return bytes;
  };
  const range = (from, to) => Array.from({ length: to - from }, (_, i) => from + i);
  const flacs = [[16, range(-32768, 32768)], [24, [...range(-8388608, -8368608), ...range(8388608 - 40000, 8388608)]]]
    .map(([bits, values]) => {
      const name = `integers${bits}`;
      fs.writeFileSync(path.join(work, `${name}.raw`), raw(bits, values));
      b.tool('sox', ['-t', 'raw', '-r', '8000', '-e', 'signed', '-b', String(bits), '-c', '1', `${name}.raw`, `${name}.flac`], work);
      return path.join(work, `${name}.flac`);
    });
  const { page, context, refused, errors } = await open_file_page();
  await set_options(page, { best: false, prepare: false });
  await page.setInputFiles('#files', flacs);
  await b.done(page);
  const names = await names_on(page);
  assert.deepStrictEqual(names, ['integers16', 'integers24']);
  const { dir, files } = await downloads(page, 'integers');
  flacs.forEach((flac, k) => {
    b.run('adpcm8', ['--rate', '8000', '--peak', 'off', '--prepared', 'native.wav', flac, 'native'], dir);
    const ours = b.samples_of_prepared(files[`${names[k]}-prepared.wav`]).floats;
    const theirs = b.samples_of_prepared(fs.readFileSync(path.join(dir, 'native.wav'))).floats;
    const apart = ours.findIndex((x, i) => x !== theirs[i]);
    assert.ok(ours.length === theirs.length && apart === -1, `${names[k]}: sample ${apart}, ${ours[apart]} against ${theirs[apart]}`);
    assert.ok(files[`${names[k]}.dat`].equals(fs.readFileSync(path.join(dir, 'native.dat'))), `${names[k]}.dat`);
  });
  assert.deepStrictEqual(refused, []);
  assert.deepStrictEqual(errors, []);
  await context.close();
  fs.rmSync(dir, { recursive: true });
});

test('unprepared sounds with the default coder; 0, 1 and 101 samples', async () => {
  const { page, context, refused, errors } = await open_file_page();
  await set_options(page, { prepare: false, best: false });
  const short = [];
  for (const length of [0, 1, 101]) {
    const file = path.join(work, `length${length}.wav`);
    fs.writeFileSync(file, b.wave_u8(test_sound(length, 9), 8000));
    short.push(file);
  }
  await page.setInputFiles('#files', [tone8, ...short]);
  await b.done(page);
  const names = await names_on(page);
  assert.deepStrictEqual(names, ['tone8', 'length0', 'length1', 'length101']);
  const { dir, files, sources } = await downloads(page, 'unprepared');
  check_downloads(files, names, { rate: 8000, best: false, sources }, dir);
  const lengths = names.map((name) => b.samples_of_prepared(files[`${name}-prepared.wav`]).samples.length);
  assert.deepStrictEqual(lengths, [10400, 0, 1, 101]);
  assert.ok(files['length0.dat'].equals(Buffer.alloc(22)));
  assert.deepStrictEqual(refused, []);
  assert.deepStrictEqual(errors, []);
  await context.close();
  fs.rmSync(dir, { recursive: true });
});

test('names: adpcm8-embed\'s rule, never two alike nor a C name taken, and renamed', async () => {
  const { page, context, refused } = await open_file_page();
  await set_options(page, { best: false });
  const count = path.join(work, 'count.wav'), voice = path.join(work, 'Voice.wav');
  fs.copyFileSync(tone8, count);
  fs.copyFileSync(tone8, voice);
  await page.setInputFiles('#files', [ogg, voice, count]);
  await b.done(page);
  assert.deepStrictEqual(await names_on(page), ['voice', 'voice_2', 'count_2']);
  await page.fill('.sound:nth-child(3) .name', 'Front Door!');
  await page.press('.sound:nth-child(3) .name', 'Enter');
  await page.fill('.sound:nth-child(2) .name', 'voice');
  await page.press('.sound:nth-child(2) .name', 'Tab');
  await page.waitForFunction(() => document.querySelector('.sound:nth-child(3) .name').value === 'front_door_');
  await b.done(page);
  assert.deepStrictEqual(await names_on(page), ['voice', 'voice_2', 'front_door_']);
  assert.match(await page.textContent('#messages'), /voice: another sound has that name/);
  const { dir, files, sources } = await downloads(page, 'names');
  check_downloads(files, ['voice', 'voice_2', 'front_door_'], { rate: 8000, best: false, sources }, dir);
  assert.deepStrictEqual(refused, []);
  await context.close();
  fs.rmSync(dir, { recursive: true });
});

test('other rates, and a rate changed after the sounds are in', async () => {
  const { page, context, refused, errors } = await open_file_page();
  await set_options(page, { rate: '16000', best: false });
  await page.setInputFiles('#files', [stereo, mp3]);
  await b.done(page);
  await page.selectOption('#rate', '11025');
  await page.setChecked('#best', true);
  await b.done(page);
  const names = await names_on(page);
  const { dir, files, sources } = await downloads(page, 'rates');
  check_downloads(files, names, { rate: 11025, best: true, sources }, dir);
  await page.selectOption('#board', { label: 'Adafruit Gemma (ATtiny85), 5310 bytes' });
  assert.match(await page.textContent('#total'), /too much: .*, or pick a lower rate/);
  assert.deepStrictEqual(refused, []);
  assert.deepStrictEqual(errors, []);
  await context.close();
  fs.rmSync(dir, { recursive: true });
});

// The part kept, typed in: the sound is coded again from its new length;
// its sketch compiles for every board.
test('a part of the sound kept', async () => {
  const { page, context, refused } = await open_file_page();
  await set_options(page, { best: false });
  await page.setInputFiles('#files', [tone8]);
  await b.done(page);
  await page.fill('.sound .start', '0.25');
  await page.fill('.sound .end', '0.5');
  await page.press('.sound .end', 'Enter');
  await b.done(page);
  const { dir, files, sources } = await downloads(page, 'part');
  assert.strictEqual(b.samples_of_prepared(files['tone8-prepared.wav']).samples.length, 2000);
  const sketch = check_downloads(files, ['tone8'], { rate: 8000, best: false, sources }, dir);
  compile_for_every_board(sketch, await page.evaluate(() => boards.map((board) => board.fqbn)), dir);
  assert.deepStrictEqual(refused, []);
  await context.close();
  fs.rmSync(dir, { recursive: true });
});

test('every control has a label and takes the keyboard; dragging keeps a part; zoom, play, the board\'s share', async () => {
  const { page, context, refused, errors } = await open_file_page();
  await set_options(page, { best: false });
  assert.strictEqual(await page.$eval('#files', (input) => input.type === 'file' && input.multiple), true);
  await page.setInputFiles('#files', [tone8]);
  await b.done(page);
  const unlabelled = await page.$$eval('input, select, button', (controls) => controls
    .filter((c) => !(c.labels && c.labels.length) && !c.textContent.trim() && !c.getAttribute('aria-label'))
    .map((c) => c.outerHTML));
  assert.deepStrictEqual(unlabelled, []);
  // From the keyboard: the rate, then back, each a recoding.
  await page.focus('#rate');
  await page.keyboard.press('ArrowDown');
  await b.done(page);
  assert.strictEqual(await page.inputValue('#rate'), '11025');
  await page.keyboard.press('ArrowUp');
  await b.done(page);
  // Dragging from a quarter to a half of the waveform keeps that part of
  // the 1.3 s.
  await page.locator('.sound .source-wave').scrollIntoViewIfNeeded();
  const box = await page.locator('.sound .source-wave').boundingBox();
  await page.mouse.move(box.x + box.width / 4, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2, { steps: 5 });
  await page.mouse.up();
  await b.done(page);
  const [start, end] = [Number(await page.inputValue('.sound .start')), Number(await page.inputValue('.sound .end'))];
  assert.ok(Math.abs(start - 0.325) < 0.01 && Math.abs(end - 0.65) < 0.01, `${start} to ${end}`);
  const { dir, files } = await downloads(page, 'controls');
  assert.strictEqual(b.samples_of_prepared(files['tone8-prepared.wav']).samples.length, Math.round((end - start) * 8000));
  await page.click('.sound .zoom-in');
  await page.click('.sound .zoom-all');
  await page.click('.sound .play-board');
  assert.strictEqual(await page.textContent('.sound .play-board'), 'Stop');
  // The share counts the player and the core as well as the codes.
  await page.selectOption('#board', { label: 'Adafruit Gemma (ATtiny85), 5310 bytes' });
  const sketch_bytes = files['tone8.dat'].length + 1344 + 28 + 'tone8'.length + 1;
  assert.match(await page.textContent('#total'), new RegExp(`${files['tone8.dat'].length} bytes; with the player, ` +
    `${sketch_bytes} bytes: [0-9.]+ % of the 5310 bytes a sketch may take on the Adafruit Gemma \\(ATtiny85\\)`));
  assert.match(await page.textContent('.sound .snr'), /^[0-9.]+ dB$/);
  assert.deepStrictEqual(refused, []);
  assert.deepStrictEqual(errors, []);
  await context.close();
  fs.rmSync(dir, { recursive: true });
});

test('the page draws frames while the best coder runs, and Stop codes the default way', async () => {
  const long = path.join(work, 'long.wav');
  b.tool('sox', ['-n', '-r', '22050', '-c', '1', '-b', '16', long, 'synth', '60', 'pinknoise', 'vol', '0.3'], work);
  const { page, context, refused } = await open_file_page();
  await set_options(page, { rate: '22050' });
  await page.setInputFiles('#files', [long]);
  await page.waitForFunction(() => !document.getElementById('stop').disabled, null, { timeout: 60000, polling: 20 });
  const frames = await page.evaluate(() => new Promise((resolve) => {
    let count = 0;
    const start = performance.now();
    const frame = () => (performance.now() - start < 1000 ? (++count, requestAnimationFrame(frame)) : resolve(count));
    requestAnimationFrame(frame);
  }));
  assert.ok(await page.evaluate(() => !document.getElementById('stop').disabled), 'the coding outlasted the count');
  assert.ok(frames >= 10, `${frames} frames in a second`);
  await page.click('#stop');
  await b.done(page);
  assert.strictEqual(await page.isChecked('#best'), false);
  const { dir, files, sources } = await downloads(page, 'stop');
  check_downloads(files, ['long'], { rate: 22050, best: false, sources }, dir);
  assert.deepStrictEqual(refused, []);
  await context.close();
  fs.rmSync(dir, { recursive: true });
});

// As a person sees it, at 1280 x 800 and at a phone's width: the downloads
// for the board above the list of sounds, the progress in view wherever the
// page is scrolled and nothing moved by it, the spectrograms' axes, no
// sideways scrolling. The screenshots (ADPCM8_SCREENSHOTS, for looking at;
// docs/page.png is the first) are taken here.
const screenshots = process.env.ADPCM8_SCREENSHOTS || b.scratch('screenshots');
const views = [
  { name: '1280x800', viewport: { width: 1280, height: 800 } },
  { name: 'phone', viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true },
];
for (const v of views) {
  test(`the page at ${v.name}: downloads above the sounds, the progress in view, nothing moved`, async () => {
    fs.mkdirSync(screenshots, { recursive: true });
    const long = path.join(work, 'pink.wav');
    if (!fs.existsSync(long)) {
      b.tool('sox', ['-n', '-r', '22050', '-c', '1', '-b', '16', long, 'synth', '12', 'pinknoise', 'vol', '0.3'], work);
    }
    const { viewport, name, ...options } = v;
    const { page, context, refused, errors } = await b.open_page(browser, pathToFileURL(page_file).href, own_file,
      { viewport, ...options });
    assert.strictEqual(await page.isHidden('#totals'), true, 'no downloads before there is a sound');
    await page.setInputFiles('#files', [mp3, stereo]);
    await b.done(page);
    await page.setInputFiles('#files', [long]);
    await page.waitForFunction(() => !document.getElementById('stop').disabled, null, { timeout: 60000, polling: 20 });
    // Scrolled to the last sound, the progress is still in the window.
    await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
    const at_work = await page.evaluate(() => {
      const bar = document.getElementById('progress-area').getBoundingClientRect();
      const below = document.getElementById('totals').getBoundingClientRect();
      return { bar: { top: bar.top, bottom: bar.bottom, left: bar.left, right: bar.right }, below: below.top + scrollY };
    });
    assert.ok(at_work.bar.top >= 0 && at_work.bar.bottom <= viewport.height && at_work.bar.left >= 0 &&
      at_work.bar.right <= viewport.width, `progress at ${JSON.stringify(at_work.bar)}`);
    await page.screenshot({ path: path.join(screenshots, `page-${name}-coding.png`) });
    await b.done(page, 300000);
    const done = await page.evaluate(() => ({
      below: document.getElementById('totals').getBoundingClientRect().top + scrollY,
      first: document.querySelector('.sound').getBoundingClientRect().top + scrollY,
      downloads: document.getElementById('sketch').getBoundingClientRect().bottom + scrollY,
      wide: document.documentElement.scrollWidth,
    }));
    // What follows the settings, where the progress is, stays where it was.
    assert.strictEqual(done.below, at_work.below, 'the page moved when the progress went');
    assert.ok(done.downloads < done.first, 'sounds.h and sketch.zip come before the sounds');
    assert.ok(done.wide <= viewport.width, `${done.wide} pixels wide`);
    // The spectrograms are drawn at the width they are shown, with marks.
    const spectrum = await page.$eval('.sound .board-spectrum', (c) => ({ width: c.width, shown: c.clientWidth }));
    assert.strictEqual(spectrum.width, Math.round(spectrum.shown * (options.deviceScaleFactor || 1)));
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.screenshot({ path: path.join(screenshots, `page-${name}-top.png`) });
    await page.evaluate(() => document.querySelector('.sound').scrollIntoView());
    await page.screenshot({ path: path.join(screenshots, `page-${name}.png`) });
    if (v.isMobile) await page.screenshot({ path: path.join(screenshots, `page-${name}-whole.png`), fullPage: true });
    assert.deepStrictEqual(refused, []);
    assert.deepStrictEqual(errors, []);
    await context.close();
  });
}
test('Stop while files are being added keeps every one; a sample that is not a number is named and left out', async () => {
  const long = path.join(work, 'long30.wav');
  b.tool('sox', ['-n', '-r', '22050', '-c', '1', '-b', '16', long, 'synth', '30', 'pinknoise', 'vol', '0.3'], work);
  const broken = test_float_sound(4000, 3);
  broken[1000] = NaN;
  const nan = path.join(work, 'nan.wav');
  fs.writeFileSync(nan, wave_f32(broken, 8000));
  const more = [];
  for (let n = 1; n <= 5; ++n) {
    more.push(path.join(work, `more${n}.wav`));
    fs.copyFileSync(tone8, more[n - 1]);
  }
  const { page, context, refused, errors } = await open_file_page();
  await set_options(page, { rate: '22050' });
  await page.setInputFiles('#files', [long]);
  await page.waitForFunction(() => !document.getElementById('stop').disabled, null, { timeout: 60000, polling: 20 });
  await page.setInputFiles('#files', [...more, nan]);
  await page.waitForTimeout(500);
  if (await page.evaluate(() => !document.getElementById('stop').disabled)) await page.click('#stop');
  await b.done(page);
  assert.deepStrictEqual(await names_on(page), ['long30', 'more1', 'more2', 'more3', 'more4', 'more5']);
  assert.match(await page.textContent('#messages'), /nan\.wav: can't read it: a sample is not a number, so it was left out\./);
  assert.deepStrictEqual(refused, []);
  assert.deepStrictEqual(errors, []);
  await context.close();
});

// The split build: threads under the isolation headers, or under the
// service worker where the host sets none; one thread where neither is had.
const split_cases = [
  { name: 'isolated by the headers', headers: true, threaded: true },
  { name: 'isolated by the service worker', headers: false, threaded: true },
  { name: 'not isolated', headers: false, threaded: false, options: { serviceWorkers: 'block' } },
];
for (const c of split_cases) {
  test(`the split build, ${c.name}, gives the same bytes`, async () => {
    const server = await b.serve(path.resolve(site), c.headers);
    const origin = `http://127.0.0.1:${server.address().port}`;
    const own = (url) => url.startsWith(`${origin}/`) || /^(data|blob):/.test(url);
    const { page, context, refused, errors } = await b.open_page(browser, `${origin}/`, own, c.options);
    await page.waitForFunction((threaded) => self.crossOriginIsolated === threaded && document.body.dataset.threads &&
      document.body.dataset.state === 'done', c.threaded, { timeout: 30000 });
    const processors = await page.evaluate(() => navigator.hardwareConcurrency);
    const threads = Number(await page.evaluate(() => document.body.dataset.threads));
    assert.strictEqual(threads, c.threaded ? Math.min(processors, 8) : 1);
    // Long enough to be split among the threads.
    const speech = path.join(work, 'twelve.wav');
    fs.writeFileSync(speech, b.wave_u8(test_sound(8000 * 12, 4), 8000));
    await page.setInputFiles('#files', [speech, mp3]);
    await b.done(page);
    const names = await names_on(page);
    const { dir, files, sources } = await downloads(page, 'split');
    check_downloads(files, names, { rate: 8000, best: true, sources }, dir);
    assert.deepStrictEqual(refused, []);
    assert.deepStrictEqual(errors, []);
    await context.close();
    server.close();
    fs.rmSync(dir, { recursive: true });
  });
}

// SPDX-License-Identifier: MIT
// As a person with a browser alone: opens the page from file://, drops the
// recordings on it, and saves sketch.zip when the page is done; fails on
// any request beyond the page.
//   node drop_and_download.js <adpcm8.html> <sketch.zip> <recording>...
'use strict';
const path = require('node:path');
const fs = require('node:fs');
const { pathToFileURL } = require('node:url');
const b = require('./browser.js');

const [page_file, zip, ...recordings] = process.argv.slice(2);
(async () => {
  const browser = await b.launch();
  const url = pathToFileURL(path.resolve(page_file)).href;
  const { page, refused, errors } = await b.open_page(browser, url, (u) => u === url || /^(data|blob):/.test(u));
  await b.drop_files(page, recordings);
  await b.done(page);
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('button[data-download="sketch.zip"]')]);
  await download.saveAs(zip);
  console.log(`${await page.textContent('#total')}`);
  await browser.close();
  if (refused.length || errors.length) throw new Error(`requests ${refused}, errors ${errors}`);
  if (!fs.existsSync(zip)) throw new Error('no sketch.zip');
})().catch((error) => { console.error(error); process.exit(1); });

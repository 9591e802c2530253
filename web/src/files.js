// SPDX-License-Identifier: MIT
// The files the page writes by itself: WAVE files of its samples, and a
// zip of the sketch (stored, not compressed: a sketch is small, and the
// page needs no compressor for it).
'use strict';

// A canonical WAVE file: mono PCM, 8-bit unsigned (format 1) or 32-bit
// float (format 3).
function wave_file(samples, rate) {
  const float = samples instanceof Float32Array;
  const bytes_per_sample = float ? 4 : 1;
  const data_bytes = samples.length * bytes_per_sample;
  const file = new Uint8Array(44 + data_bytes);
  const view = new DataView(file.buffer);
  const text = (at, s) => { for (let i = 0; i < s.length; ++i) file[at + i] = s.charCodeAt(i); };
  text(0, 'RIFF');
  view.setUint32(4, 36 + data_bytes, true);
  text(8, 'WAVEfmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, float ? 3 : 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, rate, true);
  view.setUint32(28, rate * bytes_per_sample, true);
  view.setUint16(32, bytes_per_sample, true);
  view.setUint16(34, 8 * bytes_per_sample, true);
  text(36, 'data');
  view.setUint32(40, data_bytes, true);
  if (float) new Float32Array(file.buffer, 44).set(samples);
  else file.set(samples, 44);
  return file;
}

const crcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (let i = 0; i < bytes.length; ++i) c = crcTable[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

// A zip of entries {name, bytes}, each stored as it is, with names in
// UTF-8 and the time of 1 January 1980, so that the same sounds give the
// same zip.
function zip_file(entries) {
  const encoder = new TextEncoder();
  const parts = [];
  const directory = [];
  let offset = 0;
  for (const entry of entries) {
    const name = encoder.encode(entry.name);
    const crc = crc32(entry.bytes);
    const head = (signature, size) => {
      const h = new Uint8Array(size);
      const v = new DataView(h.buffer);
      v.setUint32(0, signature, true);
      return [h, v];
    };
    const [local, l] = head(0x04034b50, 30);
    l.setUint16(4, 10, true);         // version needed: 1.0
    l.setUint16(6, 0x0800, true);     // names in UTF-8
    l.setUint16(12, 0x0021, true);    // 1 January 1980
    l.setUint32(14, crc, true);
    l.setUint32(18, entry.bytes.length, true);
    l.setUint32(22, entry.bytes.length, true);
    l.setUint16(26, name.length, true);
    const [central, c] = head(0x02014b50, 46);
    c.setUint16(4, 20, true);         // made by: 2.0
    c.setUint16(6, 10, true);
    c.setUint16(8, 0x0800, true);
    c.setUint16(14, 0x0021, true);
    c.setUint32(16, crc, true);
    c.setUint32(20, entry.bytes.length, true);
    c.setUint32(24, entry.bytes.length, true);
    c.setUint16(28, name.length, true);
    c.setUint32(42, offset, true);
    parts.push(local, name, entry.bytes);
    directory.push(central, name);
    offset += local.length + name.length + entry.bytes.length;
  }
  const directory_size = directory.reduce((sum, p) => sum + p.length, 0);
  const end = new Uint8Array(22);
  const e = new DataView(end.buffer);
  e.setUint32(0, 0x06054b50, true);
  e.setUint16(8, entries.length, true);
  e.setUint16(10, entries.length, true);
  e.setUint32(12, directory_size, true);
  e.setUint32(16, offset, true);
  const all = [...parts, ...directory, end];
  const zip = new Uint8Array(all.reduce((sum, p) => sum + p.length, 0));
  let at = 0;
  for (const p of all) { zip.set(p, at); at += p.length; }
  return zip;
}

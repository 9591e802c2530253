// SPDX-License-Identifier: MIT
// Decoding the recordings: at the device rate by the browser, for the
// waveform and the kept part; at their own rate, for the preparation, with
// WAVE files read as libsndfile reads them and FLAC files' integers brought
// back from the browser's floats.
'use strict';

// The file decoded by the browser at the device rate: the browser's
// resampler is the one step between the recording and the samples.
async function decode_at(bytes, rate) {
  const context = new OfflineAudioContext(1, 1, rate);
  try {
    return await context.decodeAudioData(bytes.slice(0));
  } catch (error) {
    // The browser decodes no WAVE file without samples, which is a sound
    // all the same: an empty one.
    if (!is_empty_wave(bytes)) throw error;
    return { length: 0, numberOfChannels: 1, sampleRate: rate, getChannelData: () => new Float32Array(0) };
  }
}

// Why a decoded sound can't be coded, or nothing: a NaN, or an infinity
// (which the filter spreads into NaNs), would code the rest as silence.
function unreadable_sample(buffer) {
  for (let c = 0; c < buffer.numberOfChannels; ++c) {
    const data = buffer.getChannelData(c);
    for (let i = 0; i < data.length; ++i) {
      if (!Number.isFinite(data[i])) return Number.isNaN(data[i]) ? 'a sample is not a number' : 'a sample is infinite';
    }
  }
  return null;
}

// A RIFF WAVE file whose data chunk is empty.
function is_empty_wave(bytes) {
  const view = new DataView(bytes);
  const text = (at) => String.fromCharCode(...new Uint8Array(bytes, at, 4));
  if (bytes.byteLength < 12 || text(0) !== 'RIFF' || text(8) !== 'WAVE') return false;
  for (let at = 12; at + 8 <= bytes.byteLength; at += 8 + view.getUint32(at + 4, true) + (view.getUint32(at + 4, true) & 1)) {
    if (text(at) === 'data') return view.getUint32(at + 4, true) === 0;
  }
  return false;
}

// The sample rate and the bits a sample that a FLAC file says it holds
// (null for other kinds): its first block is its STREAMINFO, whose 20-bit
// rate starts 10 bytes in, then 3 bits of channels and 5 of bits less one.
function flac_stream(bytes) {
  if (bytes.byteLength < 22) return null;
  const b = new Uint8Array(bytes, 0, 22);
  if (String.fromCharCode(...b.subarray(0, 4)) !== 'fLaC') return null;
  return { rate: (b[18] << 12) | (b[19] << 4) | (b[20] >> 4), bits: (((b[20] & 1) << 4) | (b[21] >> 4)) + 1 };
}

// A WAVE file's samples as libsndfile reads them, each integer over 2 to
// the power of its bits less one (8-bit ones about 128), floats as they
// are: integer or float PCM, plain or extensible; null for anything else.
function wave_samples(bytes) {
  const view = new DataView(bytes);
  const text = (at) => String.fromCharCode(...new Uint8Array(bytes, at, 4));
  if (bytes.byteLength < 12 || text(0) !== 'RIFF' || text(8) !== 'WAVE') return null;
  let format = null;
  for (let at = 12; at + 8 <= bytes.byteLength;) {
    const size = view.getUint32(at + 4, true);
    if (text(at) === 'fmt ' && at + 24 <= bytes.byteLength) {
      let tag = view.getUint16(at + 8, true);
      if (tag === 0xfffe && size >= 40 && at + 34 <= bytes.byteLength) tag = view.getUint16(at + 32, true);
      format = { tag, channels: view.getUint16(at + 10, true), rate: view.getUint32(at + 12, true), bits: view.getUint16(at + 22, true) };
    }
    if (text(at) === 'data' && format) {
      const { tag, channels, rate, bits } = format;
      const width = bits / 8;
      const known = (tag === 1 && [8, 16, 24, 32].includes(bits)) || (tag === 3 && [32, 64].includes(bits));
      if (!known || channels < 1) return null;
      const length = Math.floor(Math.min(size, bytes.byteLength - at - 8) / (width * channels));
      const data = Array.from({ length: channels }, () => new Float32Array(length));
      const read = tag === 3 ? (bits === 32 ? (o) => view.getFloat32(o, true) : (o) => view.getFloat64(o, true))
        : bits === 8 ? (o) => (view.getUint8(o) - 128) / 128
          : bits === 16 ? (o) => view.getInt16(o, true) / 32768
            : bits === 24 ? (o) => ((view.getInt8(o + 2) << 16) | view.getUint16(o, true)) / 8388608
              : (o) => Math.fround(view.getInt32(o, true)) / 2147483648;
      for (let i = 0, o = at + 8; i < length; ++i) {
        for (let c = 0; c < channels; ++c, o += width) data[c][i] = read(o);
      }
      return { length, numberOfChannels: channels, sampleRate: rate, getChannelData: (c) => data[c] };
    }
    at += 8 + size + (size & 1);
  }
  return null;
}

// A FLAC file holds integers, which a browser may scale by one less than
// libsndfile does (chromium does for those above 0, by a float reciprocal):
// each float brought back to its integer, over libsndfile's scale. The
// browser's scale is found for each sign over the whole channel, as near
// full scale one float can be read both ways; a sign that neither scale
// explains is left as it is.
function integers_back(data, bits) {
  const scale = 2 ** (bits - 1), f = Math.fround;
  const integer = (x, d) => {
    const v = Math.round(x * d);
    return v >= -scale && v < scale && (f(v / d) === x || f(f(v) * f(1 / d)) === x) ? v : null;
  };
  const explains = (d, positive) => data.every((x) => (x > 0) !== positive || integer(x, d) !== null);
  for (const positive of [true, false]) {
    const d = [scale, scale - 1].find((candidate) => explains(candidate, positive));
    if (d === undefined) continue;
    for (let i = 0; i < data.length; ++i) {
      if ((data[i] > 0) === positive) data[i] = integer(data[i], d) / scale;
    }
  }
}

// The recording at its own rate, for the preparation, where the browser's
// own resampler has no part: a WAVE file read as libsndfile reads it, a
// FLAC file decoded by the browser at the rate it names, others at 48000 Hz.
async function decode_own_rate(sound) {
  if (sound.own_rate) return sound.own_rate;
  const wave = wave_samples(sound.bytes);
  if (wave) return (sound.own_rate = wave);
  const flac = flac_stream(sound.bytes);
  const rate = flac && flac.rate >= 3000 && flac.rate <= 768000 ? flac.rate : 48000;
  const buffer = await decode_at(sound.bytes, rate);
  if (flac && flac.rate === rate && flac.bits <= 24) {
    for (let c = 0; c < buffer.numberOfChannels; ++c) integers_back(buffer.getChannelData(c), flac.bits);
  }
  return (sound.own_rate = buffer);
}

// SPDX-License-Identifier: MIT
// Pictures of a sound: its waveform, with the part kept shaded, and its
// spectrogram. Samples are floats from -1 to 1.
'use strict';

// Min and max of each column's samples, from sample first to last.
function draw_wave(canvas, samples, first, last, kept) {
  const g = canvas.getContext('2d');
  const w = canvas.width, h = canvas.height;
  g.fillStyle = '#fff';
  g.fillRect(0, 0, w, h);
  const span = Math.max(last - first, 1);
  if (kept) {
    const a = ((kept[0] - first) / span) * w, b = ((kept[1] - first) / span) * w;
    g.fillStyle = '#dbe8ff';
    g.fillRect(a, 0, Math.max(b - a, 1), h);
  }
  g.strokeStyle = '#bbb';
  g.beginPath();
  g.moveTo(0, h / 2);
  g.lineTo(w, h / 2);
  g.stroke();
  g.strokeStyle = '#1a4fa0';
  g.beginPath();
  for (let x = 0; x < w; ++x) {
    const from = Math.floor(first + (x / w) * span), to = Math.max(Math.floor(first + ((x + 1) / w) * span), from + 1);
    let low = 1, high = -1;
    for (let i = Math.max(from, 0); i < Math.min(to, samples.length); ++i) {
      if (samples[i] < low) low = samples[i];
      if (samples[i] > high) high = samples[i];
    }
    if (low > high) continue;
    g.moveTo(x + 0.5, h / 2 - high * (h / 2));
    g.lineTo(x + 0.5, h / 2 - low * (h / 2) + 1);
  }
  g.stroke();
}

// In-place radix-2 FFT of re, im (length a power of two).
function fft(re, im) {
  const n = re.length;
  for (let i = 1, j = 0; i < n; ++i) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      [re[i], re[j]] = [re[j], re[i]];
      [im[i], im[j]] = [im[j], im[i]];
    }
  }
  for (let len = 2; len <= n; len <<= 1) {
    const angle = (-2 * Math.PI) / len;
    for (let i = 0; i < n; i += len) {
      for (let k = 0; k < len / 2; ++k) {
        const wr = Math.cos(angle * k), wi = Math.sin(angle * k);
        const a = i + k, b = a + len / 2;
        const tr = re[b] * wr - im[b] * wi, ti = re[b] * wi + im[b] * wr;
        re[b] = re[a] - tr; im[b] = im[a] - ti;
        re[a] += tr; im[a] += ti;
      }
    }
  }
}

// Time across, frequency up to half the rate upward, level from -90 dB
// (white) to 0 dB (black), over 256-sample Hann windows.
function draw_spectrogram(canvas, samples) {
  const g = canvas.getContext('2d');
  const w = canvas.width, h = canvas.height, size = 256, bins = size / 2;
  const image = g.createImageData(w, h);
  const re = new Float64Array(size), im = new Float64Array(size);
  const columns = new Array(w);
  for (let x = 0; x < w; ++x) {
    const start = Math.floor((x / w) * Math.max(samples.length - size, 0));
    for (let i = 0; i < size; ++i) {
      const window = 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / (size - 1));
      re[i] = (samples[start + i] || 0) * window;
      im[i] = 0;
    }
    fft(re, im);
    const column = new Float32Array(bins);
    for (let k = 0; k < bins; ++k) column[k] = 10 * Math.log10((re[k] * re[k] + im[k] * im[k]) / (size * size / 16) + 1e-12);
    columns[x] = column;
  }
  for (let y = 0; y < h; ++y) {
    const k = Math.min(bins - 1, Math.floor(((h - 1 - y) / h) * bins));
    for (let x = 0; x < w; ++x) {
      const level = Math.max(0, Math.min(1, (columns[x][k] + 90) / 90));
      const v = Math.round(255 * (1 - level));
      const at = 4 * (y * w + x);
      image.data[at] = v; image.data[at + 1] = v; image.data[at + 2] = Math.min(255, v + 30); image.data[at + 3] = 255;
    }
  }
  g.putImageData(image, 0, 0);
}

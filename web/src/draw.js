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

// A step for about count marks over span: 1, 2 or 5 times a power of ten.
function mark_step(span, count) {
  const rough = span / count, power = Math.pow(10, Math.floor(Math.log10(rough)));
  return [1, 2, 5, 10].map((m) => m * power).find((step) => step >= rough);
}

// Time across in seconds, frequency up to half the rate upward in kHz,
// level from -90 dB (white) to 0 dB (black), over 256-sample Hann windows.
// The canvas takes the width it is shown at, so that its marks are sharp.
function draw_spectrogram(canvas, samples, rate) {
  const scale = window.devicePixelRatio || 1;
  if (canvas.clientWidth > 0) {
    canvas.width = Math.round(canvas.clientWidth * scale);
    canvas.height = Math.round(canvas.clientWidth * scale * (120 / 440));
  }
  const g = canvas.getContext('2d');
  const font = Math.round(11 * scale);
  const left = Math.round(font * 2.6), bottom = Math.round(font * 1.6), top = Math.round(font * 0.6);
  const right = Math.round(font * 1.2);
  const w = Math.max(canvas.width - left - right, 1), h = Math.max(canvas.height - top - bottom, 1);
  const size = 256, bins = size / 2;
  g.fillStyle = '#fff';
  g.fillRect(0, 0, canvas.width, canvas.height);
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
  g.putImageData(image, left, top);

  // The axes: kHz up the left, seconds along the foot.
  g.strokeStyle = '#888';
  g.fillStyle = '#333';
  g.lineWidth = Math.max(1, Math.round(scale));
  g.font = `${font}px system-ui, sans-serif`;
  g.strokeRect(left - 0.5, top - 0.5, w + 1, h + 1);
  const khz = rate / 2000, seconds = samples.length / rate;
  g.textAlign = 'right';
  g.textBaseline = 'middle';
  const khz_step = mark_step(khz, 4);
  for (let f = 0; f <= khz + 1e-9; f += khz_step) {
    const y = top + h - (f / khz) * h;
    g.beginPath();
    g.moveTo(left - font * 0.3, y);
    g.lineTo(left, y);
    g.stroke();
    g.fillText(String(Number(f.toFixed(3))), left - font * 0.4, Math.max(y, top + font * 0.4));
  }
  g.save();
  g.translate(font * 0.6, top + h / 2);
  g.rotate(-Math.PI / 2);
  g.textAlign = 'center';
  g.fillText('kHz', 0, 0);
  g.restore();
  g.textAlign = 'center';
  g.textBaseline = 'top';
  if (seconds > 0) {
    const s_step = mark_step(seconds, Math.max(2, Math.floor(w / (font * 5))));
    for (let t = 0; t <= seconds + 1e-9; t += s_step) {
      const x = left + (t / seconds) * w;
      g.beginPath();
      g.moveTo(x, top + h);
      g.lineTo(x, top + h + font * 0.3);
      g.stroke();
      g.fillText(String(Number(t.toFixed(3))), Math.min(x, left + w - font), top + h + font * 0.35);
    }
  }
  g.textAlign = 'left';
  g.fillText('s', left + w + font * 0.3, top + h + font * 0.35);
}

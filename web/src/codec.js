// SPDX-License-Identifier: MIT
// The page's calls into the library (include/adpcm8/adpcm8_c.h compiled to
// WebAssembly), over typed arrays: everything the page codes, decodes or
// writes as C goes through here. Loaded in the coding worker, and by node
// in the tests.
'use strict';

function adpcm8_codec(m) {
  // enum adpcm8_result.
  const results = { ok: 0, stopped: 1, out_of_memory: 2, refused: 3, failed: 4 };
  // The error of a call that failed for want of memory or otherwise.
  function failure(result, what) {
    return new Error(result === results.out_of_memory ? `no memory for ${what}` : `${what} failed`);
  }
  // Copies bytes into the module's memory; the caller frees the pointer.
  function copy_in(bytes) {
    const at = m._malloc(Math.max(bytes.length, 1));
    m.HEAPU8.set(bytes, at);
    return at;
  }
  function copy_string(text) {
    const size = m.lengthBytesUTF8(text) + 1;
    const at = m._malloc(size);
    m.stringToUTF8(text, at, size);
    return at;
  }
  // Copies float samples into the module's memory; the caller frees the pointer.
  function copy_floats(samples) {
    const at = m._malloc(Math.max(4 * samples.length, 4));
    m.HEAPF32.set(samples, at >> 2);
    return at;
  }
  // Runs body(samples_at, dat_at) and returns the dat, or null when body
  // says it stopped. Float32Array samples go in as floats, others as bytes.
  function with_dat(samples, body) {
    const samples_at = samples instanceof Float32Array ? copy_floats(samples) : copy_in(samples);
    const size = m._adpcm8_dat_size(samples.length);
    const dat_at = m._malloc(size);
    try {
      if (!body(samples_at, dat_at)) return null;
      return m.HEAPU8.slice(dat_at, dat_at + size);
    } finally {
      m._free(samples_at);
      m._free(dat_at);
    }
  }

  return {
    // The default coder: adpcm8's .dat of the 8-bit samples; of a
    // Float32Array, a prepared sound at the device rate, adpcm8 --rate R
    // --lowpass off --peak off's .dat of its float WAVE file.
    encode(samples) {
      const code = samples instanceof Float32Array ? m._adpcm8_encode_float : m._adpcm8_encode;
      return with_dat(samples, (s, d) => {
        const result = code(s, samples.length, d);
        if (result !== results.ok) throw failure(result, 'the coder');
        return true;
      });
    },
    // The least-squares coder on threads threads; progress(done) is told
    // the share done and returns false to stop, which gives null. Over a
    // Float32Array it codes the floats themselves, as adpcm8 --best --rate
    // R --lowpass off --peak off does.
    best(samples, threads, progress) {
      const coder = m._adpcm8_best_new(threads);
      if (!coder) throw new Error('no memory for the coder');
      const told = m.addFunction((context, done) => (progress && progress(done) === false ? 0 : 1), 'iid');
      const code = samples instanceof Float32Array ? m._adpcm8_best_encode_float : m._adpcm8_best_encode;
      try {
        return with_dat(samples, (s, d) => {
          const result = code(coder, s, samples.length, d, told, 0);
          if (result !== results.ok && result !== results.stopped) throw failure(result, 'the coder');
          return result === results.ok;
        });
      } finally {
        m.removeFunction(told);
        m._adpcm8_best_free(coder);
      }
    },
    // A recording prepared as adpcm8 --rate <rate> prepares it: frames, a
    // Float32Array of channels interleaved samples at file_rate, mixed to
    // mono and resampled by the same libsoxr; with normalise, its peak
    // chosen as --peak auto chooses it, else left as it is (--peak off).
    // The prepared Float32Array, which encode and best code as adpcm8 does.
    prepare(frames, channels, file_rate, rate, normalise) {
      const frames_at = copy_floats(frames);
      const count_at = m._malloc(4);
      try {
        const out_at = m._adpcm8_prepare(frames_at, frames.length / channels, channels, file_rate, rate, normalise ? 1 : 0, count_at);
        if (!out_at) throw new Error('the resampler failed');
        const count = m.HEAPU32[count_at >> 2];
        const prepared = m.HEAPF32.slice(out_at >> 2, (out_at >> 2) + count);
        m._free(out_at);
        return prepared;
      } finally {
        m._free(frames_at);
        m._free(count_at);
      }
    },
    // What the board plays, the zero fill included: 2 samples a dat byte.
    preview(dat) {
      const dat_at = copy_in(dat);
      const samples_at = m._malloc(Math.max(2 * dat.length, 1));
      try {
        m._adpcm8_preview(dat_at, dat.length, samples_at);
        return m.HEAPU8.slice(samples_at, samples_at + 2 * dat.length);
      } finally {
        m._free(dat_at);
        m._free(samples_at);
      }
    },
    // adpcm8-embed's name for a file: "Door Bell.mp3" is "door_bell".
    name(path) {
      const path_at = copy_string(path);
      const name_at = m._malloc(m.lengthBytesUTF8(path) + 1);
      try {
        const result = m._adpcm8_name(path_at, name_at);
        if (result !== results.ok) throw failure(result, 'the name');
        return m.UTF8ToString(name_at);
      } finally {
        m._free(path_at);
        m._free(name_at);
      }
    },
    // adpcm8-embed <header_name> - <path>...: sounds are {path, dat}; with
    // a rate, adpcm8-embed --rate <rate>'s header. Returns {text} or {message}.
    header(header_name, sounds, rate) {
      const name_at = copy_string(header_name);
      const header = m._adpcm8_header_new(name_at);
      m._free(name_at);
      if (!header) throw new Error('no memory for the header');
      try {
        if (rate) m._adpcm8_header_set_rate(header, rate);
        for (const sound of sounds) {
          const path_at = copy_string(sound.path);
          const dat_at = copy_in(sound.dat);
          const result = m._adpcm8_header_add(header, path_at, dat_at, sound.dat.length);
          m._free(path_at);
          m._free(dat_at);
          if (result !== results.ok) throw failure(result, 'the header');
        }
        // The text's pointer, then its length.
        const out_at = m._malloc(8);
        const result = m._adpcm8_header_text(header, out_at, out_at + 4);
        const text_at = m.HEAPU32[out_at >> 2];
        const length = m.HEAPU32[(out_at + 4) >> 2];
        m._free(out_at);
        if (result === results.refused) return { message: m.UTF8ToString(m._adpcm8_header_message(header)) };
        if (result !== results.ok) throw failure(result, 'the header');
        return { text: m.HEAPU8.slice(text_at, text_at + length) };
      } finally {
        m._adpcm8_header_free(header);
      }
    },
  };
}

if (typeof module !== 'undefined') module.exports = adpcm8_codec;

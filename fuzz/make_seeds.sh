#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes the seed corpora in corpus/, from nothing but this script and the
# project's example sound.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
example="$here/../examples/sweep.wav"
mkdir -p "$here"/corpus/{lanes_fuzz,decode_fuzz,convert_fuzz,best_fuzz}

# lanes_fuzz: predicted, step index, shape, three bytes of length, pattern.
cd "$here/corpus/lanes_fuzz"
{ printf '\200\000\001\000\000\000'; tail -c +45 "$example" | head -c 300; } > short_sweep
{ printf '\200\000\000\003\000\000'; tail -c +45 "$example" | head -c 2000; } > long_sweep
# A loud tone of period 8, repeated unchanged: tracks that start apart stay apart.
printf '\200\000\000\002\100\000\200\307\344\307\200\071\034\071' > locked_tone
{ printf '\377\011\006\004\000\001'; head -c 1000 /dev/zero | tr '\0' '\377'; } > full_scale_ramp
printf '\000\011\000\002\000\001\000\377' > square_wave
# The same from another kernel, or along the survivors (the quotient of the
# second byte by 10 picks them).
printf '\200\062\000\002\100\000\200\307\344\307\200\071\034\071' > locked_tone_survivors
printf '\000\035\000\002\000\001\000\377' > square_wave_other_kernel
# 4,000 samples of a loud tone whose phase drifts, repeated to 399,999 and
# coded in two calls: too many survivors, so the first call goes one sample
# at a time, and the second looks whether tracks meet again: at a period of
# 4.05 samples the look finds no pair of tracks meeting, at 3.99 all four.
drifting_tone() {
    LC_ALL=C awk -v period="$1" 'BEGIN { for (i = 0; i < 4000; i++) printf "%c", int(128 + 127 * sin(6.283185307179586 * i / period) + 0.5) }'
}
{ printf '\200\120\000\006\032\177'; drifting_tone 4.05; } > drifting_tone_in_two_calls
{ printf '\200\120\000\006\032\177'; drifting_tone 3.99; } > drifting_tone_meeting_again

# decode_fuzz: code bytes.
cd "$here/corpus/decode_fuzz"
tail -c +45 "$example" | head -c 1000 > sweep_as_codes
head -c 64 /dev/zero > zero_fill
head -c 64 /dev/zero | tr '\0' '\167' > rising
head -c 64 /dev/zero | tr '\0' '\377' > falling

# convert_fuzz: whole source files.
cd "$here/corpus/convert_fuzz"
: > empty
head -c 10 "$example" > ten_bytes
head -c 44 "$example" > header_only
head -c 145 "$example" > odd_samples
head -c 3000 "$example" > sweep
printf 'BIG\000\006\100\000\012' > past_the_cap
printf 'BIG\001\000\000\000\144' > past_4_gib

# best_fuzz: window byte, then samples: a piece of the sweep, a full-scale
# square the coder cannot follow, silence with a click.
cd "$here/corpus/best_fuzz"
{ printf '\003'; tail -c +45 "$example" | head -c 64; } > sweep
{ printf '\001'; for i in $(seq 8); do printf '\000\000\000\000\377\377\377\377'; done; } > square
{ printf '\007'; head -c 30 /dev/zero | tr '\0' '\200'; printf '\377'; head -c 30 /dev/zero | tr '\0' '\200'; } > click

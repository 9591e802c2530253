#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The page's figures (docs/performance.md): the WebAssembly's size, the
# coder's start-up in the page's worker, and the coding of a minute
# of speech (one phrase repeated) in chromium, as the page codes it (its float
# samples), against the native programs of the web build on the same floats
# (--rate 8000 --lowpass off --peak off). Needs the web preset's build, sox
# and espeak-ng.
#
#   cmake --workflow --preset web && bench/web_speed.sh [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
espeak-ng -w voice.wav "The quick brown fox jumps over the lazy dog. Please press one to continue, or hold the line for an operator. Battery low. Seven, eight, nine."
sox voice.wav -r 8000 -c 1 -b 16 speech16.wav lowpass 2400 norm -9 repeat 12 trim 0 60
sox speech16.wav -t raw -e floating-point -b 32 -L speech.f32
NODE_PATH="$root/build/web/npm/node_modules" node "$root/bench/web_speed.js" "$root/build/web" "$work/speech.f32" "${1:-5}"

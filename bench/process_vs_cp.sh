#!/usr/bin/env bash
# Times the whole adpcm8 process on a 100 MiB source against cp of the same
# file and against the converter built with the straightforward coder, in one
# run, and prints the ratios; then the peak memory and page faults of a
# 99 KB and of the 100 MiB conversion.
#
#   cmake --workflow --preset bench && bench/process_vs_cp.sh [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bench="$root/build/bench"
runs="${1:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# 44-byte header, then 104,857,556 samples: a sweep through the voice band
# (100 Hz to 1 kHz) under pink noise, 8-bit.
sox -r 8000 -n -r 8000 -c 1 -b 8 -e unsigned-integer source.wav \
    synth 104857556s sine 100-1000 synth 0 pinknoise mix vol 0.5 2>/dev/null
echo "source: $(stat -c %s source.wav) bytes"

# Median wall-clock seconds of a command over the runs (after one untimed
# run, so every command finds the source in the page cache).
median_time() {
    "$@" >/dev/null
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s.%N)
        "$@" >/dev/null
        end=$(date +%s.%N)
        echo "$start $end" | awk '{ printf "%.4f\n", $2 - $1 }'
    done | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}

cp_time=$(median_time cp source.wav copy.wav)
lane_time=$(median_time "$bench/adpcm8" source.wav lanes)
scalar_time=$(median_time "$bench/adpcm8_scalar" source.wav scalar)
cmp lanes.dat scalar.dat

echo "cp:                      ${cp_time} s"
echo "adpcm8:                  ${lane_time} s"
echo "adpcm8, scalar coder:    ${scalar_time} s"
awk -v l="$lane_time" -v c="$cp_time" -v s="$scalar_time" 'BEGIN {
    printf "adpcm8 / cp:             %.2f\n", l / c
    printf "adpcm8 / scalar adpcm8:  %.2f\n", l / s
}'

# Peak resident memory and page faults of one conversion.
memory() {
    /usr/bin/time -f "%M KB peak resident, %R page faults" "$bench/adpcm8" "$1" memory 2>&1 >/dev/null | tail -1
}
head -c 101376 source.wav > small.wav
echo "99 KB source:            $(memory small.wav)"
echo "100 MiB source:          $(memory source.wav)"

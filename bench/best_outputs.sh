#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whether two builds of adpcm8 write the same bytes: the .dat files of each
# on the corpus of bench/corpus.sh (the modes default, --best, --rate 8000
# and --best --rate 8000, on all processors and --best on one too) and on
# full-scale squares at the lengths where the threads' slices split (on one,
# two, three and all processors), with every kernel this processor runs,
# compared byte for byte. Prints each file that differs and the count.
# Needs sox, espeak-ng and python3.
#
#   bench/best_outputs.sh <old adpcm8> <new adpcm8>
set -euo pipefail
old="$(realpath "$1")" new="$(realpath "$2")"
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$root/bench/corpus.sh" "$work/corpus" >/dev/null 2>&1
python3 - "$work/squares" <<'PY'
import os, struct, sys
os.makedirs(sys.argv[1])
def wave(name, data):
    head = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, 1, 8000, 8000, 1, 8)
    open(os.path.join(sys.argv[1], name), "wb").write(head + b"data" + struct.pack("<I", len(data)) + data)
for n in [65535, 65536, 65537, 98304, 1 << 20]:
    wave("square-%d.wav" % n, (b"\x00\x00\xff\xff" * (n // 4 + 1))[:n])
wave("square-6.wav", (b"\x00\x00\x00\xff\xff\xff" * 87382)[:1 << 19])
PY
kernels=(portable sse2)
grep -q -w avx2 /proc/cpuinfo && kernels+=(avx2)
grep -q -w avx512bw /proc/cpuinfo && kernels+=(avx512)
# The processors this may run on, one a line ("0-3,8" as 0, 1, 2, 3, 8).
processors() {
    local part
    for part in $(taskset -pc $$ | sed 's/.*: *//; s/,/ /g'); do
        if [[ $part == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
    done
}
one="$(processors | head -1)"
first3="$(processors | head -3 | paste -sd,)"
# build, folder: every file of one build.
outputs() {
    local bin="$1" out="$2" kernel clip name cpus
    mkdir -p "$out"
    for kernel in "${kernels[@]}"; do
        export ADPCM8_KERNEL=$kernel
        for clip in "$work"/corpus/*.s16.wav; do
            name="$(basename "${clip%.s16.wav}")"
            clip="$work/corpus/$name"
            "$bin" "$clip.wav" "$out/$kernel.default.$name" >/dev/null
            "$bin" --best "$clip.wav" "$out/$kernel.best.$name" >/dev/null
            taskset -c "$one" "$bin" --best "$clip.wav" "$out/$kernel.best-one.$name" >/dev/null
            "$bin" --rate 8000 "$clip.22k.wav" "$out/$kernel.rate.$name" >/dev/null
            "$bin" --best --rate 8000 "$clip.22k.wav" "$out/$kernel.best-rate.$name" >/dev/null
        done
        for clip in "$work"/squares/*.wav; do
            name="$(basename "${clip%.wav}")"
            for cpus in "$one" "$(echo "$first3" | cut -d, -f1-2)" "$first3"; do
                taskset -c "$cpus" "$bin" --best "$clip" "$out/$kernel.$cpus.$name" >/dev/null
            done
            "$bin" --best "$clip" "$out/$kernel.all.$name" >/dev/null
        done
    done
}
outputs "$old" "$work/old"
outputs "$new" "$work/new"
count=0 differ=0
for file in "$work"/old/*.dat; do
    count=$((count + 1))
    cmp -s "$file" "$work/new/$(basename "$file")" || { echo "differs: $(basename "$file")"; differ=$((differ + 1)); }
done
echo "$count .dat files compared, $differ differ"
[ "$differ" = 0 ]

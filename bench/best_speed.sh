#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Speed and memory of the least-squares coder (adpcm8 --best), side by side
# with ffmpeg's trellis coder for IMA ADPCM (-trellis 8, one thread) on the
# same minute of 8000 Hz speech as 16-bit, and with the default coder; on
# all processors and under taskset -c 0,1; then peak memory. Needs sox,
# espeak-ng, ffmpeg and GNU time.
#
#   cmake --workflow --preset bench && bench/best_speed.sh [runs] [worst-case MiB]
#
# The second argument, when given, also codes a loud linear sweep of that
# many MiB (100: the cap), the slowest kind of source, once.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bench="$root/build/bench"
runs="${1:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

espeak-ng -w voice.wav "The quick brown fox jumps over the lazy dog. Please press one to continue, or hold the line for an operator. Battery low. Seven, eight, nine."
# One minute of it, as 16-bit for ffmpeg and as 8-bit for adpcm8.
sox voice.wav -r 8000 -c 1 -b 16 speech16.wav lowpass 2400 norm -9 repeat 12 trim 0 60
sox speech16.wav -b 8 -e unsigned-integer speech8.wav
samples=$(( $(stat -c %s speech8.wav) - 44 ))
echo "A minute of speech: $samples samples at 8000 Hz; $(nproc) processors"

ffmpeg_trellis=(ffmpeg -nostdin -v quiet -y -threads 1 -i speech16.wav -c:a adpcm_ima_wav -trellis 8 trellis.wav)
for where in "all processors" "taskset -c 0,1" "taskset -c 0"; do
    prefix=()
    [ "$where" = "all processors" ] || prefix=($where)
    echo
    echo "$where, $runs runs, ratios to ffmpeg -trellis 8 (target: --best at most 0.5x on one processor, 0.2x on all):"
    "$bench/runtimes" "$runs" "${prefix[@]}" "${ffmpeg_trellis[@]}" \
        -- "${prefix[@]}" "$bench/adpcm8" --best speech8.wav best \
        -- "${prefix[@]}" "$bench/adpcm8" speech8.wav greedy
done
echo "(commands in order: ffmpeg -trellis 8; adpcm8 --best; adpcm8. On one processor --best codes on one thread.)"

echo
echo "Kernels on one processor, a speech-like signal; the portable build (-DADPCM8_SIMD=OFF) has portable and"
echo "portable-16 only, and codes with portable-16 (target: at most 10x the time of the default kernel here):"
taskset -c 0 "$bench/best_kernels" 100000 "$runs"

echo
for where in "all processors" "taskset -c 0"; do
    prefix=()
    [ "$where" = "all processors" ] || prefix=($where)
    result=$( { /usr/bin/time -f "%e %M" "${prefix[@]}" "$bench/adpcm8" --best speech8.wav best; } 2>&1 | tail -1)
    read -r seconds kilobytes <<<"$result"
    awk -v w="$where" -v s="$seconds" -v n="$samples" -v k="$kilobytes" \
        'BEGIN { printf "adpcm8 --best, %s: %.2f us a sample, peak resident memory %.1f MB (target: at most 64 MiB)\n", w, s * 1e6 / n, k / 1000 }'
done

if [ $# -ge 2 ]; then
    mib="$2"
    echo
    echo "Worst case: a loud linear sweep of $mib MiB (200 Hz to 3 kHz, over and over, norm -1)"
    sox -n -r 8000 -c 1 -b 8 -e unsigned-integer sweep.wav synth 60 sine 200:3000 norm -1
    bytes=$(( mib * 1048576 ))
    sox sweep.wav big.wav repeat $(( bytes / 480000 + 1 )) trim 0 $(( bytes - 44 ))s
    result=$( { /usr/bin/time -f "%e %M" "$bench/adpcm8" --best big.wav big; } 2>&1 | tail -1)
    read -r seconds kilobytes <<<"$result"
    awk -v s="$seconds" -v n="$(( bytes - 44 ))" -v k="$kilobytes" \
        'BEGIN { printf "adpcm8 --best: %.0f s, %.2f us a sample, peak resident memory %.1f MB\n", s, s * 1e6 / n, k / 1000 }'
fi

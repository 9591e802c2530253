#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times the whole adpcm8 process on 100 MiB sources against cp of the same
# file, side by side, and prints the median and maximum as ratios to cp's
# median, as Markdown tables for docs/performance.md; then each lane kernel
# on one binary (ADPCM8_KERNEL), the converter with the one-sample-at-a-time
# coder, a 99 KB conversion against /bin/true, and the peak memory of a
# 99 KB, a 10 MiB and each 100 MiB conversion. With PIN="taskset -c 0,1"
# every command runs on those two processors.
#
#   cmake --workflow --preset bench && bench/process_vs_cp.sh [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bench="$root/build/bench"
runs="${1:-15}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# 104,857,600 bytes each: the 44-byte header and 104,857,556 samples, 8-bit
# at 8000 Hz, but for the square wave, which is 16-bit and read as bytes.
samples=104857556s
u8() { sox -r 8000 -n -r 8000 -c 1 -b 8 -e unsigned-integer "$@" 2>/dev/null; }
u8 speech.wav synth "$samples" sine 100-1000 synth 0 pinknoise mix vol 0.5
u8 tone.wav synth "$samples" sine 440 vol 0.5
u8 noise.wav synth "$samples" whitenoise
u8 tone_2khz_loud.wav synth "$samples" sine 2000
# Near 2 kHz, so that its phase drifts: loud tracks that never meet.
u8 tone_drifting.wav synth "$samples" sine 1999.95
sox -r 8000 -n -r 8000 -c 1 -b 16 -e signed-integer square_16bit.wav synth 52428778s square 216 2>/dev/null
# 37 blocks of the drifting tone, then noise: the coder goes one sample at a
# time through the tone, and must see that tracks meet again in the noise.
tone_blocks=$((44 + 37 * 1044480))
head -c "$tone_blocks" tone_drifting.wav > drifting_then_noise.wav
tail -c "+$((tone_blocks + 1))" noise.wav >> drifting_then_noise.wav

pin=(${PIN:-})
# The last line's ratios to the yardstick, as a table row.
row() { tail -1 | awk -v name="$1" '{print "| " name " | " $(NF-2) " | " $NF " |"}'; }

ls -l ./*.wav
# Each part starts with the disk idle, not still writing out what the part
# before it wrote.
sync
echo
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) processors:$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2)${PIN:+, under $PIN}"
echo "100 MiB sources, $runs runs each in shuffled order, adpcm8 against cp:"
echo
echo "| Source | Median × cp | Maximum × cp |"
echo "|---|---|---|"
for source in speech tone noise tone_2khz_loud tone_drifting square_16bit drifting_then_noise; do
    # The square wave is 16-bit on purpose: its warning is expected.
    "${pin[@]}" "$bench/runtimes" "$runs" cp "$source.wav" copy.wav -- "$bench/adpcm8" "$source.wav" out 2>/dev/null |
        row "$source"
done

echo
echo "Each kernel this processor runs, on one binary (ADPCM8_KERNEL), against cp:"
echo
echo "| Source | Kernel | Median × cp | Maximum × cp |"
echo "|---|---|---|---|"
for source in noise tone_2khz_loud square_16bit; do
    # The kernels this processor runs, as the warning for a name of none
    # lists them from the program's table.
    read -ra kernels < <(ADPCM8_KERNEL=none "$bench/adpcm8" tone.wav probe 2>&1 >/dev/null |
        sed -n 's/.*runs here (\(.*\));.*/\1/p' | tr -d ,)
    commands=(cp "$source.wav" copy.wav)
    for kernel in "${kernels[@]}"; do commands+=(-- env "ADPCM8_KERNEL=$kernel" "$bench/adpcm8" "$source.wav" out); done
    "${pin[@]}" "$bench/runtimes" "$runs" "${commands[@]}" 2>/dev/null | tail -n "${#kernels[@]}" |
        awk -v source="$source" '{sub("ADPCM8_KERNEL=", "", $1); print "| " source " | " $1 " | " $(NF-2) " | " $NF " |"}'
done

echo
echo "adpcm8 against the one-sample-at-a-time coder (speech, 3 runs):"
"$bench/runtimes" 3 "$bench/adpcm8_serial" speech.wav serial -- "$bench/adpcm8" speech.wav out
cmp out.dat serial.dat

head -c 101376 speech.wav > small.wav
head -c 10485760 speech.wav > medium.wav
sync
echo
echo "99 KB source, $((runs * 10)) runs, against /bin/true:"
"$bench/runtimes" "$((runs * 10))" /bin/true -- "$bench/adpcm8" small.wav out

memory() {
    /usr/bin/time -f "%M KB | %R |" "$bench/adpcm8" "$1" memory 2>&1 >/dev/null | tail -1
}
echo
echo "| Source | Peak resident memory | Page faults |"
echo "|---|---|---|"
echo "| 99 KB | $(memory small.wav)"
echo "| 10 MiB | $(memory medium.wav)"
# Every kind of 100 MiB source: the signals that go one sample at a time
# fill the coder's table as well, and noise after them fills more of it.
for source in speech tone noise tone_2khz_loud tone_drifting square_16bit drifting_then_noise; do
    echo "| 100 MiB $source | $(memory "$source.wav" 2>/dev/null)"
done

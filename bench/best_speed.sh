#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Speed and memory of the least-squares coder (adpcm8 --best) on a corpus
# (bench/corpus.sh: voices at several levels, music, noise, clipped speech,
# a loud sweep, digital silence), side by side with ffmpeg's trellis coder
# for IMA ADPCM (-trellis 8, one thread) on the same sound as 16-bit. For
# each clip: the ratio of the medians on one processor and on all, on the
# 8-bit path, and on the --rate path from a 22050 Hz recording (ffmpeg
# resampling it too); and which passes proved it. Then the kernels, peak
# memory, and, when asked, a long loud sweep. Needs sox, espeak-ng, ffmpeg
# and GNU time. ADPCM8_KERNEL=avx2 forces a kernel.
#
# Then the full-scale square of half-period 2, on one, two and all
# processors, and its memory; with a third argument, at 100 MiB too.
#
#   cmake --workflow --preset bench && bench/best_speed.sh [runs] [worst-case MiB, 0: none] [square at the cap]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bench="$root/build/bench"
runs="${1:-3}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$root/bench/corpus.sh" "$work/corpus" 2>/dev/null
cd "$work/corpus"
one=(taskset -c "$(taskset -pc $$ | sed 's/.*: *//; s/[,-].*//')")
sets=$(grep -o -w -E 'avx512f|avx512bw|avx512vl|avx2|sse2' /proc/cpuinfo | sort -u | tr '\n' ' ')
echo "$(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'); instruction sets: $sets"
echo "kernel: ${ADPCM8_KERNEL:-the default}; medians of $runs runs side by side"

# The ratio of the second command's median to the first's.
ratio() { "$bench/runtimes" "$runs" "$@" | awk 'NR == 2 { print $9 }'; }
trellis=(ffmpeg -nostdin -v quiet -y -threads 1)

echo
echo "| clip | seconds | 8-bit, one processor | 8-bit, all | --rate 8000, one | --rate 8000, all | passes (8-bit, one thread) |"
echo "|---|---|---|---|---|---|---|"
for clip in *.s16.wav; do
    name="${clip%.s16.wav}"
    seconds=$(( ($(stat -c %s "$name.wav") - 44) / 8000 ))
    ffmpeg8=("${trellis[@]}" -i "$name.s16.wav" -c:a adpcm_ima_wav -trellis 8 t.wav)
    ffmpeg_rate=("${trellis[@]}" -i "$name.22k.wav" -ar 8000 -c:a adpcm_ima_wav -trellis 8 t.wav)
    best8=("$bench/adpcm8" --best "$name.wav" b)
    best_rate=("$bench/adpcm8" --best --rate 8000 "$name.22k.wav" b)
    echo "| $name | $seconds" \
        "| $(ratio "${one[@]}" "${ffmpeg8[@]}" -- "${one[@]}" "${best8[@]}")" \
        "| $(ratio "${ffmpeg8[@]}" -- "${best8[@]}")" \
        "| $(ratio "${one[@]}" "${ffmpeg_rate[@]}" -- "${one[@]}" "${best_rate[@]}")" \
        "| $(ratio "${ffmpeg_rate[@]}" -- "${best_rate[@]}")" \
        "| $("$bench/best_passes" "$name.wav") |"
done
echo "(ratios: adpcm8 --best's time over ffmpeg -trellis 8's; target: at most 0.5 on one processor, 0.2 on all."
echo " The --rate path codes finer targets, on which the 16-bit cap is eight times nearer.)"

echo
echo "Kernels on one processor, a speech-like signal:"
"${one[@]}" "$bench/best_kernels" 100000 "$runs"

echo
for where in "all processors" "one processor"; do
    prefix=()
    [ "$where" = "all processors" ] || prefix=("${one[@]}")
    for name in voice-male-6 sweep-loud; do
        result=$( { /usr/bin/time -f "%e %M" "${prefix[@]}" "$bench/adpcm8" --best "$name.wav" b; } 2>&1 | tail -1)
        read -r seconds kilobytes <<<"$result"
        awk -v w="$where" -v c="$name" -v k="$kilobytes" \
            'BEGIN { printf "adpcm8 --best on %s, %s: peak resident memory %.1f MB (target: at most 64 MiB)\n", c, w, k / 1000 }'
    done
done

# The full-scale square 0, 0, 255, 255, ...: its survivors never meet, so
# the whole of it is one stretch worked out from its end back.
square() { # samples, 8-bit file, 16-bit file for ffmpeg
    python3 -c 'import struct, sys
n = int(sys.argv[1])
def wave(name, data, width):
    head = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, 1, 8000, 8000 * width, width, 8 * width)
    open(name, "wb").write(head + b"data" + struct.pack("<I", len(data)) + data)
wave(sys.argv[2], b"\x00\x00\xff\xff" * (n // 4), 1)
wave(sys.argv[3], struct.pack("<4h", -32768, -32768, 32767, 32767) * (n // 4), 2)' "$@"
}
# Peak resident memory and seconds of a command, "MB seconds".
peak() { { /usr/bin/time -f "%M %e" "$@"; } 2>&1 | tail -1 | awk '{ printf "%.1f %.1f", $1 / 1000, $2 }'; }
echo
square $(( 1 << 20 )) square.wav square16.wav
# The first two processors this may run on ("0-14" as 0,1).
two=(taskset -c "$(for part in $(taskset -pc $$ | sed 's/.*: *//; s/,/ /g'); do
    if [[ $part == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
done | head -2 | paste -sd,)")
sqffmpeg=("${trellis[@]}" -i square16.wav -c:a adpcm_ima_wav -trellis 8 t.wav)
echo "The square 0, 0, 255, 255, ... of 2^20 samples (ratios of medians to one processor's time):"
"$bench/runtimes" "$runs" "${one[@]}" "$bench/adpcm8" --best square.wav b -- "${two[@]}" "$bench/adpcm8" --best square.wav b \
    -- "$bench/adpcm8" --best square.wav b -- "${one[@]}" "${sqffmpeg[@]}" |
    awk 'NR == 2 { two = $9 } NR == 3 { all = $9 } NR == 4 { f = $3 }
         NR == 1 { one = $3 }
         END { printf "two processors %.2f, all %.2f (target: at most 0.5 on 8 or more); one processor %.2f of ffmpeg -trellis 8, all %.2f\n", two, all, one / f, all * one / f }'
for where in "all processors" "one processor"; do
    prefix=()
    [ "$where" = "all processors" ] || prefix=("${one[@]}")
    read -r megabytes seconds <<<"$(peak "${prefix[@]}" "$bench/adpcm8" --best square.wav b)"
    echo "adpcm8 --best on the square of 2^20 samples, $where: peak resident memory $megabytes MB, $seconds s"
done
if [ $# -ge 3 ]; then
    # At the longest source, 100 MiB, once each (a quarter of an hour or so).
    square $(( 100 * 1048576 - 44 )) bigsquare.wav bigsquare16.wav
    read -r megabytes seconds <<<"$(peak "$bench/adpcm8" --best bigsquare.wav b)"
    echo "adpcm8 --best on the square of 100 MiB, all processors: peak resident memory $megabytes MB, $seconds s"
    read -r megabytes one_seconds <<<"$(peak "${one[@]}" "$bench/adpcm8" --best bigsquare.wav b)"
    echo "the same, one processor: peak resident memory $megabytes MB, $one_seconds s"
    read -r megabytes ffmpeg_seconds <<<"$(peak "${one[@]}" "${trellis[@]}" -i bigsquare16.wav -c:a adpcm_ima_wav -trellis 8 t.wav)"
    awk -v a="$seconds" -v f="$ffmpeg_seconds" 'BEGIN { printf "ffmpeg -trellis 8 on it, one processor: %.0f s; adpcm8 on all over it: %.2f (target: at most 1.0)\n", f, a / f }'
    rm -f bigsquare.wav bigsquare16.wav
fi

if [ $# -ge 2 ] && [ "$2" != 0 ]; then
    mib="$2"
    echo
    echo "Worst case: a loud linear sweep of $mib MiB (200 Hz to 3 kHz in 30 s, over and over, norm -1)"
    bytes=$(( mib * 1048576 ))
    sox sweep-loud.wav big.wav repeat $(( bytes / 240000 + 1 )) trim 0 $(( bytes - 44 ))s
    sox big.wav -b 16 big16.wav
    bigffmpeg=("${trellis[@]}" -i big16.wav -c:a adpcm_ima_wav -trellis 8 t.wav)
    echo "ratio to ffmpeg -trellis 8, all processors: $(ratio "${bigffmpeg[@]}" -- "$bench/adpcm8" --best big.wav big)"
    echo "ratio to ffmpeg -trellis 8, one processor: $(ratio "${one[@]}" "${bigffmpeg[@]}" -- "${one[@]}" "$bench/adpcm8" --best big.wav big)"
    for where in "all processors" "one processor"; do
        prefix=()
        [ "$where" = "all processors" ] || prefix=("${one[@]}")
        result=$( { /usr/bin/time -f "%e %M" "${prefix[@]}" "$bench/adpcm8" --best big.wav big; } 2>&1 | tail -1)
        read -r seconds kilobytes <<<"$result"
        awk -v w="$where" -v s="$seconds" -v n="$(( bytes - 44 ))" -v k="$kilobytes" \
            'BEGIN { printf "adpcm8 --best, %s: %.0f s, %.2f us a sample, peak resident memory %.1f MB\n", w, s, s * 1e6 / n, k / 1000 }'
    done
fi

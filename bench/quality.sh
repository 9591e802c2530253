#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How well sound survives the coder: the SNR of the decoded preview against
# the source, by level and by band for a linear sine sweep from 200 Hz to
# 3 kHz, and by level and low-pass for synthesised speech, all at 8000 Hz;
# then the default coder against the least-squares one (--best), SNR and
# segmental SNR side by side. Needs sox and espeak-ng.
#
#   cmake --workflow --preset bench && bench/quality.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bench="$root/build/bench"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# u8 <input> <output> [effect...]: a canonical 8-bit mono file at 8000 Hz.
u8() {
    local input="$1" output="$2"
    shift 2
    sox "$input" -r 8000 -c 1 -b 8 -e unsigned-integer "$output" "$@"
}
# SNR of a canonical 8-bit mono source after coding and decoding (with
# BEST=--best, by the least-squares coder).
snr() {
    "$bench/adpcm8" ${BEST:-} "$1" coded >/dev/null
    "$bench/adpcm8-decode" coded.dat preview.wav >/dev/null
    "$bench/snr" "$1" preview.wav "${2:-0}"
}

echo "Linear sweep, 200 Hz to 3 kHz over 7 s: SNR in dB by band (from the frequency shown, 200 Hz wide)"
printf "%-10s" "peak"
for band in $(seq 0 13); do printf "%6s" "$((200 + 200 * band))"; done
printf "%9s\n" "all"
for level in 0.7 0.5 0.35 0.25 0.18 0.125; do
    # With sox, 200:3000 sweeps linearly, 200-3000 exponentially.
    u8 -n sweep.wav synth 7 sine 200:3000 vol "$level"
    result=$(snr sweep.wav 14)
    # The peak as measured, a fraction of full scale.
    printf "%-10s" "$(sox sweep.wav -n stat 2>&1 | awk '/Maximum amplitude/ { printf "%.2f", $3 }')"
    echo "$result" | awk '/^stretch/ { printf "%6.1f", $3 }'
    echo "$result" | awk '/^overall/ { printf "%9.1f\n", $2 }'
done

echo
echo "Speech (espeak-ng), overall SNR in dB by peak level and low-pass"
espeak-ng -w voice.wav "The quick brown fox jumps over the lazy dog. Please press one to continue, or hold the line for an operator. Battery low."
printf "%-16s%14s%14s%14s%14s\n" "peak" "as is" "lowpass 3000" "lowpass 2400" "lowpass 1800"
for gain in -1.6 -6 -9 -12 -15 -18; do
    printf "%-16s" "$gain dBFS"
    for filter in "" "lowpass 3000" "lowpass 2400" "lowpass 1800"; do
        # The filter comes first and the level last, so that every column
        # peaks at the same level.
        u8 voice.wav speech.wav $filter norm "$gain"
        printf "%14s" "$(snr speech.wav | awk '/^overall/ { printf "%.1f", $2 }')"
    done
    echo
done

echo
echo "Default coder against least squares (--best): SNR and segmental SNR in dB"
printf "%-44s%9s%9s%8s%10s%10s%8s\n" "material" "greedy" "best" "gain" "seg gr." "seg best" "gain"
compare() {
    local name="$1" file="$2" greedy best
    greedy=$(snr "$file")
    best=$(BEST=--best snr "$file")
    printf "%-44s" "$name"
    { echo "$greedy"; echo "$best"; } | awk '
        /^overall/ { o[n_o++] = $2 } /^segmental/ { s[n_s++] = $2 }
        END { printf "%9.2f%9.2f%+8.2f%10.2f%10.2f%+8.2f\n", o[0], o[1], o[1] - o[0], s[0], s[1], s[1] - s[0] }'
}
for setting in "lowpass 2400 norm -3" "lowpass 2400 norm -9" "norm -9" "lowpass 2400 norm -20" "lowpass 3000 norm -6"; do
    u8 voice.wav speech.wav $setting
    compare "speech, $setting" speech.wav
done
u8 -n plucks.wav synth 4 pluck C3 pluck E3 pluck G3 pluck C4 pluck E4 pluck G4 norm -3
compare "a chord of six plucks, norm -3" plucks.wav
u8 -n noise.wav synth 4 whitenoise norm -9
compare "white noise, norm -9" noise.wav
u8 -n sweep.wav synth 4 sine 200:3000 norm -1
compare "linear sweep 200 Hz-3 kHz, norm -1 (overload)" sweep.wav
u8 -n tone.wav synth 4 sine 440 norm -6
compare "440 Hz tone, norm -6" tone.wav

echo
echo "Against the full-precision sound: SNR and segmental SNR in dB against sox's 32-bit float"
echo "preparation (mono, rate -v 8000, lowpass 2400, norm -9, in that order) of each clip"
printf "%-26s%16s%16s%16s%16s%16s%16s\n" "material" "8-bit" "8-bit --best" "-D" "-D --best" "--rate" "--rate --best"
# against <reference.f32> <coded.dat>: "SNR/segmental SNR" of its preview.
against() {
    "$bench/adpcm8-decode" "$2" preview.wav >/dev/null
    "$bench/snr" "$1" preview.wav | awk '/^overall/ { o = $2 } /^segmental/ { s = $2 } END { printf "%16s", sprintf("%.2f/%.2f", o, s) }'
}
prepared() {
    local name="$1" clip="$2" steps="channels 1 rate -v 8000 lowpass 2400 norm -9"
    sox "$clip" -t f32 reference.f32 $steps
    # The README's recipe, its steps in the same order: sox dithers as it
    # makes the samples 8-bit; -D leaves that out.
    sox "$clip" -e unsigned-integer -b 8 dithered.wav $steps
    sox -D "$clip" -e unsigned-integer -b 8 plain.wav $steps
    printf "%-26s" "$name"
    for source in dithered.wav plain.wav; do
        "$bench/adpcm8" "$source" coded >/dev/null 2>&1 && against reference.f32 coded.dat
        "$bench/adpcm8" --best "$source" coded >/dev/null 2>&1 && against reference.f32 coded.dat
    done
    "$bench/adpcm8" --rate 8000 "$clip" coded >/dev/null && against reference.f32 coded.dat
    "$bench/adpcm8" --best --rate 8000 "$clip" coded >/dev/null && against reference.f32 coded.dat
    echo
}
espeak-ng -w voice.wav "The quick brown fox jumps over the lazy dog. Please press one to continue, or hold the line for an operator. Battery low."
espeak-ng -v en+f3 -s 140 -w voice2.wav "Your call is important to us. The next train to the city leaves from platform four in six minutes."
sox -n -r 44100 -b 16 music.wav synth 4 pluck C3 pluck E3 pluck G3 pluck C4 pluck E4 pluck G4 norm -3
sox -n -r 44100 -b 16 noise.wav synth 4 whitenoise norm -3
sox voice.wav -b 16 clipped.wav gain 12
sox voice.wav -b 16 quiet.wav gain -30
prepared "speech" voice.wav
prepared "speech, second voice" voice2.wav
prepared "music (six plucks)" music.wav
prepared "white noise" noise.wav
prepared "clipped speech (+12 dB)" clipped.wav
prepared "quiet speech (-30 dB)" quiet.wav

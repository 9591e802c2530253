#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How well a recording survives adpcm8, against the original recording at
# the rate, never against the prepared sound: each clip (44.1 kHz stereo,
# 16-bit) is brought to the rate by a linear-phase resampler
# (sox -D <clip> ref.wav channels 1 rate -v R) and every coder's decoded
# output is measured against that (build/bench/fidelity: the output's gain
# fitted, strict SNR, segmental SNR of 20 ms frames held to -10..35 dB, the
# SNR in 0 to 0.25 x rate, and the RMS level played). Beside adpcm8 at the
# same bytes a second: 8-bit PCM and mu-law at half the rate, ffmpeg's IMA
# ADPCM with and without -trellis 8, and G.726 at 32 kbit/s (8000 Hz only,
# the one rate it takes).
#
#   cmake --workflow --preset bench && bench/quality.sh
#   RATES="8000" ROWS="default best" bench/quality.sh   # a part of it
#   CLIPS=1 bench/quality.sh                             # every clip's figures too
# Then the 8-bit path, where the 8-bit source is the original (build/bench/snr):
# a sweep's SNR by band and level, and the default coder against --best.
# Needs sox, ffmpeg and espeak-ng.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bench="${BENCH:-$root/build/bench}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
rates="${RATES:-8000 16000}"
# Repeatable: the noise and the dither the same on every run.
sox() { command sox -R "$@"; }

# The corpus: voices at six levels, speech with pauses, clipped speech,
# plucked chords, a melody, drums, pink noise and a loud sweep, 12 s each.
sentences="The quick brown fox jumps over the lazy dog. Please press one to continue, or hold the line for an operator. \
Battery low. Connect the charger now. Seven, eight, nine, ten, and the door is open."
# name, then a mono 16-bit sound on standard input (any rate): the
# recording, 44.1 kHz stereo, the right channel a little quieter.
record() { sox -V1 -t wav - whole.wav && sox -V1 whole.wav -r 44100 -b 16 "$1.wav" remix 1v1 1v0.8 trim 0 12 && rm whole.wav; }
say() { # voice, speed, pitch: a mono 22050 Hz sound on standard output
    espeak-ng -v "$1" -s "$2" -p "$3" --stdout "$sentences" | sox -V1 -t wav - -t wav -b 16 - rate -v 22050
}
mkdir corpus
(
    cd corpus
    say en-gb 165 40 | sox -V1 -t wav - -t wav - norm -1 repeat 2 | record voice-male-1
    say en-us+f3 150 60 | sox -V1 -t wav - -t wav - norm -3 repeat 2 | record voice-female-3
    say en+m7 200 30 | sox -V1 -t wav - -t wav - norm -6 repeat 2 | record voice-fast-6
    espeak-ng -v de+f5 -s 140 -p 55 --stdout "Der Akku ist fast leer. Bitte schliessen Sie das Ladegeraet an. Die Tuer ist offen." |
        sox -V1 -t wav - -t wav - norm -12 repeat 2 | record voice-german-12
    espeak-ng -v fr -s 160 -p 45 --stdout "La batterie est faible. Veuillez brancher le chargeur. La porte est ouverte." |
        sox -V1 -t wav - -t wav - reverb 30 norm -20 repeat 2 | record voice-french-20
    say en-us 170 50 | sox -V1 -t wav - -t wav - norm -30 repeat 2 | record voice-quiet-30
    # Pauses of digital silence between the sentences.
    for k in 1 2 3; do
        espeak-ng -v en-gb+f2 -s 160 --stdout "Sentence number $k is here, and then a pause." |
            sox -V1 -t wav - -b 16 part$k.wav rate -v 22050 pad 0 1.5
    done
    sox -V1 part1.wav part2.wav part3.wav -t wav - norm -3 repeat 1 | record voice-pauses
    rm part*.wav
    say en-gb 165 40 | sox -V1 -t wav - -t wav - norm 0 gain 12 repeat 2 | record clipped-speech
    # Music.
    k=0
    for chord in "C3 E4 G4 C5" "A2 E4 A4 C5" "F2 F4 A4 C5" "G2 D4 G4 B4"; do
        sox -V1 -n -r 44100 -b 16 -c 1 chord$k.wav synth 1.5 $(for n in $chord; do echo pluck $n; done)
        k=$((k + 1))
    done
    sox -V1 chord0.wav chord1.wav chord2.wav chord3.wav -t wav - norm -3 repeat 1 | record music-plucked
    k=0
    for note in E4 G4 A4 B4 D5 D5 C5 A4 G4 E4 G4 A4; do
        sox -V1 -n -r 44100 -b 16 -c 1 note$k.wav synth 0.5 sawtooth $note sine ${note%?}$((${note: -1} + 1)) lowpass 5000 fade 0.02 0.5 0.05
        k=$((k + 1))
    done
    sox -V1 $(for ((i = 0; i < k; ++i)); do echo note$i.wav; done) -t wav - tremolo 6 30 norm -6 repeat 1 | record music-melody
    # Drums: a kick, a snare and hats, two bars repeated.
    sox -V1 -n -r 44100 -b 16 -c 1 kick.wav synth 0.25 sine 90:40 fade 0 0.25 0.2
    sox -V1 -n -r 44100 -b 16 -c 1 snare.wav synth 0.25 whitenoise band 1800 1500 fade 0 0.25 0.2 vol 0.8
    sox -V1 -n -r 44100 -b 16 -c 1 hat.wav synth 0.25 whitenoise highpass 6000 fade 0 0.25 0.22 vol 0.4
    sox -V1 kick.wav hat.wav snare.wav hat.wav kick.wav kick.wav snare.wav hat.wav -t wav - norm -2 repeat 7 | record music-drums
    rm -f chord*.wav note*.wav kick.wav snare.wav hat.wav
    sox -V1 -n -r 44100 -b 16 -c 1 -t wav - synth 12 pinknoise norm -6 | record noise-pink
    sox -V1 -n -r 44100 -b 16 -c 1 -t wav - synth 12 sine 100:7000 norm -1 | record sweep-loud
)
clips=(voice-male-1 voice-female-3 voice-fast-6 voice-german-12 voice-french-20 voice-quiet-30 voice-pauses
    clipped-speech music-plucked music-melody music-drums noise-pink sweep-loud)
group() { case "$1" in voice-*) echo voices ;; music-*) echo music ;; *) echo other ;; esac; }

# Each row: a way to code a clip. run <row> <clip> <rate> leaves decoded.wav.
adpcm8() { # adpcm8's options...
    "$bench/adpcm8" "$@" "corpus/$clip.wav" coded >/dev/null 2>&1
    "$bench/adpcm8-decode" coded.dat decoded.wav "$rate" >/dev/null
}
half_rate() { # sox's encoding options at half the rate, then back to the rate
    sox -D -V1 "corpus/$clip.wav" "$@" -c 1 -r $((rate / 2)) half.wav rate -v $((rate / 2)) norm -1
    sox -D -V1 half.wav -e float -b 32 decoded.wav rate -v "$rate"
}
ffmpeg_at_rate() { # ffmpeg's codec options, on the clip at the rate as 16-bit at -1 dBFS
    sox -D -V1 "corpus/$clip.wav" -b 16 at-rate.wav channels 1 rate -v "$rate" norm -1
    ffmpeg -v error -y -i at-rate.wav "$@" coded.wav
    ffmpeg -v error -y -i coded.wav -c:a pcm_f32le decoded.wav
}
run() {
    case "$1" in
    default) adpcm8 --rate "$rate" ;;
    best) adpcm8 --best --rate "$rate" ;;
    lowpass-off) adpcm8 --rate "$rate" --lowpass off ;;
    best-lowpass-off) adpcm8 --best --rate "$rate" --lowpass off ;;
    old-default) adpcm8 --rate "$rate" --lowpass "$((rate * 3 / 10))" --peak -9 ;;
    old-best) adpcm8 --best --rate "$rate" --lowpass "$((rate * 3 / 10))" --peak -9 ;;
    best-peak-*) adpcm8 --best --rate "$rate" --lowpass off --peak "-${1#best-peak-}" ;;
    pcm8-half) half_rate -b 8 -e unsigned-integer ;;
    mulaw-half) half_rate -b 8 -e mu-law ;;
    ima) ffmpeg_at_rate -c:a adpcm_ima_wav ;;
    ima-trellis) ffmpeg_at_rate -c:a adpcm_ima_wav -trellis 8 ;;
    g726) [ "$rate" = 8000 ] && ffmpeg_at_rate -c:a g726 -b:a 32k ;;
    esac
}
describe() {
    case "$1" in
    default) echo "adpcm8 --rate R" ;;
    best) echo "adpcm8 --best --rate R" ;;
    lowpass-off) echo "adpcm8 --rate R --lowpass off" ;;
    best-lowpass-off) echo "adpcm8 --best --rate R --lowpass off" ;;
    old-default) echo "adpcm8 --rate R --lowpass 0.3R --peak -9" ;;
    old-best) echo "adpcm8 --best --rate R --lowpass 0.3R --peak -9" ;;
    best-peak-*) echo "adpcm8 --best --rate R --lowpass off --peak -${1#best-peak-}" ;;
    pcm8-half) echo "8-bit PCM at R/2" ;;
    mulaw-half) echo "mu-law at R/2" ;;
    ima) echo "ffmpeg IMA ADPCM" ;;
    ima-trellis) echo "ffmpeg IMA ADPCM -trellis 8" ;;
    g726) echo "ffmpeg G.726 32 kbit/s" ;;
    esac
}
rows="${ROWS:-default best old-default old-best lowpass-off best-lowpass-off pcm8-half mulaw-half ima ima-trellis g726}"

for rate in $rates; do
    echo
    echo "At $rate Hz: mean over the clips of each group, in dB (RMS in dBFS); SNR against the original at the rate"
    printf "| %-46s | %6s | %6s | %6s | %8s | %8s | %8s | %8s | %9s |\n" "coder, preparation" "voices" "music" "other" \
        "seg vc." "seg mus." "0-R/4 vc" "0-R/4 mu" "RMS vc."
    printf "|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n" "$(printf -- '-%.0s' {1..48})" "--------" "--------" "--------" \
        "----------" "----------" "----------" "----------" "-----------"
    : >figures.txt
    for clip in "${clips[@]}"; do
        sox -D -V1 "corpus/$clip.wav" -e float -b 32 reference.wav channels 1 rate -v "$rate"
        for row in $rows; do
            rm -f decoded.wav
            run "$row" || continue
            [ -f decoded.wav ] || continue
            echo "$row $clip $(group "$clip") $("$bench/fidelity" reference.wav decoded.wav)" >>figures.txt
        done
    done
    for row in $rows; do
        grep -q "^$row " figures.txt || continue
        awk -v row="$row" -v name="$(describe "$row")" '
            $1 == row { g = $3; n[g]++; snr[g] += $5; seg[g] += $7; low[g] += $9; rms[g] += $11 }
            function m(a, g) { return n[g] ? sprintf("%.1f", a[g] / n[g]) : "-" }
            END { printf "| %-46s | %6s | %6s | %6s | %8s | %8s | %8s | %8s | %9s |\n", name, m(snr, "voices"),
                  m(snr, "music"), m(snr, "other"), m(seg, "voices"), m(seg, "music"), m(low, "voices"),
                  m(low, "music"), m(rms, "voices") }' figures.txt
    done
    if grep -q '^pcm8-half ' figures.txt; then
        # Each clip's margin over 8-bit PCM at half the rate, the least.
        for row in $rows; do
            case "$row" in pcm8-half | mulaw-half | ima* | g726) continue ;; esac
            grep -q "^$row " figures.txt || continue
            awk -v row="$row" -v name="$(describe "$row")" '
                $1 == "pcm8-half" { pcm[$2] = $5 } $1 == row { own[$2] = $5 }
                END { least = 1e9; for (c in own) if (own[c] - pcm[c] < least) { least = own[c] - pcm[c]; at = c }
                      printf "least margin over 8-bit PCM at R/2, %s: %+.1f dB (%s)\n", name, least, at }' figures.txt
        done
    fi
    if [ -n "${CLIPS:-}" ]; then
        echo
        echo "Each clip at $rate Hz: strict SNR / segmental SNR / SNR in 0-R/4 / RMS"
        for row in $rows; do
            echo "  $(describe "$row")"
            awk -v row="$row" '$1 == row { printf "    %-18s %7.2f %7.2f %7.2f %7.2f\n", $2, $5, $7, $9, $11 }' figures.txt
        done
    fi
done

# The 8-bit path: a canonical 8-bit source coded and decoded, against itself.
echo
mkdir -p eight && cd eight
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
echo "Default coder against least squares (--best): SNR and segmental SNR in dB"
espeak-ng -w voice.wav "The quick brown fox jumps over the lazy dog. Please press one to continue, or hold the line for an operator. Battery low."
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


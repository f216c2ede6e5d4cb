#!/usr/bin/env bash
# Coverage-guided fuzzing of the sound-file decoder's reading with libFuzzer (clang, ASan, UBSan).
# Usage: tools/fuzz-sound.sh [SECONDS]   (default 60; a long run: tools/fuzz-sound.sh 3600)
# Seeds: small valid files of every format the decoder reads, made with sox, lame, ffmpeg and opusenc. Each input's
# first byte chooses the extension the file seems to have (see tests/fuzz/SoundFuzzTarget.cpp).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="$root/build-fuzz-sound"   # its own tree: only the decoder's small JUCE is compiled
source "$root/tools/fuzz-build.sh"

fuzz_build "$build" veldrin-fuzz-sound

corpus="$build/sound-corpus"
mkdir -p "$corpus"
if [ -z "$(ls -A "$corpus")" ]; then
    seeds="$(mktemp -d)"
    trap 'rm -rf "$seeds"' EXIT
    # prefix INDEX FILE: the first byte selects the extension (0 wav, 1 aiff, 2 flac, 3 ogg, 4 mp3, 5 m4a,
    # 7 aifc, 32 caf, 33 opus)
    prefix () { { printf "\\x$(printf %02x "$1")"; cat "$2"; } > "$corpus/$1-$(basename "$2").seed"; }
    tone () { sox -n -r "$1" -c "$2" "${@:4}" "$seeds/$3" synth 0.05 sine 440 2>/dev/null; }
    tone 44100 1 pcm16.wav
    tone 48000 2 pcm24.wav -b 24
    tone 44100 1 float32.wav -e floating-point -b 32
    tone 44100 1 float64.wav -e floating-point -b 64
    tone 44100 3 extensible.wav -b 24
    tone 22050 1 u8.wav -b 8 -e unsigned-integer
    tone 44100 2 plain.aiff
    tone 44100 1 plain.aifc -t aifc
    tone 44100 1 float.aifc -t aifc -e floating-point -b 32
    tone 44100 1 tone.flac
    tone 44100 2 tone.ogg
    tone 44100 1 forlame.wav
    tone 16000 1 forlame16.wav
    tone 8000 1 forlame8.wav
    lame --quiet -b 32 "$seeds/forlame.wav" "$seeds/mpeg1.mp3"
    lame --quiet -b 16 "$seeds/forlame16.wav" "$seeds/mpeg2.mp3"
    lame --quiet -b 8 "$seeds/forlame8.wav" "$seeds/mpeg25.mp3"
    # MPEG-4, CAF and Opus, as phones and Apple software write them (read through FFmpeg).
    tone 48000 1 forffmpeg.wav -b 16
    tone 44100 2 forffmpeg2.wav -b 16
    ff () { ffmpeg -nostdin -loglevel error -y -i "$seeds/$1" "${@:3}" "$seeds/$2"; }
    ff forffmpeg.wav aac.m4a -c:a aac -b:a 32k
    ff forffmpeg2.wav aac-stereo.m4a -c:a aac -b:a 48k -movflags +faststart
    ff forffmpeg.wav alac.m4a -c:a alac
    ff forffmpeg2.wav alac.caf -c:a alac
    ff forffmpeg.wav pcm.caf -c:a pcm_s24le
    ff forffmpeg.wav ulaw.caf -c:a pcm_mulaw
    ff forffmpeg.wav ffmpeg.opus -c:a libopus -b:a 24k
    opusenc --quiet "$seeds/forffmpeg2.wav" "$seeds/opusenc.opus"
    for f in pcm16 pcm24 float32 float64 extensible u8; do prefix 0 "$seeds/$f.wav"; done
    prefix 1 "$seeds/plain.aiff"
    prefix 7 "$seeds/plain.aifc"; prefix 7 "$seeds/float.aifc"
    prefix 2 "$seeds/tone.flac"
    prefix 3 "$seeds/tone.ogg"
    for f in mpeg1 mpeg2 mpeg25; do prefix 4 "$seeds/$f.mp3"; done
    prefix 0 "$seeds/tone.flac"   # FLAC that says it is a WAV
    for f in aac aac-stereo alac; do prefix 5 "$seeds/$f.m4a"; done
    for f in alac pcm ulaw; do prefix 32 "$seeds/$f.caf"; done
    for f in ffmpeg opusenc; do prefix 33 "$seeds/$f.opus"; done
    prefix 3 "$seeds/opusenc.opus"   # Opus that says it is Ogg Vorbis
fi
mkdir -p "$build/sound-crashes"
cd "$build/sound-crashes"   # findings land here
export UBSAN_OPTIONS="suppressions=$root/tools/ubsan-suppressions.txt"
# Fork mode keeps going after a finding, so one long run collects them all.
"$build/tests/veldrin-fuzz-sound" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=65536 "$corpus" > "$build/sound-fuzz.log" 2>&1 || true
grep -E "^#[0-9]+: cov" "$build/sound-fuzz.log" | tail -1
grep -E "ERROR: libFuzzer|SUMMARY|Test unit written|CRASH|TIMEOUT" "$build/sound-fuzz.log" | sort | uniq -c || true
ls "$build/sound-crashes"

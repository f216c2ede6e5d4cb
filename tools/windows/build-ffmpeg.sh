#!/usr/bin/env bash
# Cross-builds the small part of FFmpeg the sound-file decoder uses on Windows (the MP4/M4A, CAF
# and Ogg demuxers; the AAC, ALAC, Opus and PCM decoders; the resampler's format conversion) from
# Debian's own source package, with the mingw-w64 toolchain, as static libraries. No programs, no
# network, no devices, filters or encoders, nothing found by auto-detection.
# Cached beside the other Windows libraries (tools/windows/build-deps.sh) under a key of its own:
# ${VELDRIN_WINDOWS_DEPS:-~/.cache/veldrin-windows-deps}/ffmpeg-<key>, where the key covers the
# Debian source version and this script.
# Prints the prefix as its last line. Usage: build-ffmpeg.sh <work folder for sources and apt state>
set -euo pipefail
work="$1"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
host=x86_64-w64-mingw32

source "$here/debian-sources.sh"
use_debian_sources "$work/apt-ffmpeg"

version="$(apt-cache showsrc ffmpeg | sed -n 's/^Version: //p' | sort -V | tail -1)"
[ -n "$version" ] || { echo "build-ffmpeg: no source package ffmpeg" >&2; exit 1; }
key="$(printf '%s\n%s' "$version" "$(cat "$here/build-ffmpeg.sh")" | sha256sum | cut -c1-16)"
cache_root="${VELDRIN_WINDOWS_DEPS:-$HOME/.cache/veldrin-windows-deps}"
prefix="$cache_root/ffmpeg-$key"
if [ -f "$prefix/.complete" ]; then
    echo "build-ffmpeg: cached (ffmpeg $version)" >&2
    echo "$prefix"
    exit 0
fi

echo "build-ffmpeg: building ffmpeg $version into $prefix ($(date +%T))" >&2
src="$work/src-ffmpeg"
mkdir -p "$src"
folder=""
# Newest first; a mirror may lack the source of an update, then the release's stands in.
for v in $(apt-cache showsrc ffmpeg | sed -n 's/^Version: //p' | sort -rV); do
    upstream="$(echo "${v#*:}" | sed 's/-[^-]*$//')"
    tarball="$(ls "$src/ffmpeg_$upstream".orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -1 || true)"
    if [ -z "$tarball" ]; then
        (cd "$src" && apt-get source -qq --download-only "ffmpeg=$v" >&2) || true
        tarball="$(ls "$src/ffmpeg_$upstream".orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -1 || true)"
    fi
    if [ -n "$tarball" ]; then
        folder="$src/ffmpeg-$upstream"
        rm -rf "$folder"
        mkdir -p "$folder"
        tar -xf "$tarball" --strip-components=1 -C "$folder"
        break
    fi
done
[ -n "$folder" ] || { echo "build-ffmpeg: cannot fetch the source of ffmpeg" >&2; exit 1; }

pcm="pcm_s8,pcm_u8,pcm_s16le,pcm_s16be,pcm_s24le,pcm_s24be,pcm_s32le,pcm_s32be,pcm_f32le,pcm_f32be,pcm_f64le,pcm_f64be,pcm_alaw,pcm_mulaw"
mkdir -p "$folder/build-win"
(cd "$folder/build-win" && ../configure \
    --prefix="$prefix" --enable-cross-compile --target-os=mingw32 --arch=x86_64 \
    --cross-prefix="$host-" --cc="$host-gcc-posix" --cxx="$host-g++-posix" --pkg-config=pkg-config \
    --disable-shared --enable-static --disable-programs --disable-doc --disable-debug \
    --disable-autodetect --disable-network --disable-x86asm --disable-pthreads --enable-w32threads \
    --disable-everything --disable-avdevice --disable-avfilter --disable-swscale --disable-postproc \
    --enable-avformat --enable-avcodec --enable-swresample \
    --enable-demuxer=mov,caf,ogg \
    --enable-decoder=aac,alac,opus,$pcm \
    --enable-parser=aac,opus --enable-bsf=null \
    --extra-cflags="-O2" >&2 \
    && make -j"$(nproc)" >/dev/null && make install >/dev/null)
touch "$prefix/.complete"
echo "build-ffmpeg: done ($(date +%T))" >&2
echo "$prefix"

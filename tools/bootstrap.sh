#!/usr/bin/env bash
# Installs every system package the build, the tests and the demo need. Idempotent.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache git
    juce-modules-source
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev libfftw3-dev
    libasound2-dev libfreetype-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libcurl4-openssl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    lame sox fonts-urw-base35 libmpg123-dev
    libavformat-dev libavcodec-dev libswresample-dev libavutil-dev ffmpeg opus-tools
    xvfb xauth xdotool
    libjack-jackd2-dev jackd2 jalv python3
    dpkg-dev lintian desktop-file-utils imagemagick   # the release packages (tools/package.sh)
)

exec "$(dirname "$0")/install-packages.sh" bootstrap "${packages[@]}"

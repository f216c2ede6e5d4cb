#!/usr/bin/env bash
# Cross-builds the instrument for 64-bit Windows into build-windows/: the VST3 bundle and the
# Standalone program (each with the sound-file decoder beside its binary), the render tool, the
# Windows test host, and a zip of the VST3 and the Standalone for Windows users.
# Installs what it needs (as root, or through sudo). Extra arguments go to the build (--target X).
#   tools/windows/build.sh --libraries   only the toolchain and the cached libraries it links
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build-windows"
export CCACHE_BASEDIR="$root"

packages=(
    build-essential cmake ninja-build pkg-config ccache dpkg-dev zip
    juce-modules-source
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev
    wine wine64 xvfb xauth x11-apps imagemagick
    nsis   # the installer (tools/package.sh)
)
"$root/tools/install-packages.sh" windows "${packages[@]}"

mkdir -p "$build"
deps="$("$root/tools/windows/build-deps.sh" "$build/deps-work" | tail -1)"
ffmpeg="$("$root/tools/windows/build-ffmpeg.sh" "$build/deps-work" | tail -1)"
if [ "${1:-}" = --libraries ]; then
    echo "windows: libraries ready ($deps, $ffmpeg)"
    exit 0
fi
export VELDRIN_WINDOWS_DEPS_PREFIX="$deps"
export PKG_CONFIG_LIBDIR="$deps/lib/pkgconfig:/usr/x86_64-w64-mingw32/lib/pkgconfig"
unset PKG_CONFIG_PATH

juce_config="$(dpkg -L juce-modules-source | grep '/JUCEConfig.cmake$' | head -1)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/tools/windows/mingw-w64.cmake" \
    -DJUCE_DIR="$(dirname "$juce_config")" -DVELDRIN_WINDOWS_DEPS="$deps" -DVELDRIN_WINDOWS_FFMPEG="$ffmpeg" >/dev/null

if [ $# -gt 0 ]; then
    cmake --build "$build" -j"$(nproc)" "$@"
    exit 0
fi
cmake --build "$build" -j"$(nproc)" --target Veldrin_VST3 Veldrin_Standalone veldrin-render veldrin-windows-host veldrin-windows-tests

# The zip for Windows users: the VST3 bundle, and the Standalone program with its decoder.
artefacts="$build/Veldrin_artefacts/Release"
version="$(sed -n 's/^project(Veldrin VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
staging="$build/zip"
rm -rf "$staging"
mkdir -p "$staging/OA Veldrin Standalone"
cp -r "$artefacts/VST3/OA Veldrin.vst3" "$staging/"
cp "$artefacts/Standalone/OA Veldrin.exe" "$artefacts/Standalone/veldrin-decoder.exe" "$staging/OA Veldrin Standalone/"
cp "$root/LICENSE" "$staging/"
zip_file="$build/OA-Veldrin-$version-windows-x64.zip"
rm -f "$zip_file"
(cd "$staging" && zip -qr "$zip_file" .)
echo "windows: built $zip_file"

#!/usr/bin/env bash
# Makes the Windows installer from the cross-build with Debian's NSIS (makensis runs natively).
#   VELDRIN_VERSION=<version> make-installer.sh <Windows build folder> <output folder>
# The build folder holds Veldrin_artefacts/Release/{VST3,Standalone} and icon/oa-veldrin.ico.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$(dirname "$here")")"
build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
version="${VELDRIN_VERSION:?VELDRIN_VERSION must be set}"
artefacts="$build/Veldrin_artefacts/Release"
for needed in "$artefacts/Standalone/OA Veldrin.exe" "$artefacts/Standalone/veldrin-decoder.exe" \
              "$artefacts/VST3/OA Veldrin.vst3/Contents/x86_64-win/OA Veldrin.vst3" \
              "$artefacts/VST3/OA Veldrin.vst3/Contents/x86_64-win/veldrin-decoder.exe" "$build/icon/oa-veldrin.ico"; do
    [ -e "$needed" ] || { echo "package: $needed is missing; build it first (tools/windows/build.sh)" >&2; exit 1; }
done
command -v makensis >/dev/null || { echo "package: makensis is missing (apt-get install nsis)" >&2; exit 1; }
# The licence as Windows shows it: CRLF line ends.
sed 's/$/\r/' "$root/LICENSE" > "$build/LICENSE.txt"
installer="$out/OA-Veldrin-$version-windows-x64-setup.exe"
makensis -V2 -NOCD \
    "-DVERSION=$version" "-DARTEFACTS=$artefacts" "-DICON=$build/icon/oa-veldrin.ico" \
    "-DLICENSE=$build/LICENSE.txt" "-DOUTFILE=$installer" "$here/installer.nsi"
echo "package: $installer ($(du -h "$installer" | cut -f1))"

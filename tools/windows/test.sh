#!/usr/bin/env bash
# The Windows suite under Wine: builds the Windows artefacts (tools/windows/build.sh), then runs
# the platform tests, the Windows VST3 host's tests and the Standalone's window on a virtual
# display. Each failure says what a Windows user would have seen break.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build-windows"
"$root/tools/windows/build.sh"

export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no .NET or browser engine installers

# One display for the whole suite, set before the first Wine command: Wine's desktop process
# starts with the first command and stays bound to the display it found then, so a command run
# without a display (or on a display since closed) would leave later programs without a window
# driver (no window, no DXGI, and the framework's window code fails).
# The server picks a free display number and writes it once it is ready.
number_file="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
xvfb=$!
finish() { wineserver -k 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true; rm -f "$number_file"; }
trap finish EXIT
for _ in $(seq 1 100); do
    [ -s "$number_file" ] && break
    sleep 0.1
done
[ -s "$number_file" ] || { echo "windows-tests: no virtual display (Xvfb did not start)"; exit 1; }
export DISPLAY=":$(head -1 "$number_file")"
wineserver -k 2>/dev/null || true

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "windows-tests: making a Wine prefix"
    started=$SECONDS
    wineboot -i >/dev/null 2>&1
    wineserver -w
    echo "windows-tests: prefix made in $((SECONDS - started)) s"
fi
artefacts="$build/Veldrin_artefacts/Release"
failures=()
step() { echo "windows-tests: $1"; }

step "platform seams (decoder process, files, folders, fonts)"
if ! timeout 600 wine "$build/tests/windows/veldrin-windows-tests.exe" 2>&1 | tr -d '\r'; then
    failures+=("the Windows forms of process handling, file reading, folders or fonts (decoder, settings, text)")
fi

step "the VST3 in a Windows host"
inner_dll="$artefacts/VST3/OA Veldrin.vst3/Contents/x86_64-win/OA Veldrin.vst3"
[ -f "$(dirname "$inner_dll")/veldrin-decoder.exe" ] || failures+=("the VST3 bundle lacks veldrin-decoder.exe: sound files would not load in a DAW")
if ! timeout 900 wine "$build/tests/windows/veldrin-windows-host.exe" "--vst3=$(winepath -w "$inner_dll")" 2>&1 | tr -d '\r'; then
    failures+=("the VST3 in a Windows DAW (loading, notes, a saved project, its window)")
fi

step "the Standalone's window"
standalone="$artefacts/Standalone/OA Veldrin.exe"
[ -f "$artefacts/Standalone/veldrin-decoder.exe" ] || failures+=("the Standalone lacks veldrin-decoder.exe beside it: sound files would not load")
if ! bash "$root/tools/windows/standalone-window.sh" "$standalone" "$build/wine-standalone.png"; then
    failures+=("the Standalone program's window (it did not open or drew nothing; see build-windows/wine-standalone.png)")
fi

if [ ${#failures[@]} -gt 0 ]; then
    echo "windows-tests: FAILED under Wine; a Windows user would find broken:"
    printf '  - %s\n' "${failures[@]}"
    exit 1
fi
echo "windows-tests: all passed under Wine"

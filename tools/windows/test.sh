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
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "windows-tests: making a Wine prefix"
    wineboot -i >/dev/null 2>&1
    wineserver -w
fi
artefacts="$build/Veldrin_artefacts/Release"
failures=()
run() { echo "windows-tests: $1"; }

run "platform seams (decoder process, files, folders, fonts)"
if ! xvfb-run -a timeout 600 wine "$build/tests/windows/veldrin-windows-tests.exe" 2>&1 | tr -d '\r'; then
    failures+=("the Windows forms of process handling, file reading, folders or fonts (decoder, settings, text)")
fi

run "the VST3 in a Windows host"
inner_dll="$artefacts/VST3/OA Veldrin.vst3/Contents/x86_64-win/OA Veldrin.vst3"
[ -f "$(dirname "$inner_dll")/veldrin-decoder.exe" ] || failures+=("the VST3 bundle lacks veldrin-decoder.exe: sound files would not load in a DAW")
if ! xvfb-run -a timeout 900 wine "$build/tests/windows/veldrin-windows-host.exe" "--vst3=$(winepath -w "$inner_dll")" 2>&1 | tr -d '\r'; then
    failures+=("the VST3 in a Windows DAW (loading, notes, a saved project, its window)")
fi

run "the Standalone's window"
standalone="$artefacts/Standalone/OA Veldrin.exe"
[ -f "$artefacts/Standalone/veldrin-decoder.exe" ] || failures+=("the Standalone lacks veldrin-decoder.exe beside it: sound files would not load")
if ! xvfb-run -a -s "-screen 0 1920x1200x24" bash "$root/tools/windows/standalone-window.sh" "$standalone" "$build/wine-standalone.png"; then
    failures+=("the Standalone program's window (it did not open or drew nothing; see build-windows/wine-standalone.png)")
fi
wineserver -k 2>/dev/null || true

if [ ${#failures[@]} -gt 0 ]; then
    echo "windows-tests: FAILED under Wine; a Windows user would find broken:"
    printf '  - %s\n' "${failures[@]}"
    exit 1
fi
echo "windows-tests: all passed under Wine"

#!/usr/bin/env bash
# The Windows suite under Wine: builds the Windows artefacts and the installer (tools/package.sh
# --windows, which runs tools/windows/build.sh), then runs the platform tests, the Windows VST3
# host's tests and the Standalone's window on a virtual display, and installs, plays and removes
# the installer's copy. Each failure says what a Windows user would have seen break.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build-windows"
"$root/tools/package.sh" --windows
version="$(sed -n 's/^project(Veldrin VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
installer="$root/dist/OA-Veldrin-$version-windows-x64-setup.exe"

export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no .NET or browser engine installers

# One display for the whole suite, set before the first Wine command: Wine's desktop process
# starts with the first command and stays bound to the display it found then, so a command run
# without a display (or on a display since closed) would leave later programs without a window
# driver (no window, no DXGI, and the framework's window code fails).
source "$root/tools/virtual-display.sh"
finish() { wineserver -k 2>/dev/null || true; stop_virtual_display; }
trap finish EXIT
start_virtual_display 1920x1200x24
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

# Windows resources: the icon (RT_ICON 3, RT_GROUP_ICON 14) and the version (RT_VERSION 16).
resource_types() {
    x86_64-w64-mingw32-objdump -p "$1" | sed -n '/The .rsrc Resource Directory section/,$p' \
        | sed -n 's/^[0-9a-f]\{3\}   Entry: ID: 0x0*\([0-9a-f]*\),.*/\1/p'
}
has_resources() {   # file, want icon (1/0)
    local types
    types="$(resource_types "$1" | tr '\n' ' ')"
    [[ " $types " == *" 10 "* ]] || return 1
    strings -el "$1" | grep -qx "$version" || return 1
    [ "$2" = 0 ] || [[ " $types " == *" 3 "* && " $types " == *" e "* ]]
}

step "the installer's and the programs' icon and version information"
has_resources "$installer" 1 || failures+=("the installer lacks its icon or version $version")
has_resources "$standalone" 1 || failures+=("OA Veldrin.exe lacks its icon or version $version")
has_resources "$inner_dll" 0 || failures+=("the VST3's DLL lacks its version $version")
has_resources "$artefacts/Standalone/veldrin-decoder.exe" 0 || failures+=("veldrin-decoder.exe lacks its version $version")

step "the installer, run silently"
program_files="$WINEPREFIX/drive_c/Program Files"
installed_vst3="$program_files/Common Files/VST3/OA Veldrin.vst3"
installed_app="$program_files/OA Veldrin"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/OA Veldrin.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\OA Veldrin'
# A copy left by an earlier run goes first, so that this run sees only what the installer does.
[ -x "$installed_app/Uninstall OA Veldrin.exe" ] && { wine "$installed_app/Uninstall OA Veldrin.exe" /S >/dev/null 2>&1; wineserver -w; }
if ! timeout 300 wine "$installer" /S >/dev/null 2>&1; then
    failures+=("the installer did not finish silently (/S)")
fi
wineserver -w
expected_files=("$installed_vst3/Contents/x86_64-win/OA Veldrin.vst3" "$installed_vst3/Contents/x86_64-win/veldrin-decoder.exe"
                "$installed_app/OA Veldrin.exe" "$installed_app/veldrin-decoder.exe" "$installed_app/LICENSE.txt"
                "$installed_app/Uninstall OA Veldrin.exe" "$shortcut")
for file in "${expected_files[@]}"; do
    [ -f "$file" ] || failures+=("the installer did not put ${file#"$WINEPREFIX/"} in place")
done
registered="$(wine reg query "$uninstall_key" 2>/dev/null | tr -d '\r')"
grep -q "DisplayVersion.*$version" <<<"$registered" || failures+=("the uninstaller is not registered with Windows (Apps & features) with version $version")
grep -q "UninstallString.*Uninstall OA Veldrin.exe" <<<"$registered" || failures+=("the registered uninstall command is missing")

step "the installed VST3 in a Windows host"
if [ -f "$installed_vst3/Contents/x86_64-win/OA Veldrin.vst3" ] && ! timeout 900 wine "$build/tests/windows/veldrin-windows-host.exe" \
        "--vst3=$(winepath -w "$installed_vst3/Contents/x86_64-win/OA Veldrin.vst3")" \
        --gtest_filter='WindowsVST3.AHostFindsTheInstrument:WindowsVST3.NotesSoundAtTheirPitchAndLevel' 2>&1 | tr -d '\r'; then
    failures+=("the installed VST3 in a Windows DAW (found in Common Files\\VST3, playing notes)")
fi

step "the installed Standalone's window"
if [ -f "$installed_app/OA Veldrin.exe" ] && ! bash "$root/tools/windows/standalone-window.sh" "$installed_app/OA Veldrin.exe" "$build/wine-installed-standalone.png"; then
    failures+=("the installed Standalone's window (see build-windows/wine-installed-standalone.png)")
fi

step "the uninstaller, run silently"
if [ -f "$installed_app/Uninstall OA Veldrin.exe" ]; then
    timeout 300 wine "$installed_app/Uninstall OA Veldrin.exe" /S >/dev/null 2>&1 || failures+=("the uninstaller did not finish silently (/S)")
    wineserver -w
    # It copies itself elsewhere to remove its own file, and finishes from there.
    for _ in $(seq 1 40); do [ -e "$installed_app" ] || break; sleep 0.5; done
    for file in "${expected_files[@]}" "$installed_vst3" "$installed_app"; do
        [ -e "$file" ] && failures+=("the uninstaller left ${file#"$WINEPREFIX/"}")
    done
    wine reg query "$uninstall_key" >/dev/null 2>&1 && failures+=("the uninstaller left its registry entry ($uninstall_key)")
fi

if [ ${#failures[@]} -gt 0 ]; then
    echo "windows-tests: FAILED under Wine; a Windows user would find broken:"
    printf '  - %s\n' "${failures[@]}"
    exit 1
fi
echo "windows-tests: all passed under Wine"

#!/usr/bin/env bash
# The Debian package as a user and a packager see it: its file list and metadata, lintian, the
# menu entry; then unpacked into a scratch root, the VST3 and LV2 loaded from there by a host,
# the Standalone showing its window and veldrin-render rendering with the decoder it finds.
#   deb-test.sh <package.deb> <veldrin-installed-plugin> <version> <build folder>
set -uo pipefail
deb="$1"
checker="$2"
version="$3"
build="$(cd "$4" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[ -f "$deb" ] || { echo "FAIL: no package at $deb (run tools/package.sh --linux)"; exit 1; }

# ---- Metadata --------------------------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = oa-veldrin ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "version $(field Version), expected $version"
[ "$(field Architecture)" = amd64 ] || fail "architecture $(field Architecture)"
depends="$(field Depends)"
grep -q 'libc6 (>= ' <<<"$depends" || fail "Depends lacks the C library with its version: $depends"
grep -q 'libstdc++6' <<<"$depends" || fail "Depends lacks the C++ library: $depends"
# Debian's own codec and FFT libraries, as its policy wants (no copies linked in).
for shared in libfftw3-single3 libflac12 libvorbis0a libogg0 libpng16-16 libjpeg62-turbo; do
    grep -q "$shared" <<<"$depends" || fail "Depends lacks $shared: $depends"
done
echo "Depends: $depends"

# ---- File list ---------------------------------------------------------------------------------
dpkg-deb -c "$deb" | awk '{ $1=$2=$3=$4=$5=""; sub(/^ +/, ""); print }' > "$work/list"
expected=(
    "./usr/lib/vst3/OA Veldrin.vst3/Contents/x86_64-linux/OA Veldrin.so"
    "./usr/lib/vst3/OA Veldrin.vst3/Contents/x86_64-linux/veldrin-decoder"
    "./usr/lib/lv2/OA Veldrin.lv2/libOA Veldrin.so"
    "./usr/lib/lv2/OA Veldrin.lv2/manifest.ttl"
    "./usr/lib/lv2/OA Veldrin.lv2/veldrin-decoder"
    "./usr/lib/oa-veldrin/oa-veldrin"
    "./usr/lib/oa-veldrin/veldrin-render"
    "./usr/lib/oa-veldrin/veldrin-decoder"
    "./usr/bin/oa-veldrin -> ../lib/oa-veldrin/oa-veldrin"
    "./usr/bin/veldrin-render -> ../lib/oa-veldrin/veldrin-render"
    "./usr/share/applications/oa-veldrin.desktop"
    "./usr/share/man/man1/oa-veldrin.1.gz"
    "./usr/share/man/man1/veldrin-render.1.gz"
    "./usr/share/doc/oa-veldrin/copyright"
    "./usr/share/doc/oa-veldrin/changelog.gz")
for size in 16 22 24 32 48 64 128 256 512; do
    expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/oa-veldrin.png")
done
for path in "${expected[@]}"; do
    grep -qxF -- "$path" "$work/list" || fail "the package lacks $path"
done
# Only the install places, and nothing of the build (objects, CMake's files, archives).
grep -vE '^\./(|usr/?|usr/(lib|bin|share)/?|usr/lib/(vst3|lv2|oa-veldrin)(/.*)?|usr/bin/.*|usr/share/(applications|icons|man|doc)(/.*)?)$' "$work/list" \
    | sed 's/^/  /' > "$work/stray"
[ -s "$work/stray" ] && fail "files outside the install places: $(cat "$work/stray")"
grep -E 'CMakeFiles|\.o$|\.a$|CMakeCache|\.ninja|_SharedCode' "$work/list" > "$work/build-files" && fail "build files in the package: $(cat "$work/build-files")"

# ---- lintian and the menu entry ------------------------------------------------------------------
lintian --tag-display-limit 0 "$deb" > "$work/lintian" 2>&1
grep '^E:' "$work/lintian" && fail "lintian reports errors"
grep '^W:' "$work/lintian" | sed 's/^/lintian warning (known): /'

# ---- Unpacked into a scratch root ----------------------------------------------------------------
root="$work/root"
dpkg -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/oa-veldrin.desktop" || fail "desktop-file-validate rejects the menu entry"
grep -qx 'Exec=oa-veldrin' "$root/usr/share/applications/oa-veldrin.desktop" || fail "the menu entry does not start oa-veldrin"
grep -qx 'Icon=oa-veldrin' "$root/usr/share/applications/oa-veldrin.desktop" || fail "the menu entry does not name the icon"
for size in 16 48 256; do
    got="$(/usr/bin/identify -format '%wx%h' "$root/usr/share/icons/hicolor/${size}x${size}/apps/oa-veldrin.png" 2>/dev/null)"
    [ "$got" = "${size}x${size}" ] || fail "the ${size} px icon is $got"
done
for page in oa-veldrin veldrin-render; do
    zcat "$root/usr/share/man/man1/$page.1.gz" | grep -q "^\.TH .*$version" || fail "the man page of $page lacks its version"
done

# No RPATH or RUNPATH at all, so nothing points into the build folder or elsewhere.
while IFS= read -r -d '' binary; do
    if readelf -h "$binary" >/dev/null 2>&1; then
        readelf -d "$binary" | grep -E 'RPATH|RUNPATH' && fail "${binary#"$root"} has a library search path"
        grep -qF "$build" "$binary" && fail "${binary#"$root"} names the build folder $build"
    fi
done < <(find "$root/usr/lib" -type f -print0)

# The plug-ins, loaded from the scratch root by a host (with a home folder of its own, and no
# other copy of the instrument in the standard places).
for system_copy in "/usr/lib/lv2/OA Veldrin.lv2" "/usr/local/lib/lv2/OA Veldrin.lv2"; do
    [ -e "$system_copy" ] && fail "a copy at $system_copy would hide the unpacked LV2 plug-in"
done
mkdir -p "$work/home"
HOME="$work/home" timeout 300 "$checker" --vst3 "$root/usr/lib/vst3/OA Veldrin.vst3" --version "$version" \
    || fail "the unpacked VST3 in a host"
HOME="$work/home" timeout 300 "$checker" --lv2 "$root/usr/lib/lv2" --version "$version" \
    || fail "the unpacked LV2 in a host"

# veldrin-render through its link in /usr/bin: its version, a render, and a sound file read by
# the decoder it finds beside its real path.
render="$root/usr/bin/veldrin-render"
[ "$("$render" --version 2>&1)" = "veldrin-render $version" ] || fail "veldrin-render --version says '$("$render" --version 2>&1)'"
(cd "$work" && HOME="$work/home" "$render" --tail 0.5 demo.wav >/dev/null 2>&1) || fail "veldrin-render does not render"
[ -s "$work/demo.wav" ] || fail "veldrin-render wrote no file"
out="$(cd "$work" && HOME="$work/home" "$render" --tail 0.2 --sound demo.wav world.wav 2>&1)" \
    || fail "veldrin-render with a sound file (read by the decoder beside it): $out"

# The Standalone from its link in /usr/bin, on a display of its own.
"$here/../../tools/with-display.sh" \
    bash "$here/standalone-window.sh" "$root/usr/bin/oa-veldrin" "$work/standalone.png" \
    || fail "the unpacked Standalone did not show its window"

[ -f "$build/package/glibc-needed-deb" ] && echo "the package's binaries need $(cat "$build/package/glibc-needed-deb")"
if [ "$failures" -gt 0 ]; then
    echo "deb-test: $failures failure(s)"
    exit 1
fi
echo "deb-test: all passed"

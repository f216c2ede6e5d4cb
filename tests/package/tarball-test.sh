#!/usr/bin/env bash
# The Linux tarball as a user of another distribution meets it: install.sh into a fresh home
# folder, the VST3 and LV2 loaded by a host from where it put them, the programs started through
# their links, a missing library named before anything is installed, and --uninstall leaving the
# home folder as it was.
#   tarball-test.sh <tarball> <veldrin-installed-plugin> <version>
set -uo pipefail
tarball="$1"
checker="$2"
version="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[ -f "$tarball" ] || { echo "FAIL: no tarball at $tarball (run tools/package.sh --linux)"; exit 1; }
tar -C "$work" -xzf "$tarball"
folder="$work/OA-Veldrin-$version-linux-x86_64"
[ -x "$folder/install.sh" ] || { echo "FAIL: the tarball has no $(basename "$folder")/install.sh"; exit 1; }
for path in LICENSE share/applications/oa-veldrin.desktop share/icons/hicolor/256x256/apps/oa-veldrin.png \
            "vst3/OA Veldrin.vst3/Contents/x86_64-linux/veldrin-decoder" "lv2/OA Veldrin.lv2/veldrin-decoder"; do
    [ -e "$folder/$path" ] || fail "the tarball lacks $path"
done

# No library search path into the build folder or elsewhere.
for binary in "$folder/lib/oa-veldrin" "$folder/lib/veldrin-render" "$folder/lib/veldrin-decoder" \
              "$folder/vst3/OA Veldrin.vst3/Contents/x86_64-linux/OA Veldrin.so" "$folder/lv2/OA Veldrin.lv2/libOA Veldrin.so"; do
    readelf -d "$binary" | grep -qE 'RPATH|RUNPATH' && fail "$(basename "$binary") has a library search path"
done
echo "the tarball's Standalone needs: $(readelf -d "$folder/lib/oa-veldrin" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' | tr '\n' ' ')"

home="$work/home"
mkdir -p "$home/.config"
echo "a file of the user's" > "$home/.config/keep-me"
(cd "$home" && find . | sort) > "$work/before"

# A per-user install.
out="$(HOME="$home" XDG_DATA_HOME= PATH="/usr/bin:/bin" "$folder/install.sh" 2>&1)" || fail "install.sh: $out"
for path in ".vst3/OA Veldrin.vst3/Contents/x86_64-linux/OA Veldrin.so" ".lv2/OA Veldrin.lv2/manifest.ttl" \
            .local/bin/oa-veldrin .local/bin/veldrin-render .local/lib/oa-veldrin/veldrin-decoder \
            .local/share/applications/oa-veldrin.desktop .local/share/icons/hicolor/48x48/apps/oa-veldrin.png \
            .local/share/man/man1/veldrin-render.1.gz; do
    [ -e "$home/$path" ] || fail "install.sh did not put $path in the home folder"
done
grep -q '\.local/bin' <<<"$out" && grep -q 'not on your PATH' <<<"$out" || fail "install.sh does not say that ~/.local/bin is off the PATH"
desktop-file-validate "$home/.local/share/applications/oa-veldrin.desktop" || fail "the installed menu entry is not valid"
grep -qx "Exec=\"$home/.local/lib/oa-veldrin/oa-veldrin\"" "$home/.local/share/applications/oa-veldrin.desktop" \
    || fail "the installed menu entry does not start the installed program: $(grep ^Exec "$home/.local/share/applications/oa-veldrin.desktop")"

# The programs run with a home folder of their own: what they save (settings, caches) is theirs,
# not install.sh's.
run_home="$work/run-home"
mkdir -p "$run_home"
HOME="$run_home" timeout 300 "$checker" --vst3 "$home/.vst3/OA Veldrin.vst3" --version "$version" || fail "the installed VST3 in a host"
HOME="$run_home" timeout 300 "$checker" --lv2 "$home/.lv2" --version "$version" || fail "the installed LV2 in a host"
[ "$("$home/.local/bin/veldrin-render" --version 2>&1)" = "veldrin-render $version" ] || fail "the installed veldrin-render --version"
(cd "$work" && HOME="$run_home" "$home/.local/bin/veldrin-render" --tail 0.2 tone.wav >/dev/null 2>&1 \
    && HOME="$run_home" "$home/.local/bin/veldrin-render" --tail 0.2 --sound tone.wav world.wav >/dev/null 2>&1) \
    || fail "the installed veldrin-render with a sound file (read by the decoder beside it)"

# Installing again over an install is fine.
HOME="$home" XDG_DATA_HOME= "$folder/install.sh" >/dev/null 2>&1 || fail "install.sh over an earlier install"

# --uninstall leaves the home folder as it was.
HOME="$home" XDG_DATA_HOME= "$folder/install.sh" --uninstall >/dev/null 2>&1 || fail "install.sh --uninstall"
(cd "$home" && find . | sort) > "$work/after"
if ! diff "$work/before" "$work/after" > "$work/left"; then
    fail "--uninstall left things behind: $(grep '^>' "$work/left" | head -20 | tr '\n' ' ')"
fi

# A machine that lacks a library: install.sh names it and installs nothing.
broken="$work/broken"
cp -r "$folder" "$broken"
patchelf --version >/dev/null 2>&1 && patched=1 || patched=0
if [ "$patched" = 1 ]; then
    patchelf --add-needed libveldrin-missing-example.so.1 "$broken/lib/veldrin-render"
else
    # Without patchelf: a stand-in ldd that reports one library missing.
    mkdir -p "$work/fake-bin"
    printf '#!/bin/sh\n/usr/bin/ldd "$@"\necho "\tlibveldrin-missing-example.so.1 => not found"\n' > "$work/fake-bin/ldd"
    chmod +x "$work/fake-bin/ldd"
fi
home2="$work/home2"
mkdir -p "$home2"
out="$(HOME="$home2" PATH="$work/fake-bin:$PATH" "$broken/install.sh" 2>&1)" && fail "install.sh succeeded without a library"
grep -q 'libveldrin-missing-example.so.1' <<<"$out" || fail "install.sh did not name the missing library: $out"
[ -e "$home2/.vst3" ] && fail "install.sh installed although a library was missing"

if [ "$failures" -gt 0 ]; then
    echo "tarball-test: $failures failure(s)"
    exit 1
fi
echo "tarball-test: all passed"

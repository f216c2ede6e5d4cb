#!/usr/bin/env bash
# Makes the Debian package or the Linux tarball from a Release build.
#   VELDRIN_VERSION=<version> make-packages.sh deb|tarball <build folder> <output folder>
# Both take the same binaries, linked with Debian's shared libraries: the package's dependencies
# say which; the tarball's install.sh names any a system lacks.
# The build folder holds Veldrin_artefacts/Release/{VST3,LV2,Standalone}, tools/veldrin-render,
# source/decoder/veldrin-decoder and package/icon (packaging/make-icon.sh).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
packaging="$(dirname "$here")"
root="$(dirname "$packaging")"
kind="$1"
build="$(cd "$2" && pwd)"
out="$(mkdir -p "$3" && cd "$3" && pwd)"
version="${VELDRIN_VERSION:?VELDRIN_VERSION must be set}"
artefacts="$build/Veldrin_artefacts/Release"
icon="$build/package/icon"
work="$build/package"
vst3="$artefacts/VST3/OA Veldrin.vst3"
lv2="$artefacts/LV2/OA Veldrin.lv2"
standalone="$artefacts/Standalone/OA Veldrin"
render="$build/tools/veldrin-render"
decoder="$build/source/decoder/veldrin-decoder"
for needed in "$vst3" "$lv2" "$standalone" "$render" "$decoder" "$icon/oa-veldrin.png"; do
    [ -e "$needed" ] || { echo "package: $needed is missing; build it first" >&2; exit 1; }
done

# Binaries without their symbol tables and build notes; plain files readable by all, programs
# and folders executable; nothing else from the build folder (CMake's files, objects) is taken.
strip_binary() { strip --strip-unneeded --remove-section=.comment --remove-section=.note "$1"; }
copy_bundle() {   # a plug-in bundle, only its own files
    local from="$1" to="$2"
    mkdir -p "$(dirname "$to")"
    cp -r "$from" "$to"
    find "$to" -type d -exec chmod 0755 {} +
    find "$to" -type f -exec chmod 0644 {} +
    find "$to" -type f -name '*.so' -exec strip --strip-unneeded --remove-section=.comment --remove-section=.note {} +
    find "$to" -type f -name veldrin-decoder -exec chmod 0755 {} \; -exec strip --strip-unneeded --remove-section=.comment --remove-section=.note {} \;
}
copy_program() {   # from, to
    install -D -m 0755 "$1" "$2"
    strip_binary "$2"
}
man_page() {   # source, destination .gz
    mkdir -p "$(dirname "$2")"
    sed "s/@VERSION@/$version/g" "$1" | gzip -9n > "$2"
    chmod 0644 "$2"
}
install_icons() {   # hicolor destination
    for size_folder in "$icon"/hicolor/*; do
        install -D -m 0644 "$size_folder/apps/oa-veldrin.png" "$1/$(basename "$size_folder")/apps/oa-veldrin.png"
    done
}

# The newest C library the binaries in a folder ask for: the oldest system they run on.
glibc_needed() {
    local file
    find "$1" -type f \( -name '*.so' -o -perm -u+x \) -print0 | while IFS= read -r -d '' file; do
        if readelf -h "$file" >/dev/null 2>&1; then objdump -T "$file"; fi
    done | grep -o 'GLIBC_[0-9.]*' | sort -uV | tail -1
}

if [ "$kind" = deb ]; then
# ---- The Debian package ------------------------------------------------------------------------
deb_root="$work/deb-root"
rm -rf "$deb_root"
mkdir -p "$deb_root/DEBIAN"
copy_bundle "$vst3" "$deb_root/usr/lib/vst3/OA Veldrin.vst3"
copy_bundle "$lv2" "$deb_root/usr/lib/lv2/OA Veldrin.lv2"
# The programs live together with the decoder, which each finds beside its own binary (the real
# path, through the links in /usr/bin).
private="$deb_root/usr/lib/oa-veldrin"
copy_program "$standalone" "$private/oa-veldrin"
copy_program "$render" "$private/veldrin-render"
copy_program "$decoder" "$private/veldrin-decoder"
mkdir -p "$deb_root/usr/bin"
ln -s ../lib/oa-veldrin/oa-veldrin "$deb_root/usr/bin/oa-veldrin"
ln -s ../lib/oa-veldrin/veldrin-render "$deb_root/usr/bin/veldrin-render"
install -D -m 0644 "$packaging/oa-veldrin.desktop" "$deb_root/usr/share/applications/oa-veldrin.desktop"
install_icons "$deb_root/usr/share/icons/hicolor"
man_page "$packaging/oa-veldrin.1" "$deb_root/usr/share/man/man1/oa-veldrin.1.gz"
man_page "$packaging/veldrin-render.1" "$deb_root/usr/share/man/man1/veldrin-render.1.gz"
doc="$deb_root/usr/share/doc/oa-veldrin"
install -D -m 0644 "$packaging/copyright" "$doc/copyright"
# A native package's changelog, in Debian's format, pointing at the full one.
{
    echo "oa-veldrin ($version) stable; urgency=medium"
    echo
    echo "  * Release $version; see the CHANGELOG.md of the sources for what changed."
    echo
    echo " -- Ollavan Audio <packages@ollavan.audio>  $(date -R -d "@${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}")"
} | gzip -9n > "$doc/changelog.gz"
chmod 0644 "$doc/changelog.gz"
find "$deb_root" -type d -exec chmod 0755 {} +

# The dependencies, worked out from what the binaries link.
shlib_work="$work/shlibdeps"
rm -rf "$shlib_work"
mkdir -p "$shlib_work/debian"
printf 'Source: oa-veldrin\n\nPackage: oa-veldrin\nArchitecture: amd64\n' > "$shlib_work/debian/control"
mapfile -t binaries < <(find "$deb_root/usr/lib" -type f \( -name '*.so' -o -perm -u+x \))
if ! shlibs="$(cd "$shlib_work" && dpkg-shlibdeps -O "${binaries[@]}" 2>"$shlib_work/errors")"; then
    echo "package: dpkg-shlibdeps failed:" >&2
    cat "$shlib_work/errors" >&2
    exit 1
fi
depends="$(sed -n 's/^shlibs:Depends=//p' <<<"$shlibs")"
[ -n "$depends" ] || { echo "package: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
installed_size="$(du -sk --exclude=DEBIAN "$deb_root" | cut -f1)"
sed -e "s/@VERSION@/$version/" -e "s/@DEPENDS@/$depends/" -e "s/@INSTALLED_SIZE@/$installed_size/" \
    "$here/control.in" > "$deb_root/DEBIAN/control"
(cd "$deb_root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$deb_root/DEBIAN/md5sums"
chmod 0644 "$deb_root/DEBIAN/control" "$deb_root/DEBIAN/md5sums"
deb="$out/oa-veldrin_${version}_amd64.deb"
rm -f "$deb"
dpkg-deb --root-owner-group -Zxz --build "$deb_root" "$deb" >/dev/null
echo "package: $deb ($(du -h "$deb" | cut -f1)); depends: $depends"
glibc_needed "$deb_root/usr/lib" > "$work/glibc-needed-deb"
echo "package: the package's binaries need $(sed 's/GLIBC_/glibc /' "$work/glibc-needed-deb")"
fi

if [ "$kind" = tarball ]; then
# ---- The tarball for other distributions ------------------------------------------------------
name="OA-Veldrin-$version-linux-x86_64"
tar_root="$work/tar-root"
rm -rf "$tar_root"
top="$tar_root/$name"
mkdir -p "$top"
copy_bundle "$vst3" "$top/vst3/OA Veldrin.vst3"
copy_bundle "$lv2" "$top/lv2/OA Veldrin.lv2"
copy_program "$standalone" "$top/lib/oa-veldrin"
copy_program "$render" "$top/lib/veldrin-render"
copy_program "$decoder" "$top/lib/veldrin-decoder"
install -D -m 0644 "$packaging/oa-veldrin.desktop" "$top/share/applications/oa-veldrin.desktop"
install_icons "$top/share/icons/hicolor"
man_page "$packaging/oa-veldrin.1" "$top/share/man/man1/oa-veldrin.1.gz"
man_page "$packaging/veldrin-render.1" "$top/share/man/man1/veldrin-render.1.gz"
sed "s/@VERSION@/$version/g" "$here/install.sh" > "$top/install.sh"
chmod 0755 "$top/install.sh"
install -m 0644 "$root/LICENSE" "$top/LICENSE"
[ -f "$root/CHANGELOG.md" ] && install -m 0644 "$root/CHANGELOG.md" "$top/CHANGELOG.md"
find "$top" -type d -exec chmod 0755 {} +
tarball="$out/$name.tar.gz"
rm -f "$tarball"
tar -C "$tar_root" --owner=0 --group=0 --numeric-owner --sort=name -czf "$tarball" "$name"
echo "package: $tarball ($(du -h "$tarball" | cut -f1))"

glibc_needed "$top" > "$work/glibc-needed-tarball"
echo "package: the tarball's binaries need $(sed 's/GLIBC_/glibc /' "$work/glibc-needed-tarball")"
fi
#!/usr/bin/env bash
# Cross-builds the static libraries the Windows build links (image, sound and transform codecs)
# from Debian's own source packages, with the mingw-w64 toolchain, into a cache folder outside the
# clone: ${VELDRIN_WINDOWS_DEPS:-~/.cache/veldrin-windows-deps}/<key>, where the key covers the
# Debian source versions and this script, so any clone on this machine reuses one build.
# Prints the prefix as its last line. Usage: build-deps.sh <work folder for sources and apt state>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$1"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
host=x86_64-w64-mingw32
jobs="$(nproc)"

source "$here/debian-sources.sh"
use_debian_sources "$work/apt"

sources=(libjpeg-turbo libpng1.6 libogg libvorbis flac fftw3 mpg123)
versions=""
for s in "${sources[@]}"; do
    v="$(apt-cache showsrc "$s" | sed -n 's/^Version: //p' | sort -V | tail -1)"
    [ -n "$v" ] || { echo "build-deps: no source package $s" >&2; exit 1; }
    versions+="$s=$v "
done
key="$(printf '%s\n%s' "$versions" "$(cat "$here/build-deps.sh" "$here/mingw-w64.cmake")" | sha256sum | cut -c1-16)"
cache_root="${VELDRIN_WINDOWS_DEPS:-$HOME/.cache/veldrin-windows-deps}"
prefix="$cache_root/$key"
if [ -f "$prefix/.complete" ]; then
    echo "build-deps: cached ($versions)" >&2
    echo "$prefix"
    exit 0
fi

echo "build-deps: building $versions into $prefix" >&2
mkdir -p "$prefix"
src="$work/src"
mkdir -p "$src"

export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig:/usr/$host/lib/pkgconfig"
export CPPFLAGS="-I$prefix/include"
export LDFLAGS="-L$prefix/lib -static"
export CFLAGS="-O2"
configure_static=(--host="$host" --prefix="$prefix" --disable-shared --enable-static)

fetch()   # fetch <source package>: unpacks its upstream source once (Debian's patches are not needed), prints its folder
{
    local folder version tarball
    folder="$(find "$src" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -1)"
    if [ -z "$folder" ]; then
        # Newest first; a mirror may lack the source of an update, then the release's stands in.
        for version in $(apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -rV); do
            (cd "$src" && apt-get source -qq --download-only "$1=$version" >&2) || true
            # Only the upstream tarball is used: a missing upstream signature (.asc) does not matter.
            tarball="$(ls "$src/$1_$(echo "${version#*:}" | sed 's/-[^-]*$//')".orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -1 || true)"
            if [ -n "$tarball" ]; then
                folder="$src/$1-${version#*:}"
                mkdir -p "$folder"
                tar -xf "$tarball" --strip-components=1 -C "$folder"
                echo "build-deps: $1 $version" >&2
                break
            fi
        done
    fi
    [ -n "$folder" ] || { echo "build-deps: cannot fetch the source of $1" >&2; return 1; }
    echo "$folder"
}

# Each library once: a stamp in the prefix says it is installed, so an interrupted run resumes.
built() { [ -f "$prefix/.built-$1" ]; }
stamp() { touch "$prefix/.built-$1"; }

log() { echo "build-deps: $1 ($(date +%T))" >&2; }

if ! built libjpeg-turbo; then
log libjpeg-turbo
d="$(fetch libjpeg-turbo)"
cmake -S "$d" -B "$d/build-win" -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
    -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF >/dev/null
cmake --build "$d/build-win" -j"$jobs" --target jpeg-static >/dev/null
cmake --install "$d/build-win" >/dev/null 2>&1 || true
mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
cp "$d/build-win/jconfig.h" "$d/jpeglib.h" "$d/jmorecfg.h" "$d/jerror.h" "$d/jpegint.h" "$prefix/include/"
cp "$d/build-win/libjpeg.a" "$prefix/lib/"
# The framework includes jpegint.h and needs libjpeg's `boolean` inside its own namespace; the
# Windows jconfig.h skips that typedef once rpcndr.h (from windows.h) has made the same one at
# global scope. Always make it (the same type, so both may exist).
sed -i '/#ifndef __RPCNDR_H__/,/#endif/{/#ifndef __RPCNDR_H__/d;/#endif/d}' "$prefix/include/jconfig.h"
cat > "$prefix/lib/pkgconfig/libjpeg.pc" <<EOF
prefix=$prefix
Name: libjpeg
Description: libjpeg-turbo (static, Windows)
Version: 2
Libs: -L\${prefix}/lib -ljpeg
Cflags: -I\${prefix}/include
EOF
stamp libjpeg-turbo
fi

log zlib
# zlib from libz-mingw-w64-dev; a pkg-config file for it in the prefix.
cat > "$prefix/lib/pkgconfig/zlib.pc" <<EOF
Name: zlib
Description: zlib (libz-mingw-w64-dev)
Version: 1.2
Libs: -lz
Cflags:
EOF

autotools()   # autotools <source package> [configure options...]
{
    local pkg="$1"; shift
    built "$pkg" && return 0
    log "$pkg"
    local d
    d="$(fetch "$pkg")"
    mkdir -p "$d/build-win"
    (cd "$d/build-win" && ../configure "${configure_static[@]}" "$@" >/dev/null \
        && make -j"$jobs" >/dev/null && make install >/dev/null)
    stamp "$pkg"
}

autotools libpng1.6
autotools libogg
autotools libvorbis --with-ogg="$prefix" --disable-docs --disable-examples
autotools flac --with-ogg="$prefix" --disable-cpplibs --disable-programs --disable-examples \
    --disable-doxygen-docs --disable-xmms-plugin --disable-stack-smash-protection
autotools mpg123 --disable-modules --disable-components --enable-libmpg123 --with-default-audio=dummy
autotools fftw3 --enable-float --enable-sse2 --enable-avx --enable-threads --disable-fortran --with-our-malloc \
    --disable-doc

touch "$prefix/.complete"
log done
echo "$prefix"

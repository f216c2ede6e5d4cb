#!/usr/bin/env bash
# Builds the release and writes its artefacts into dist/:
#   oa-veldrin_<version>_amd64.deb                     Debian and Ubuntu
#   OA-Veldrin-<version>-linux-x86_64.tar.gz           other Linux systems (install.sh inside)
#   OA-Veldrin-<version>-windows-x64-setup.exe         Windows (made with NSIS)
# The version is the CMake project's (the project() line of CMakeLists.txt).
#   tools/package.sh [--linux | --windows]     (both when neither is named)
# The Linux packages come from the Release build in build/ (the tarball's install.sh names any
# shared library a system lacks); the Windows installer from the cross-build in build-windows/
# (tools/windows/build.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export CCACHE_BASEDIR="$root"
dist="$root/dist"
version="$(sed -n 's/^project(Veldrin VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
[ -n "$version" ] || { echo "package: no version in CMakeLists.txt's project() line" >&2; exit 1; }

linux=1 windows=1
case "${1:-}" in
    --linux) windows=0 ;;
    --windows) linux=0 ;;
    "") ;;
    *) echo "usage: tools/package.sh [--linux | --windows]" >&2; exit 2 ;;
esac

say() { echo "package: $*"; }

# The Release build in build/.
configure_linux() {
    if [ -f "$root/build/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$root/build" >/dev/null
    else
        generator=()
        command -v ninja >/dev/null && generator=(-G Ninja)
        cmake -S "$root" -B "$root/build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
    fi
    grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$root/build/CMakeCache.txt" \
        || { echo "package: build/ is not a Release build; remove it or configure it with -DCMAKE_BUILD_TYPE=Release" >&2; exit 1; }
}

# The icon, from the instrument's own picture, into build/package/icon.
make_icon() {
    local icon="$root/build/package/icon"
    if [ ! -s "$icon/oa-veldrin.ico" ] || [ "$root/build/tools/veldrin-snapshot" -nt "$icon/oa-veldrin.ico" ]; then
        rm -rf "$icon"
        "$root/packaging/make-icon.sh" "$root/build/tools/veldrin-snapshot" "$icon"
    fi
}

mkdir -p "$dist"

linux_targets=(Veldrin_VST3 Veldrin_LV2 Veldrin_Standalone veldrin-render veldrin-decoder veldrin-snapshot)
if [ "$linux" = 1 ]; then
    configure_linux
    say "building the Release artefacts (build/)"
    "$root/tools/build.sh" --target "${linux_targets[@]}"
    make_icon
    VELDRIN_VERSION="$version" "$root/packaging/linux/make-packages.sh" deb "$root/build" "$dist"
    VELDRIN_VERSION="$version" "$root/packaging/linux/make-packages.sh" tarball "$root/build" "$dist"
fi

if [ "$windows" = 1 ]; then
    if [ ! -x "$root/build/tools/veldrin-snapshot" ]; then
        configure_linux
        "$root/tools/build.sh" --target veldrin-snapshot
    fi
    make_icon
    # The Windows build takes its icon from here when it configures (the programs' resources).
    mkdir -p "$root/build-windows/icon"
    cp "$root/build/package/icon/oa-veldrin.png" "$root/build/package/icon/oa-veldrin.ico" "$root/build-windows/icon/"
    say "building the Windows artefacts (build-windows/)"
    "$root/tools/windows/build.sh"
    VELDRIN_VERSION="$version" "$root/packaging/windows/make-installer.sh" "$root/build-windows" "$dist"
fi

say "artefacts of $version in dist/:"
ls -l "$dist" | sed -n '2,$p'

#!/usr/bin/env bash
# Builds the instrument against another JUCE (JUCE 8) and checks that it works and draws its window
# as the JUCE 7 build does:
#   tools/check-juce8.sh <JUCE folder> [build folder]
# <JUCE folder> is an installed JUCE, the folder holding lib/cmake/JUCE-<version> (for example the
# juce-8.0.9 folder of the JUCE 8 archive). The build folder defaults to build-juce8 in the source tree.
#
# 1. builds the VST3, the Standalone, the snapshot tool and the unit tests there (the first build
#    compiles that JUCE's modules: about 10 minutes of two cores, cached by ccache afterwards);
# 2. runs the unit tests that need neither a plug-in host nor a display;
# 3. paints the window at rest, with a chord sounding and with each of the three panels open, with
#    both builds (the JUCE 7 one is build/, made by tools/build.sh), and compares each pair of
#    pictures: at most VELDRIN_PIXEL_LIMIT (200) pixels may differ by more than 15 %.
# Pictures and differences are left in <build folder>/juce-check.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -lt 1 ] || [ ! -d "$1" ]; then
    echo "usage: tools/check-juce8.sh <JUCE folder> [build folder]" >&2
    exit 2
fi
juce="$(cd "$1" && pwd)"
config=""
for candidate in "$juce"/lib/cmake/JUCE-* "$juce"/lib64/cmake/JUCE-*; do
    [ -f "$candidate/JUCEConfig.cmake" ] && config="$candidate"
done
if [ -z "$config" ]; then
    echo "no JUCE CMake package (lib/cmake/JUCE-<version>/JUCEConfig.cmake) under $juce" >&2
    exit 2
fi
build="${2:-$root/build-juce8}"
limit="${VELDRIN_PIXEL_LIMIT:-200}"
export CCACHE_BASEDIR="$root"

echo "== building against $(basename "$config") in $build"
generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then
    generator=(-G Ninja)
fi
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DVELDRIN_BUILD_BENCH=OFF -DJUCE_DIR="$config" >/dev/null
cmake --build "$build" -j"$(nproc)" --target Veldrin_VST3 Veldrin_Standalone veldrin-snapshot veldrin-tests

echo "== unit tests (no host, no display)"
"$build/tests/veldrin-tests" --gtest_brief=1 --gtest_filter='-EditorOnScreen.*'

echo "== the JUCE 7 build"
"$root/tools/build.sh" --target veldrin-snapshot

states=(rest chord pulse-panel harmony-panel keys-panel)
out="$build/juce-check"
rm -rf "$out"
mkdir -p "$out/juce7" "$out/juce8" "$out/difference"
"$root/build/tools/veldrin-snapshot" "$out/juce7" "${states[@]}" >/dev/null
"$build/tools/veldrin-snapshot" "$out/juce8" "${states[@]}" >/dev/null

echo "== pictures (pixels differing by more than 15 %, at most $limit)"
failed=0
for state in "${states[@]}"; do
    name="veldrin-$state.png"
    # compare prints the count on stderr and exits 1 when the pictures differ, 2 on an error.
    status=0
    count="$(/usr/bin/compare -metric AE -fuzz 15% "$out/juce7/$name" "$out/juce8/$name" \
                 "$out/difference/$name" 2>&1 >/dev/null)" || status=$?
    # Large counts come in exponent form (1.2e+06).
    [[ "$count" =~ ^[0-9.e+]+$ ]] && count="$(awk -v n="$count" 'BEGIN { printf "%d", n }')"
    if [ "$status" -gt 1 ] || ! [[ "$count" =~ ^[0-9]+$ ]]; then
        echo "  $state: could not compare: $count"
        failed=1
    elif [ "$count" -gt "$limit" ]; then
        echo "  $state: $count pixels differ  FAILED (see $out/difference/$name)"
        failed=1
    else
        echo "  $state: $count pixels differ"
    fi
done
if [ "$failed" -ne 0 ]; then
    echo "JUCE check failed" >&2
    exit 1
fi
echo "JUCE check passed"

#!/usr/bin/env bash
# Configures and builds into build/: everything (plug-in formats, tools, tests, benchmarks), or only
# the targets named with --target.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export CCACHE_BASEDIR="$root"
if [ -f "$root/build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$root/build"
else
    generator=()
    command -v ninja >/dev/null && generator=(-G Ninja)
    cmake -S "$root" -B "$root/build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$root/build" -j"$(nproc)" "$@"

#!/usr/bin/env bash
# Builds what the tests need and runs the whole suite: the Linux suite, then the Windows build's
# suite under Wine (tools/windows/test.sh). VELDRIN_SKIP_WINDOWS=1 leaves the Windows suite out.
# The Linux release packages are made first (tools/package.sh --linux, into dist/): the package
# tests install and play them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/bootstrap.sh"

# The Windows libraries (cross-built once into a cache outside the clone; mostly one-core configure
# steps) are made beside the Linux build, so that from a cold cache they take part of its time.
# They are waited for before the tests run, which want the machine to themselves.
libraries=""
if [ "${VELDRIN_SKIP_WINDOWS:-0}" != 1 ]; then
    mkdir -p "$root/build-windows"
    setsid "$root/tools/windows/build.sh" --libraries > "$root/build-windows/libraries.log" 2>&1 &
    libraries=$!
    trap 'kill -- -"$libraries" 2>/dev/null || true' EXIT
fi

"$root/tools/package.sh" --linux
"$root/tools/build.sh"
if [ -n "$libraries" ]; then
    if ! wait "$libraries"; then
        cat "$root/build-windows/libraries.log"
        echo "run-tests: the Windows libraries did not build" >&2
        exit 1
    fi
    tail -1 "$root/build-windows/libraries.log"
fi
ctest --test-dir "$root/build" --output-on-failure -j2
if [ -n "$libraries" ]; then
    "$root/tools/windows/test.sh"
fi

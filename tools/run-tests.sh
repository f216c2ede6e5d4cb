#!/usr/bin/env bash
# Builds what the tests need and runs the whole suite: the Linux suite, then the Windows build's
# suite under Wine (tools/windows/test.sh). VELDRIN_SKIP_WINDOWS=1 leaves the Windows suite out.
# The Linux release packages are made first (tools/package.sh --linux, into dist/): the package
# tests install and play them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/bootstrap.sh"
"$root/tools/package.sh" --linux
"$root/tools/build.sh"
ctest --test-dir "$root/build" --output-on-failure -j2
if [ "${VELDRIN_SKIP_WINDOWS:-0}" != 1 ]; then
    "$root/tools/windows/test.sh"
fi

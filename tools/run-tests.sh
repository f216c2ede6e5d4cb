#!/usr/bin/env bash
# Builds what the tests need and runs the whole suite.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/bootstrap.sh"
"$root/tools/build.sh"
ctest --test-dir "$root/build" --output-on-failure -j2

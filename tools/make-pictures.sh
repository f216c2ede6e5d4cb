#!/usr/bin/env bash
# Paints the README's pictures of the window into docs/ from the current code.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/build.sh" --target veldrin-snapshot
"$root/build/tools/veldrin-snapshot" "$root/docs" "$@"

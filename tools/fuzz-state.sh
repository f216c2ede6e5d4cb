#!/usr/bin/env bash
# Coverage-guided fuzzing of the saved-state restore with libFuzzer (clang, ASan and UBSan).
# Usage: tools/fuzz-state.sh [SECONDS]   (default 60; a long run: tools/fuzz-state.sh 3600)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="$root/build-fuzz"
source "$root/tools/fuzz-build.sh"

fuzz_build "$build" veldrin-fuzz-state veldrin-render

corpus="$build/corpus"
mkdir -p "$corpus"
if [ -z "$(ls -A "$corpus")" ]; then
    "$build/tools/veldrin-render" --tail 0.1 --save-state "$corpus/fresh.state" "$build/seed.wav" >/dev/null
    "$build/tools/veldrin-render" --tail 0.1 --set level=3 --set wave=2 --save-state "$corpus/changed.state" "$build/seed.wav" >/dev/null
fi
cd "$build"   # crash files land here
"$build/tests/veldrin-fuzz-state" -dict="$root/tests/fuzz/state.dict" -max_total_time="$seconds" -rss_limit_mb=4096 -max_len=262144 -print_final_stats=1 "$corpus" 2>&1 \
    | grep -E "^#[0-9]+[[:space:]]+(INITED|DONE)|stat::number_of_executed_units|stat::peak_rss|ERROR|SUMMARY|Test unit written" || true

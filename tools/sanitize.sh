#!/usr/bin/env bash
# Builds the unit tests with AddressSanitizer + UndefinedBehaviorSanitizer and, separately, with
# ThreadSanitizer (each in a build folder of its own, since every sanitizer compiles JUCE again),
# then runs them. Usage: tools/sanitize.sh [asan|tsan|both]   (default both)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
which="${1:-both}"
export CCACHE_BASEDIR="$root"

build_and_run () {
    local name="$1" flags="$2" filter="$3"
    local build="$root/build-$name"
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELDRIN_BUILD_BENCH=OFF \
            -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags"
    fi
    cmake --build "$build" -j"$(nproc)" --target veldrin-tests
    echo "== $name: veldrin-tests --gtest_filter=$filter"
    "$build/tests/veldrin-tests" --gtest_filter="$filter"
}

if [ "$which" = asan ] || [ "$which" = both ]; then
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions="$root/tools/ubsan-suppressions.txt" \
        build_and_run asan "-fsanitize=address,undefined -fno-omit-frame-pointer" "*"
fi
if [ "$which" = tsan ] || [ "$which" = both ]; then
    # The hand-off between the message side and the audio thread is what TSan is here to check.
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
        build_and_run tsan "-fsanitize=thread" "SoundHandOff*:DisplayHandOff*:Soak*:StateFuzz*"
fi

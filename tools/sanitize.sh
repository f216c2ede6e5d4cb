#!/usr/bin/env bash
# Builds the unit tests with AddressSanitizer + UndefinedBehaviorSanitizer and, separately, with
# ThreadSanitizer (each in a build folder of its own, since every sanitizer compiles JUCE again),
# then runs them: ASan + UBSan the whole unit suite and the hosted-window test, TSan the tests where
# threads meet. The ASan build also carries the framework's leak detector and logged assertions
# (VELDRIN_LEAK_CHECKS): the hosted-window test fails on either, as it does on LeakSanitizer's report.
# Usage: tools/sanitize.sh [asan|tsan|both]   (default both)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
which="${1:-both}"
export CCACHE_BASEDIR="$root"
# These builds carry line tables (-g1); without this, ccache keys them by the build folder's path
# and a clone in another folder (CI) never reuses them.
export CCACHE_NOHASHDIR=1

# The tests where threads meet: the sound and display hand-offs, the soak test, the state fuzz
# run, the FFTW plan registry (a measured plan swapped in while a transform runs), the decoder
# client (its watchdog; stalled, crashing and flooding decoders), the browser's scanning thread
# (also while its window closes) and the editor opened and closed while the audio thread plays.
threaded="SoundHandOff*:DisplayHandOff*:Soak*:StateFuzz*:FftwPlans*:SoundDecoder*:FileBrowserPanelTest.*:EditorBrowser*:EditorAllocation*"

# build_and_run <name> <flags> <unit-test program> <its filter> <leak checks ON|OFF> [ctest name ...]
build_and_run () {
    local name="$1" flags="$2" program="$3" filter="$4" leakChecks="$5"
    shift 5
    local build="$root/build-$name"
    local generator=()
    [ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
    # -O1 and line tables only (-g1): enough for the reports' stacks, and about a quarter
    # quicker to compile than -O2 with full debug information.
    cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELDRIN_BUILD_BENCH=OFF \
        -DVELDRIN_LEAK_CHECKS="$leakChecks" \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
        -DCMAKE_SHARED_LINKER_FLAGS="$flags" -DCMAKE_MODULE_LINKER_FLAGS="$flags" \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" >/dev/null
    local targets=("$program")
    [ $# -gt 0 ] && targets+=(veldrin-host-tests)
    local start=$SECONDS
    cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
    echo "== $name: built in $((SECONDS - start)) s; $program --gtest_filter=$filter"
    start=$SECONDS
    "$build/tests/$program" --gtest_filter="$filter"
    for test in "$@"; do
        ctest --test-dir "$build" --output-on-failure -R "^$test\$"
    done
    echo "== $name: tests ran in $((SECONDS - start)) s"
}

if [ "$which" = asan ] || [ "$which" = both ]; then
    # The baseline (SSE2) kernels here, whose loads ASan checks one by one; the TSan run and the
    # kernels' own tests run the AVX2 ones.
    VELDRIN_NO_AVX2=1 \
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    LSAN_OPTIONS=suppressions="$root/tools/lsan-suppressions.txt" \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions="$root/tools/ubsan-suppressions.txt" \
        build_and_run asan "-fsanitize=address,undefined -fno-omit-frame-pointer" veldrin-tests "*" ON HostedEditorWindow
fi
if [ "$which" = tsan ] || [ "$which" = both ]; then
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions="$root/tools/tsan-suppressions.txt" \
        build_and_run tsan "-fsanitize=thread" veldrin-threaded-tests "$threaded" OFF
fi

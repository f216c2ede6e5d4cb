#!/usr/bin/env bash
# Builds the unit tests with AddressSanitizer + UndefinedBehaviorSanitizer and, separately, with
# ThreadSanitizer (each in a build folder of its own, since every sanitizer compiles JUCE again),
# then runs them: ASan + UBSan the whole unit suite and the hosted-window test (the instrumented
# plug-in in the ordinary build's test host), TSan the tests where threads meet. The ASan build also
# carries the framework's leak detector and logged assertions (VELDRIN_LEAK_CHECKS): the
# hosted-window test fails on either, as it does on LeakSanitizer's report.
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

# build_and_run <name> <flags> <unit-test program> <its filter> <leak checks ON|OFF> [other target ...]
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
    local start=$SECONDS
    cmake --build "$build" -j"$(nproc)" --target "$program" "$@"
    echo "== $name: built in $((SECONDS - start)) s; $program --gtest_filter=$filter"
    start=$SECONDS
    run_in_two_shards "$build/tests/$program" "$filter" "$build/$program"
    echo "== $name: tests ran in $((SECONDS - start)) s"
}

# run_in_two_shards <program> <filter> <log prefix>: the tests in two processes side by side (they
# run two at a time under CTest too), each half's output printed whole; fails if either half fails.
run_in_two_shards () {
    local program="$1" filter="$2" logs="$3" pids=() failed=0
    for shard in 0 1; do
        GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=$shard "$program" --gtest_filter="$filter" >"$logs.shard$shard.log" 2>&1 &
        pids+=($!)
    done
    for shard in 0 1; do
        wait "${pids[$shard]}" || failed=1
        cat "$logs.shard$shard.log"
    done
    return "$failed"
}

# The instrumented VST3 in a DAW's place: the ordinary build's host test (its framework as a host's
# would be, not compiled a second time) with the sanitizers' run-time libraries loaded first, opening
# the editor on a virtual display. Fails on a sanitizer's report, on a leak, on one of the plug-in's
# framework's logged assertions or leaked objects (printed after the results, when the plug-in is
# unloaded), and on a skip.
hosted_window_under_asan () {
    local host="$root/build/tests/veldrin-host-tests"
    "$root/tools/build.sh" --target veldrin-host-tests >/dev/null
    local runtimes
    runtimes="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libubsan.so)"
    local log="$root/build-asan/hosted-window.log"
    local start=$SECONDS status=0
    "$root/tools/with-display.sh" --screen 2560x1600x24 \
        env LD_PRELOAD="$runtimes" VELDRIN_TEST_VST3="$root/build-asan/Veldrin_artefacts/RelWithDebInfo/VST3/OA Veldrin.vst3" \
        "$host" --gtest_filter='EditorWindow.*' >"$log" 2>&1 || status=$?
    cat "$log"
    if [ "$status" -ne 0 ] || grep -q -E 'JUCE Assertion failure|Leaked objects|\[  SKIPPED \]|\[  PASSED  \] 0 tests' "$log"; then
        echo "== asan: the hosted window failed (exit $status)" >&2
        return 1
    fi
    echo "== asan: the hosted window passed in $((SECONDS - start)) s"
}

if [ "$which" = asan ] || [ "$which" = both ]; then
    (
        # The baseline (SSE2) kernels here, whose loads ASan checks one by one; the TSan run and the
        # kernels' own tests run the AVX2 ones.
        export VELDRIN_NO_AVX2=1
        export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
        export LSAN_OPTIONS=suppressions="$root/tools/lsan-suppressions.txt"
        export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions="$root/tools/ubsan-suppressions.txt"
        build_and_run asan "-fsanitize=address,undefined -fno-omit-frame-pointer" veldrin-tests "*" ON Veldrin_VST3
        hosted_window_under_asan
    )
fi
if [ "$which" = tsan ] || [ "$which" = both ]; then
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions="$root/tools/tsan-suppressions.txt" \
        build_and_run tsan "-fsanitize=thread" veldrin-threaded-tests "$threaded" OFF
fi

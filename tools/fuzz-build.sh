# Sourced by tools/fuzz-state.sh and tools/fuzz-sound.sh: builds libFuzzer targets (clang, ASan and
# UBSan) in a build folder of their own, configured the first time.
#   fuzz_build <build folder> <target> ...
fuzz_build () {
    local build="$1"
    shift
    export CCACHE_BASEDIR="$root"
    if [ ! -f "$build/CMakeCache.txt" ]; then
        CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DVELDRIN_FUZZ=ON -DVELDRIN_BUILD_BENCH=OFF \
            -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
            -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
            -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
    fi
    cmake --build "$build" -j"$(nproc)" --target "$@"
}

# The module fuzzer (tools/modtool/fuzz.cpp): libFuzzer with Debian's clang,
# under AddressSanitizer and UndefinedBehaviorSanitizer, for a fixed 60 s on
# a seed corpus of the show's song and the test modules. A crash fails the
# stage and leaves the input in build-fuzz/artifacts.
$SUDO apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev >/dev/null
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAIN_FUZZ=ON \
    -DRAIN_BUILD_BENCH=OFF
cmake --build build-fuzz --target modtool_fuzz write_seeds
rm -rf build-fuzz/corpus build-fuzz/artifacts
mkdir -p build-fuzz/corpus build-fuzz/artifacts
build-fuzz/tests/music/write_seeds build-fuzz/corpus
cp data/song.mod build-fuzz/corpus/
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 build-fuzz/tools/modtool/modtool_fuzz \
    -max_total_time=60 -max_len=65536 -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1 \
    build-fuzz/corpus 2>&1 | grep -v '^#[0-9]' | tail -n 40
test -z "$(ls build-fuzz/artifacts)"

# Modules from outside.
# 1. The XM converter against a reference player: the test that compares row
#    loudness with Debian's openmpt123 skips without it, so it runs again here
#    with the player installed (the build is the first stage's).
# 2. The module fuzzer (tools/modtool/fuzz.cpp): libFuzzer with Debian's
#    clang, under AddressSanitizer and UndefinedBehaviorSanitizer, for a fixed
#    60 s on a seed corpus of the show's song, the test modules and two test
#    XMs. A crash fails the stage and leaves the input in build-fuzz/artifacts.
$SUDO apt-get install -y -qq --no-install-recommends openmpt123 clang libclang-rt-14-dev >/dev/null
build/tests/test_music --gtest_filter='XmConverter.RowLoudnessFollowsAReferencePlayer' --gtest_brief=1

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAIN_FUZZ=ON \
    -DRAIN_BUILD_BENCH=OFF
cmake --build build-fuzz --target modtool_fuzz write_seeds
rm -rf build-fuzz/corpus build-fuzz/artifacts
mkdir -p build-fuzz/corpus build-fuzz/artifacts
build-fuzz/tests/music/write_seeds build-fuzz/corpus
cp data/song.mod tools/modtool/regressions/* build-fuzz/corpus/
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 build-fuzz/tools/modtool/modtool_fuzz \
    -seed=1 -max_total_time=60 -max_len=65536 -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1 \
    build-fuzz/corpus 2>&1 | grep -v '^#[0-9]' | tail -n 40
test -z "$(ls build-fuzz/artifacts)"

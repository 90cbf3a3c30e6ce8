# The build and the tests with clang. The golden hashes make any difference
# from the GCC build in a frame or in the sound fail here.
$SUDO apt-get install -y -qq --no-install-recommends clang >/dev/null
CC=clang CXX=clang++ cmake -S . -B build-clang -G Ninja -DRAIN_BUILD_BENCH=OFF
cmake --build build-clang
ctest --test-dir build-clang --output-on-failure

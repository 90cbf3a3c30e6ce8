# The README's play command needs only .ci/packages-play: every package in it
# is also installed for the tests, and the build configures with everything
# else hidden (no GoogleTest, Google Benchmark or FreeType) and still has the
# program to build.
for p in $(cat .ci/packages-play); do
    grep -qw -- "$p" .ci/packages || { echo ".ci/packages lacks $p from .ci/packages-play"; exit 1; }
done
rm -rf build-play
cmake -S . -B build-play -G Ninja -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_DISABLE_FIND_PACKAGE_Freetype=ON >/dev/null
targets=$(ninja -C build-play -t targets all)
grep -q "^rain:" <<<"$targets" || { echo "no rain target in the play-only build"; exit 1; }
rm -rf build-play
echo "play-only configure: ok"

# The web page: built with Debian's emscripten, then checked in headless
# Chromium against the native capture (same frame and sound hashes) and
# played live for a few seconds.
$SUDO apt-get install -y -qq --no-install-recommends emscripten chromium nodejs >/dev/null
cmake -S . -B build -G Ninja >/dev/null && cmake --build build --target rain
emcmake cmake -S web -B build-web -G Ninja >/dev/null && cmake --build build-web
size=$(stat -c %s build-web/rain.html)
echo "page: $size bytes, $(gzip -9c build-web/rain.html | wc -c) gzipped"
tests/web/run.sh build/rain build-web/rain.html

#!/usr/bin/env bash
# Builds and runs every test: the normal build (build/), the programs' Release build that
# scripts/run.sh starts from (build-run/, checked to build without a warning), the sanitizer
# build (ASan + UBSan, build-asan/), the fuzz targets for a bounded time with their corpora
# (build-fuzz/) and the browser edition (build-web/). Installs what it needs first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# TARKINO_JOBS caps the parallel builds and tests on a shared machine (all processors by default).
jobs=${TARKINO_JOBS:-$(nproc)}
"$root/scripts/deps.sh" run test web

echo "== build and test"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARKINO_BUILD_TESTS=ON \
  -DTARKINO_BUILD_BENCH=ON >/dev/null
cmake --build "$root/build" -j"$jobs"
ctest --test-dir "$root/build" --output-on-failure --no-tests=error -j"$jobs" --timeout 600

echo "== release build of the programs (scripts/run.sh's, in build-run/), without a warning"
TARKINO_JOBS=$jobs "$root/tests/scripts/release_build_test.sh" "$root/build-run/release-check.log" \
  "$root/scripts/build-programs.sh"

echo "== sanitizer build and test"
cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DTARKINO_SANITIZE=ON \
  -DTARKINO_BUILD_TESTS=ON -DTARKINO_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build-asan" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure --no-tests=error -j"$jobs" --timeout 900

if [ -d "$root/fuzz" ] && [ -f "$root/fuzz/CMakeLists.txt" ]; then
  echo "== fuzz targets"
  CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARKINO_FUZZ=ON >/dev/null
  cmake --build "$root/build-fuzz" -j"$jobs"
  "$root/fuzz/run.sh" "$root/build-fuzz/fuzz"
fi
echo "== browser edition: build and tests in headless Chromium"; "$root/tests/web/run.sh"
echo "== all tests passed"

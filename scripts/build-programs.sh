#!/usr/bin/env bash
# Builds the programs as users run them (Release, without tests or benchmarks) in build-run/,
# the folder of scripts/run.sh, which the release check of scripts/test.sh builds too: the two
# share its build, and neither touches build/ of the tests.
#
#   build-programs.sh [TARGET...]    the targets named, or every program and manual page
#
# TARKINO_JOBS caps the parallel jobs (all processors by default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-run"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARKINO_BUILD_TESTS=OFF -DTARKINO_BUILD_BENCH=OFF >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$build" "${targets[@]}" -j"${TARKINO_JOBS:-$(nproc)}"

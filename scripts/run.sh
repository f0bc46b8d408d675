#!/usr/bin/env bash
# Builds tarkino (installing what it needs) and starts it in this terminal.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DTARKINO_BUILD_TESTS=OFF -DTARKINO_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build" --target tarkino -j"$(nproc)"
exec "$root/build/app/tarkino" "$@"

#!/usr/bin/env bash
# Builds the browser edition with Emscripten into build-web/ and serves its page, the folder
# build-web/site, on http://localhost:8080/ (installing the Debian packages it needs first).
#
#   scripts/web.sh               build and serve (PORT=... for another port)
#   scripts/web.sh --build-only  build only
#
# TARKINO_JOBS caps the parallel jobs of the build (all processors by default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_only=0
case "${1:-}" in
  --build-only) build_only=1 ;;
  "") ;;
  *) echo "uso: scripts/web.sh [--build-only]" >&2; exit 2 ;;
esac
"$root/scripts/deps.sh" run web

# emcc's JavaScript optimiser finds Debian's acorn there when node is not Debian's own.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
build="$root/build-web"
emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"${TARKINO_JOBS:-$(nproc)}"
site="$build/site"
echo "La página está en $site ($(du -sb "$site" | cut -f1) bytes)."
[ "$build_only" -eq 1 ] && exit 0

port=${PORT:-8080}
echo "Sirviendo $site en http://localhost:$port/ (Ctrl+C para terminar)"
cd "$site"
exec python3 -m http.server "$port" --bind 127.0.0.1

#!/usr/bin/env bash
# Runs every built fuzz target for a bounded time on a copy of its corpus; new findings fail.
# FUZZ_SECONDS sets the time per target (default 60: the five targets take 5 minutes).
# An input that fails is kept in the target's corpus as a regression case (the corpus
# replay tests then fail until it is fixed) and shown in the log.
set -euo pipefail
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
seconds=${FUZZ_SECONDS:-60}
shopt -s nullglob
for exe in "$bin"/fuzz_*; do
  name=${exe##*/fuzz_}
  work=$(mktemp -d)
  mkdir -p "$here/corpus/$name"
  cp -r "$here/corpus/$name/." "$work/" 2>/dev/null || true
  echo "-- fuzz_$name for ${seconds}s"
  status=0
  ( cd "$work" && "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$here/corpus/$name/regression-" "$work" >"$work.log" 2>&1 ) || status=$?
  tail -n 12 "$work.log"; rm -f "$work.log"
  rm -rf "$work"
  if [ "$status" -ne 0 ]; then
    for kept in "$here/corpus/$name"/regression-*; do echo "kept $kept:"; base64 -w 76 "$kept"; done
    echo "fuzz_$name found a failure"; exit 1
  fi
done

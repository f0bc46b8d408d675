#!/usr/bin/env bash
# Checks the machine code of the threaded engine: no handler, nor a rare path that goes on
# to the next handler, may call another function; each must end in a jump, or a long run
# would grow the stack by a frame per instruction.
# Arguments: the objdump program, then the engine's object files.
set -euo pipefail
objdump=$1
shift
"$objdump" -d --no-show-raw-insn -C "$@" | awk '
  /^[0-9a-f]+ <.*>:$/ {
    name = $0
    watched = name ~ /threaded::(Execute|ExecuteWatched)<|StoreIntoMarkedCell|CompareWithSaved/
    if (name ~ /threaded::(Execute|ExecuteWatched)</) handlers++
    next
  }
  watched && /\tcall/ { bad[name] = 1 }
  END {
    if (handlers < 8192) { print "only " handlers " handlers found" > "/dev/stderr"; exit 1 }
    n = 0
    for (b in bad) { if (n++ < 20) print "calls instead of jumping: " b > "/dev/stderr" }
    if (n > 0) exit 1
    print handlers " handlers, each ends in a jump"
  }'

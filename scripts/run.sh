#!/usr/bin/env bash
# Builds tarkino (installing the run list's packages first) and starts it in this terminal;
# when it ends, says how to start it again and how to read its manual.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" run
# In build-run/, a folder of its own (the tests build in build/).
"$root/scripts/build-programs.sh" tarkino
# The build writes down where it put the program.
program=$(cat "$root/build-run/tarkino-program-path")

status=0
"$program" "$@" || status=$?
# Quoted as a shell reads them, so that a folder with blanks in its name can be pasted.
cat <<HINT

To start tarkino again (in the folder of your programs):
    $(printf '%q' "$program")
To read its manual:
    man -l $(printf '%q' "$root/docs/tarkino.1")
HINT
command -v man >/dev/null 2>&1 || echo "(man comes with the Debian package man-db: apt-get install man-db, as root)"
exit "$status"

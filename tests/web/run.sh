#!/usr/bin/env bash
# Builds the browser edition (scripts/web.sh --build-only) and runs its tests in headless
# Chromium against build-web/site; the benchmark page's figure and the page's size are in
# the log. Arguments go to the test program (a test's name, -k PATTERN, ...).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/scripts/web.sh" --build-only
# Debian's python3, which has python3-selenium, whatever python3 comes first on the PATH.
exec /usr/bin/python3 "$root/tests/web/web_test.py" "$root/build-web/site" "$@"

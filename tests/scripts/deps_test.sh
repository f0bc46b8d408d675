#!/usr/bin/env bash
# scripts/deps.sh against a fake machine: dpkg-query, id, sudo and apt-get are stand-ins on a
# PATH that holds nothing else, so each case decides what is installed, who runs the script
# and whether sudo exists and lets them in, and sees every apt-get call that was made.
#
#   deps_test.sh SCRIPTS_DIR
set -uo pipefail
scripts=$(cd "$1" && pwd)
bash_path=$(command -v bash)

T=$(mktemp -d "${TMPDIR:-/tmp}/tarkino-deps-XXXXXX")
trap 'rm -rf "$T"' EXIT
failures=0
fail() {
  echo "FAIL [$case_name]: $*" >&2
  {
    echo "--- stdout"; cat "$T/out"
    echo "--- stderr"; cat "$T/err"
    echo "--- apt-get calls"; cat "$T/apt.log" 2>/dev/null
  } >&2
  failures=$((failures + 1))
}

# Every package of the named lists, as deps.sh reads them.
packages_of() {
  for list in "$@"; do
    sed -e 's/#.*//' "$scripts/packages-$list.txt" | awk 'NF { print $1 }'
  done
}

mkdir -p "$T/bin"
# The stand-ins are bash scripts; env is how deps.sh passes the apt setting through sudo.
for tool in bash env grep; do ln -s "$(command -v "$tool")" "$T/bin/$tool"; done
cat >"$T/bin/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
# dpkg-query -W -f='${Status}' NAME: installed when NAME is a line of $FAKE_INSTALLED.
name=${!#}
if grep -qxF -- "$name" "$FAKE_INSTALLED" 2>/dev/null; then printf 'install ok installed'; exit 0; fi
echo "dpkg-query: no packages found matching $name" >&2
exit 1
FAKE
cat >"$T/bin/id" <<'FAKE'
#!/usr/bin/env bash
[ "$1" = -u ] && echo "$FAKE_UID"
FAKE
cat >"$T/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "${VIA_SUDO:+sudo }DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-} apt-get $*" >>"$FAKE_APT_LOG"
[ "${FAKE_APT_FAILS:-0}" = 1 ] && [ "$1" = install ] && exit 100
exit 0
FAKE
cat >"$T/sudo" <<'FAKE'
#!/usr/bin/env bash
# Lets the user in without a password when $FAKE_SUDO_OK is 1; with one, refuses.
echo "sudo $*" >>"$FAKE_SUDO_LOG"
[ "${FAKE_SUDO_OK:-0}" = 1 ] || { echo "sudo: a password is required" >&2; exit 1; }
case "$1" in -n) shift ;; esac
case "$1" in -v | true) exit 0 ;; esac
VIA_SUDO=1 exec "$@"
FAKE
chmod +x "$T/bin/"* "$T/sudo"

# run_deps CASE UID SUDO(yes|no) INSTALLED_FILE [LIST...]: deps.sh with stdin not a terminal;
# sudo_ok=1 before it lets sudo in, apt_fails=1 makes the install fail.
run_deps() {
  case_name=$1 uid=$2 with_sudo=$3 installed=$4
  shift 4
  rm -f "$T/bin/sudo" "$T/apt.log" "$T/sudo.log"
  [ "$with_sudo" = yes ] && cp "$T/sudo" "$T/bin/sudo"
  PATH="$T/bin" FAKE_UID=$uid FAKE_INSTALLED=$installed FAKE_APT_LOG="$T/apt.log" \
    FAKE_SUDO_LOG="$T/sudo.log" FAKE_SUDO_OK=${sudo_ok:-0} FAKE_APT_FAILS=${apt_fails:-0} "$bash_path" "$scripts/deps.sh" "$@" >"$T/out" 2>"$T/err" </dev/null
  status=$?
}
apt_calls() { cat "$T/apt.log" 2>/dev/null; }

all="$T/all-installed"
packages_of run test web >"$all"
run_only="$T/run-installed"
packages_of run >"$run_only"
# The run list but for two of its packages.
partial="$T/partial"
grep -vxF -e cmake -e libsdl2-dev "$run_only" >"$partial"

# Nothing is missing: no apt-get, no sudo, no words.
run_deps everything-installed 1000 yes "$all" run test web
[ "$status" = 0 ] || fail "exit $status"
[ -z "$(apt_calls)" ] || fail "apt-get was called"
[ ! -s "$T/sudo.log" ] || fail "sudo was asked"
[ ! -s "$T/out" ] && [ ! -s "$T/err" ] || fail "it said something"

# A lab machine with exactly the run list: the default list is the run list, and it is there.
run_deps run-list-is-the-default 1000 no "$run_only"
[ "$status" = 0 ] || fail "exit $status with the run list installed"
[ -z "$(apt_calls)" ] || fail "apt-get was called"
run_deps test-list-is-not-run 1000 no "$run_only" run
[ "$status" = 0 ] || fail "exit $status for the run list alone"

# As root: one update and one install of exactly the missing packages, without recommends.
run_deps root-installs-the-missing 0 no "$partial" run
[ "$status" = 0 ] || fail "exit $status"
expected="DEBIAN_FRONTEND=noninteractive apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends cmake libsdl2-dev"
[ "$(apt_calls)" = "$expected" ] || fail "apt-get calls differ from: $expected"

# As root with the test list as well: the run list's missing ones and every test package.
run_deps root-run-and-test 0 no "$partial" run test
wanted="cmake libsdl2-dev $(packages_of test | tr '\n' ' ')"
wanted=${wanted% }
grep -qxF "DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $wanted" <<<"$(apt_calls)" ||
  fail "the install is not of: $wanted"

# Not root, no sudo: what is missing and the administrator's command, exit 1, nothing run.
admin="apt-get update && apt-get install -y --no-install-recommends cmake libsdl2-dev"
for variant in no-sudo sudo-refuses; do
  if [ "$variant" = no-sudo ]; then run_deps "$variant" 1000 no "$partial" run
  else run_deps "$variant" 1000 yes "$partial" run; fi
  [ "$status" = 1 ] || fail "exit $status, not 1"
  [ -z "$(apt_calls)" ] || fail "apt-get was called"
  grep -qF "missing: cmake libsdl2-dev" "$T/err" || fail "the missing packages are not named"
  grep -qxF "    $admin" "$T/err" || fail "no line with the administrator's command: $admin"
  ! grep -qi "command not found" "$T/err" || fail "a shell error reached the user"
done
# With no one to type a password, sudo is only asked whether it needs one.
[ "$(cat "$T/sudo.log" 2>/dev/null)" = "sudo -n true" ] || fail "sudo was asked more than 'sudo -n true': $(cat "$T/sudo.log")"

# Not root, sudo lets the user in: the install goes through sudo.
sudo_ok=1 run_deps sudo-allows 1000 yes "$partial" run
[ "$status" = 0 ] || fail "exit $status"
grep -qxF "sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends cmake libsdl2-dev" \
  <<<"$(apt_calls)" || fail "the install did not go through sudo"

# apt-get fails: the failure is the script's exit code.
apt_fails=1 run_deps apt-fails 0 no "$partial" run
[ "$status" = 1 ] || fail "exit $status after apt-get failed"
grep -qF "could not install: cmake libsdl2-dev" "$T/err" || fail "the failure is not reported"

# A list that does not exist.
run_deps unknown-list 0 no "$all" runn
[ "$status" = 2 ] || fail "exit $status for an unknown list"
[ -z "$(apt_calls)" ] || fail "apt-get was called"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "deps.sh: all cases passed"

#!/usr/bin/env bash
# The Debian package of a build folder: built with cpack, its control fields, its files, its
# dependencies present on this machine, unpacked into a scratch root whose manual pages
# render and whose programs run (the program on a pseudo-terminal, by package_run_tests).
#
#   deb_test.sh BUILD_DIR PACKAGE_RUN_TESTS VERSION
#
# With TARKINO_DEB_INSTALL=1, as root, on a machine where tarkino is not installed, the
# package is also installed for real with dpkg -i, checked, and removed with dpkg -r.
set -euo pipefail

build=$1
runner=$2
version=$3

work=$(mktemp -d "${TMPDIR:-/tmp}/tarkino-deb-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# ---- build the package ----
# What the package holds is brought up to date first; nothing else is built.
if ! cmake --build "$build" --target tarkino tarkino-asm tarkino-run tarkino-grade man_pages >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  echo "FAIL: the programs of the package do not build" >&2
  exit 1
fi
if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" -G DEB >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack could not build the package" >&2
  exit 1
fi
deb="$work/out/tarkino_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { ls -l "$work/out" >&2; echo "FAIL: no package at $deb" >&2; exit 1; }

# ---- control fields ----
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = tarkino ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Section)" = education ] || fail "Section is '$(field Section)'"
depends=$(field Depends)
echo "Depends: $depends"
depends_names=$(sed -E 's/\([^)]*\)//g; s/[|,]/\n/g; s/ //g' <<<"$depends")
for lib in libc6 libncursesw6 libtinfo6 libstdc++6; do
  grep -qxF "$lib" <<<"$depends_names" || fail "Depends does not name $lib"
done

# Each dependency is a Debian package present on this machine in a version that satisfies it:
# the package installs where the program was built.
IFS=',' read -ra clauses <<<"$depends"
for clause in "${clauses[@]}"; do
  satisfied=no
  IFS='|' read -ra alternatives <<<"$clause"
  for alternative in "${alternatives[@]}"; do
    read -r name relation wanted <<<"$(sed -E 's/[()]/ /g' <<<"$alternative")"
    installed=$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null || true)
    [ -n "$installed" ] || continue
    if [ -z "${relation:-}" ] || dpkg --compare-versions "$installed" "$relation" "$wanted"; then
      satisfied=yes
      break
    fi
  done
  [ "$satisfied" = yes ] || fail "dependency '$clause' is not met on this machine"
done

# ---- files ----
dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
for file in /usr/bin/tarkino /usr/bin/tarkino-asm /usr/bin/tarkino-run /usr/bin/tarkino-grade \
    /usr/share/man/man1/{tarkino,tarkino-asm,tarkino-run,tarkino-grade}.1.gz \
    /usr/share/doc/tarkino/README.md \
    /usr/share/doc/tarkino/examples/{CUENTA,SUMA,MULT,SUMAVEC,RESERVA,ERRORES}.TRK; do
  grep -qx "$file" "$work/contents" || fail "the package lacks $file"
done
outside=$(grep -Ev '^/(usr(/.*)?)?$' "$work/contents" || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"

root="$work/root"
dpkg-deb --extract "$deb" "$root"
for program in tarkino tarkino-asm tarkino-run tarkino-grade; do
  if readelf --section-headers "$root/usr/bin/$program" | grep -q '\.debug_info'; then
    fail "$program is installed with its debugging information"
  fi
done

# ---- manual pages ----
for page in tarkino tarkino-asm tarkino-run tarkino-grade; do
  rendered=$(MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$root/usr/share/man/man1/$page.1.gz" 2>"$work/man.err")
  grep -q "^NAME" <<<"$rendered" || fail "man -l $page.1.gz shows no NAME section"
  grep -q "^ *$page - " <<<"$rendered" || fail "man -l $page.1.gz does not name $page"
  [ ! -s "$work/man.err" ] || { cat "$work/man.err" >&2; fail "man -l $page.1.gz gave warnings"; }
  # As `man tarkino` finds it: by name in the manual tree.
  found=$(man -M "$root/usr/share/man" -w "$page" 2>/dev/null || true)
  [ "$found" = "$root/usr/share/man/man1/$page.1.gz" ] || fail "man -w $page finds '$found'"
done

# ---- the installed programs ----
out=$("$root/usr/bin/tarkino" --version)
[ "$out" = "tarkino $version" ] || fail "tarkino --version says '$out'"
"$root/usr/bin/tarkino" --help | grep -qF "$root/usr/share/doc/tarkino/examples" ||
  fail "tarkino --help does not name the installed examples"
# The packaged grader grades the packaged example as a student's folder.
mkdir -p "$work/clase/ana"
cp "$root/usr/share/doc/tarkino/examples/MULT.TRK" "$work/clase/ana/"
printf 'programa MULT\ncaso "3 por 4" X=3 Y=4 espera P=12\n' >"$work/MULT.CAS"
graded=$(cd "$work" && "$root/usr/bin/tarkino-grade" MULT.CAS clase/ana 2>&1) || fail "tarkino-grade failed: $graded"
grep -q '^clase/ana: ensamblado | 3 por 4: OK, ' <<<"$graded" || fail "tarkino-grade graded '$graded'"
if ! TARKINO_INSTALLED_ROOT="$root" "$runner" >"$work/run.log" 2>&1; then
  cat "$work/run.log" >&2
  fail "the installed program did not run the installed examples"
fi

# ---- a real installation, only where asked for and harmless ----
if [ "${TARKINO_DEB_INSTALL:-0}" = 1 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "not installing for real: not root"
  elif dpkg-query -W tarkino >/dev/null 2>&1; then
    echo "not installing for real: a tarkino package is installed already"
  else
    dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -i failed"; }
    [ "$(tarkino --version 2>/dev/null)" = "tarkino $version" ] || fail "the installed tarkino is not on PATH"
    [ "$(man -w tarkino 2>/dev/null)" = /usr/share/man/man1/tarkino.1.gz ] || fail "man tarkino finds no page"
    MANWIDTH=80 man tarkino 2>/dev/null | grep -q "^NAME" || fail "man tarkino shows no page"
    dpkg -r tarkino >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -r failed"; }
    [ ! -e /usr/bin/tarkino ] || fail "dpkg -r left /usr/bin/tarkino"
  fi
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "package $(basename "$deb"): all checks passed"

#!/usr/bin/env bash
# Installs the missing Debian packages of the lists named (run, test, web: scripts/packages-LIST.txt).
#
#   deps.sh [LIST...]     with no list, the run list
#
# As root it installs them with apt-get; otherwise through sudo where sudo is there and lets
# this user in. Where nobody here may install, it names what is missing and the one command
# an administrator can run, and ends with exit code 1 having installed nothing.
set -uo pipefail
here=${BASH_SOURCE[0]%/*}
[ "$here" = "${BASH_SOURCE[0]}" ] && here=.

lists=("$@")
[ ${#lists[@]} -eq 0 ] && lists=(run)

wanted=()
for list in "${lists[@]}"; do
  file="$here/packages-$list.txt"
  if [ ! -f "$file" ]; then
    echo "deps.sh: no package list '$list' (the lists are run, test and web)" >&2
    exit 2
  fi
  while read -r line; do
    line=${line%%#*}
    read -r name _ <<<"$line"
    [ -n "${name:-}" ] && wanted+=("$name")
  done <"$file"
done

missing=()
for p in "${wanted[@]}"; do
  case " ${missing[*]} " in *" $p "*) continue ;; esac
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

command_line="apt-get install -y --no-install-recommends ${missing[*]}"
cannot_install() {
  {
    echo "deps.sh: these Debian packages are missing: ${missing[*]}"
    echo "deps.sh: $1, so they were not installed."
    echo "An administrator can install them with this one command (as root):"
    echo
    echo "    apt-get update && $command_line"
    echo
  } >&2
  exit 1
}

sudo=()
if [ "$(id -u)" != 0 ]; then
  command -v sudo >/dev/null 2>&1 || cannot_install "installing needs root and sudo is not installed"
  if ! sudo -n true 2>/dev/null; then
    # Asked once for a password, only where someone is there to type it.
    [ -t 0 ] || cannot_install "installing needs root and sudo asks for a password no one can type here"
    echo "deps.sh: missing packages: ${missing[*]}; sudo asks for permission to install them."
    sudo -v || cannot_install "installing needs root and sudo did not allow it"
  fi
  sudo=(sudo)
fi

echo "deps.sh: installing ${missing[*]}"
# Through env, so that sudo, which clears the environment, still passes the setting on.
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)
if ! "${apt[@]}" update -qq || ! "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"; then
  echo "deps.sh: apt-get could not install: ${missing[*]}" >&2
  exit 1
fi

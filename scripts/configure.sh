#!/usr/bin/env bash
# Configures BUILD with the given cmake options, unless it already is: the
# same options, and no package installed or removed since (a package can
# change what cmake finds). Ninja runs cmake again by itself when a
# CMakeLists.txt changes, so a build that was configured stays right.
#
# Usage: scripts/configure.sh BUILD CMAKE-OPTION...
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=$1
shift
options=$(printf '%s\n' "$@")
stamp=$build/.configured-with
if [ -f "$build/build.ninja" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$options" ] &&
  { [ ! -e /var/lib/dpkg/status ] || [ "$stamp" -nt /var/lib/dpkg/status ]; }; then
  exit 0
fi
cmake -S . -B "$build" -G Ninja "$@" >/dev/null
printf '%s\n' "$options" >"$stamp"

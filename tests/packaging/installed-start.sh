#!/usr/bin/env bash
# An installed desktop program registers nothing for its user at start (its
# package's files do that), while the one in the build tree does, and
# -Register still registers the installed program on request.
#
# Usage: installed-start.sh BUILD-DIR BUILD-TREE-PROGRAM
set -uo pipefail

build=$1 built=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
  cat "$work/install.log"
  echo "FAIL: cmake --install"
  exit 1
}

"$prefix/bin/lumigrove-cli" new "$work/trip.lgf" >/dev/null || fail "cannot make a document"

# Starts PROGRAM ARGS... as a user whose home is HOME-NAME under the work
# folder: with a document and the flag that opens it unseen and ends, the
# whole start runs and the program ends by itself.
start() { # HOME-NAME PROGRAM ARGS...
  local home=$work/$1
  shift
  mkdir -p "$home/run"
  chmod 700 "$home/run"
  env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_DATA_DIRS HOME="$home" XDG_RUNTIME_DIR="$home/run" \
    QT_QPA_PLATFORM=offscreen timeout 60 "$@" >"$home.log" 2>&1 ||
    fail "$* failed: $(cat "$home.log")"
}
written() { # HOME-NAME
  [ -d "$work/$1/.local/share" ] && (cd "$work/$1/.local/share" && find . -type f | sed 's|^\./||' | sort)
}

start installed "$prefix/bin/lumigrove" -p "$work/trip.lgf"
files=$(written installed)
[ -z "$files" ] || fail "an installed start wrote under ~/.local/share:" $files

start built "$built" -p "$work/trip.lgf"
grep -qF "Exec=$built -dde %f" "$work/built/.local/share/applications/org.lumigrove.Lumigrove.desktop" 2>/dev/null ||
  fail "a start from the build tree did not register the built program"

start registered "$prefix/bin/lumigrove" -Register
grep -qF "Exec=$prefix/bin/lumigrove -dde %f" "$work/registered/.local/share/applications/org.lumigrove.Lumigrove.desktop" 2>/dev/null ||
  fail "-Register did not register the installed program"
[ -f "$work/registered/.local/share/mime/packages/lumigrove-document.xml" ] ||
  fail "-Register wrote no MIME package"

if ((failures)); then
  echo "$failures problem(s)"
  exit 1
fi
echo "an installed start wrote nothing under ~/.local/share; the build tree's registered itself"

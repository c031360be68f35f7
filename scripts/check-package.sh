#!/usr/bin/env bash
# CI's proof of the Debian package that `make package` left in BUILD: install
# it as a user would, run the installed programs, publish the sample with the
# installed tool, validate the installed files (desktop-file-validate and
# appstreamcli: any message fails; lintian: errors fail, warnings are
# shown), and remove the package again whatever happened, so the next run
# starts clean.
#
# Usage: scripts/check-package.sh [BUILD]   (as root: it installs the package)
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build}
export DEBIAN_FRONTEND=noninteractive

passed=0 failed=0
check() { # NAME COMMAND...: runs the command, counts and reports the outcome
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok: $name"
  else
    failed=$((failed + 1))
    echo "FAILED: $name"
  fi
}
finish() { echo "package: $passed passed, $failed failed"; }

shopt -s nullglob
debs=("$build"/lumigrove_*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  echo "check-package.sh: expected one $build/lumigrove_*.deb (make package), found ${#debs[@]}" >&2
  exit 1
fi
deb=$(realpath "${debs[0]}")
version=$(dpkg-deb -f "$deb" Version)
echo "$(basename "$deb"): $(du -k "$deb" | cut -f1) KiB, version $version"
dpkg-deb -f "$deb" Depends Recommends

work=$(mktemp -d)
remove() { dpkg -s lumigrove >/dev/null 2>&1 && apt-get purge -y -q lumigrove >/dev/null; }
trap 'remove; rm -rf "$work"; finish' EXIT
# One left by an interrupted run would make the install below a no-op.
remove

install_package() {
  apt-get install -y -q "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; return 1; }
}
check "apt-get install ./$(basename "$deb")" install_package

prints_version() { # PROGRAM
  local printed
  printed=$(QT_QPA_PLATFORM=offscreen "/usr/bin/$1" --version) && [ "$(head -n1 <<<"$printed")" = "$1 $version" ] &&
    grep -qF "License GPL-3.0-or-later" <<<"$printed" ||
    { echo "$1 --version printed '${printed:-}', the package is $version under GPL-3.0-or-later"; return 1; }
}
check "lumigrove-cli --version" prints_version lumigrove-cli
check "lumigrove --version" prints_version lumigrove

publish_sample() {
  bash examples/build-sample.sh lumigrove-cli "$work/sample" &&
    lumigrove-cli thumbnails "$work/sample/sample.lgf" --force &&
    [ -s "$work/sample/index.html" ]
}
check "publish the sample with the installed lumigrove-cli" publish_sample

# The image worker beside the module, where the programs look for it: it
# greets, and ends when its input does.
image_worker() {
  local worker=/usr/lib/lumigrove/lumigrove-image-worker greeting
  dpkg -L lumigrove | grep -qxF "$worker" && greeting=$("$worker" </dev/null) && [ "$greeting" = L ] ||
    { echo "$worker is not installed, or did not greet: '${greeting:-}'"; return 1; }
}
check "the image worker is installed beside the module" image_worker

check "desktop-file-validate and appstreamcli validate --pedantic, without a word" \
  bash scripts/validate-desktop-files.sh /usr/share

# The licence travels in the package's copyright file, machine-readable.
licence() {
  local copyright=/usr/share/doc/lumigrove/copyright
  dpkg -L lumigrove | grep -qxF "$copyright" &&
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright" &&
    grep -qx 'License: GPL-3+' "$copyright" &&
    grep -q '<project_license>GPL-3.0-or-later</project_license>' /usr/share/metainfo/org.lumigrove.Lumigrove.metainfo.xml
}
check "the licence: GPL-3.0-or-later in the copyright file and the metadata" licence

check "lintian" lintian --fail-on error --display-info "$deb"

[ "$failed" -eq 0 ]

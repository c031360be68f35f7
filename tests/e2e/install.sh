#!/usr/bin/env bash
# Installs what the browser tests need on a Debian machine: Chromium, Node.js
# with npm, a font for the pages, then the npm packages pinned in
# package-lock.json. Safe to run again: what is already there is kept.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export DEBIAN_FRONTEND=noninteractive
sudo=
[ "$(id -u)" -eq 0 ] || sudo=sudo

need=()
[ -x /usr/bin/chromium ] || need+=(chromium)
command -v node >/dev/null || need+=(nodejs)
# npm only when missing: a Node.js from elsewhere brings its own, and Debian's
# npm package would pull in Debian's nodejs over it.
command -v npm >/dev/null || need+=(npm)
dpkg -s fonts-dejavu-core >/dev/null 2>&1 || need+=(fonts-dejavu-core)

if [ ${#need[@]} -gt 0 ]; then
  echo "e2e install: apt-get install ${need[*]}"
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${need[@]}"
fi

# npm ci only when a locked package is not already in place, so a machine
# that has them does not need the registry again.
version() { # the version of npm package $1 in file $2 (a lock or a package.json)
  node -e 'const f = require(process.argv[1]); const p = process.argv[2];
           try { console.log(f.packages ? f.packages["node_modules/" + p].version : f.version) }
           catch { console.log("none") }' "$2" "$1"
}
locked=$(version playwright-core "$here/package-lock.json")
for package in playwright-core axe-core lighthouse; do
  if [ "$(version $package "$here/node_modules/$package/package.json")" != "$(version $package "$here/package-lock.json")" ]; then
    echo "e2e install: npm ci ($package $(version $package "$here/package-lock.json"))"
    (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
    break
  fi
done
echo "e2e install: ready (chromium $(/usr/bin/chromium --version 2>/dev/null | awk '{print $2}'), node $(node --version), playwright-core $locked)"

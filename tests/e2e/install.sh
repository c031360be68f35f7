#!/usr/bin/env bash
# Installs what the browser test needs on a Debian machine: Chromium, Node.js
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

# npm ci only when the locked playwright-core is not already in place, so a
# machine that has it does not need the registry again.
locked=$(node -e 'console.log(require(process.argv[1]).packages["node_modules/playwright-core"].version)' \
  "$here/package-lock.json")
installed=$(node -e 'try { console.log(require(process.argv[1]).version) } catch { console.log("none") }' \
  "$here/node_modules/playwright-core/package.json")
if [ "$installed" != "$locked" ]; then
  echo "e2e install: npm ci (playwright-core $locked)"
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
fi
echo "e2e install: ready (chromium $(/usr/bin/chromium --version 2>/dev/null | awk '{print $2}'), node $(node --version), playwright-core $locked)"

#!/usr/bin/env bash
# The main job: build the sample gallery document in BUILD/sample, then open it
# in the desktop program. Without a display the sample is published headless
# and the script says where it went.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build}
bash examples/build-sample.sh "$build/src/cli/lumigrove-cli" "$PWD/$build/sample"
# The same gallery as one folder to put on the web.
"$build/src/cli/lumigrove-cli" export "$PWD/$build/sample/sample.lgf" "$PWD/$build/sample-site"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Opening $PWD/$build/sample/sample.lgf in Lumigrove"
  exec "$build/src/app/lumigrove" "$PWD/$build/sample/sample.lgf"
fi
echo "No display: the sample was published headless (open $PWD/$build/sample/index.html)"
echo "and exported as a site of its own (open $PWD/$build/sample-site/index.html)."

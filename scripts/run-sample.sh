#!/usr/bin/env bash
# The main job: publish the bundled sample gallery into BUILD/sample and say
# where it went.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build}
bash examples/build-sample.sh "$build/src/cli/lumigrove-cli" "$PWD/$build/sample"

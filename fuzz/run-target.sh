#!/usr/bin/env bash
# Usage: run-target.sh BINARY SEED_DIR WORK_DIR SECONDS [DICTIONARY]
#
# One fuzz target as the test suite runs it: every committed seed once (so a
# seed saved from a finding keeps failing until the fault is fixed), then
# SECONDS of fuzzing on a fresh copy of the seeds in WORK_DIR, never in the
# source tree. Any finding exits non-zero; its input lands in
# WORK_DIR/artifacts.
set -euo pipefail

if [[ $# -lt 4 || $# -gt 5 ]]; then
  sed -n '2p' "$0" >&2
  exit 2
fi
binary=$1 seeds=$2 work=$3 seconds=$4 dict=${5:-}

if [[ -z ${ASAN_SYMBOLIZER_PATH:-} && -x /usr/lib/llvm-14/bin/llvm-symbolizer ]]; then
  export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
fi
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
cp "$seeds"/* "$work/corpus/"

options=(-rss_limit_mb=2048 -timeout=10 "-artifact_prefix=$work/artifacts/")
if [[ -n $dict ]]; then
  options+=("-dict=$dict")
fi

echo "== $(basename "$binary"): the seeds once"
"$binary" "${options[@]}" "$seeds"/*

echo "== $(basename "$binary"): fuzzing for ${seconds}s"
"$binary" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 "$work/corpus"

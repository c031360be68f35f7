#!/usr/bin/env bash
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
#
# A long fuzzing run: each TARGET (document_read, path_rules, link_encoding,
# photo_metadata; default all) for SECONDS (default 600) on every core, one
# after another.
# Builds build-fuzz with clang and the sanitizers first if needed. The corpus
# of each target grows in build-fuzz/fuzz-corpus/TARGET, seeded from the
# committed fuzz/corpus/TARGET, so the next run starts where this one ended.
# Findings land in build-fuzz/fuzz-artifacts/TARGET, full output in
# build-fuzz/fuzz-logs/TARGET.log. Exits non-zero when a run found something.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
all_targets=(document_read path_rules link_encoding photo_metadata)

usage() {
  awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0" >&2
  exit 2
}

seconds=${1:-600}
[[ $seconds =~ ^[0-9]+$ && $seconds -gt 0 ]] || usage
[[ $# -gt 0 ]] && shift
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
  [[ " ${all_targets[*]} " == *" $t "* ]] || { echo "unknown target: $t" >&2; usage; }
done

cores=$(nproc)

if [[ ! -f $build/build.ninja ]] || ! grep -q '^LUMIGROVE_BUILD_FUZZ:BOOL=ON' "$build/CMakeCache.txt"; then
  CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLUMIGROVE_SANITIZE=ON -DLUMIGROVE_BUILD_FUZZ=ON -DLUMIGROVE_BUILD_DESKTOP=OFF -DLUMIGROVE_BUILD_BENCH=OFF
fi
cmake --build "$build" -j "$cores" --target "${targets[@]/%/_fuzz}"

if [[ -z ${ASAN_SYMBOLIZER_PATH:-} && -x /usr/lib/llvm-14/bin/llvm-symbolizer ]]; then
  export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
fi
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

mkdir -p "$build/fuzz-logs"
declare -A runs rate statuses found
for t in "${targets[@]}"; do
  corpus=$build/fuzz-corpus/$t
  artifacts=$build/fuzz-artifacts/$t
  log=$build/fuzz-logs/$t.log
  mkdir -p "$corpus" "$artifacts"
  for seed in "$root/fuzz/corpus/$t/"*; do
    [[ -e $corpus/$(basename "$seed") ]] || cp "$seed" "$corpus/"
  done
  options=(-fork="$cores" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10
           -artifact_prefix="$artifacts/" -print_final_stats=1)
  [[ $t == document_read ]] && options+=(-dict="$root/fuzz/document.dict")
  [[ $t == photo_metadata ]] && options+=(-dict="$root/fuzz/photo_metadata.dict")

  echo "== $t: ${seconds}s on $cores cores, corpus $(ls "$corpus" | wc -l) files (log: $log)"
  stamp=$(mktemp)
  start=$(date +%s)
  status=0
  "$build/fuzz/${t}_fuzz" "${options[@]}" "$corpus" >"$log" 2>&1 || status=$?
  elapsed=$(($(date +%s) - start))

  # Fork mode reports "#RUNS: cov: ..." after every job; the last one counts all.
  total=$(grep -oE '^#[0-9]+:' "$log" | tail -1 | tr -d '#:' || true)
  runs[$t]=${total:-0}
  rate[$t]=$((${total:-0} / (elapsed > 0 ? elapsed : 1)))
  statuses[$t]=$status
  found[$t]=$(find "$artifacts" -type f -newer "$stamp" | sort)
  rm -f "$stamp"
  if [[ $status -ne 0 ]]; then
    grep -E 'ERROR|_fuzz: |SUMMARY' "$log" | head -5 || true
  fi
done

echo
echo "== summary"
failed=0
for t in "${targets[@]}"; do
  printf '%-14s %12s executions  %7s exec/s  exit %s  corpus %s files\n' "$t" "${runs[$t]}" "${rate[$t]}" \
    "${statuses[$t]}" "$(ls "$build/fuzz-corpus/$t" | wc -l)"
  if [[ -n ${found[$t]} ]]; then
    echo "  findings:"
    sed 's/^/    /' <<<"${found[$t]}"
    failed=1
  elif [[ ${statuses[$t]} -ne 0 ]]; then
    echo "  the run failed without saving an input: see build-fuzz/fuzz-logs/$t.log"
    failed=1
  fi
done
exit $failed

#!/usr/bin/env bash
# Runs the publishing benchmark on each folder given (default: the system's
# temporary folder and /dev/shm, a disk file system and tmpfs on most Linux
# machines), several repetitions interleaved at random so that a slow spell
# of a shared machine falls on every benchmark alike, and prints the medians
# of wall and CPU time with the ratios that matter:
#   first publish / create-and-write the same files   (limit 1.3)
#   re-publish / truncate-and-write the same files    (context: a page that
#                                                      is there is replaced
#                                                      whole, by rename, never
#                                                      cut short in place)
#   unchanged publish / first publish                 (limit 0.2)
#   unchanged publish / re-publish
#   unchanged publish without its record / first publish
#                                                      (context: the record lost,
#                                                      or the pages touched since)
#   re-publish / replace the same files by rename      (context: the least a
#                                                      whole-page replacement costs)
#
# Usage: bench/publish-bench.sh [-b HTML_BENCH] [-r REPETITIONS] [-o OUT_FOLDER] [FOLDER...]
set -euo pipefail

bench=build/bench/html/html_bench
reps=5
out=""
while getopts "b:r:o:h" opt; do
  case $opt in
    b) bench=$OPTARG ;;
    r) reps=$OPTARG ;;
    o) out=$OPTARG ;;
    *) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 64 ;;
  esac
done
shift $((OPTIND - 1))
folders=("$@")
if ((${#folders[@]} == 0)); then
  folders=("${TMPDIR:-/tmp}" /dev/shm)
fi
if [ ! -x "$bench" ]; then
  echo "no benchmark at $bench (build the html_bench target, or give -b)" >&2
  exit 1
fi
if [ -z "$out" ]; then
  out=$(mktemp -d "${TMPDIR:-/tmp}/publish-bench.XXXXXX")
fi
mkdir -p "$out"

for folder in "${folders[@]}"; do
  name=$(echo "$folder" | tr -c 'A-Za-z0-9\n' '_')
  csv="$out/$name.csv"
  echo "== $folder" >&2
  LUMIGROVE_BENCH_DIR="$folder" "$bench" \
    --benchmark_repetitions="$reps" \
    --benchmark_enable_random_interleaving=true \
    --benchmark_format=csv >"$csv" 2>"$out/$name.log"
  grep -E '^(bench_dir|file_system):' "$out/$name.log" >&2 || true
  if grep -q ',true,' "$csv"; then
    echo "a benchmark stopped with an error:" >&2
    grep ',true,' "$csv" >&2
    exit 1
  fi
  # Median rows: name,iterations,real_time,cpu_time,unit,... ; the name is
  # BM_X/min_time:.../real_time_median.
  awk -F, -v reps="$reps" '
    $1 ~ /_median"$/ {
      n = $1; gsub(/"/, "", n); sub(/\/.*/, "", n); sub(/^BM_/, "", n)
      wall[n] = $3; cpu[n] = $4; unit = $5; fs = $8; gsub(/"/, "", fs)
    }
    function ratio(a, b, limit,   w, c) {
      if (!(a in wall) || !(b in wall) || wall[b] == 0 || cpu[b] == 0) return
      w = wall[a] / wall[b]; c = cpu[a] / cpu[b]
      printf "  %-19s / %-24s wall %6.2f  cpu %6.2f%s\n", a, b, w, c, limit == "" ? "" : "   (limit " limit ")"
    }
    END {
      printf "medians of %s repetitions on %s, in %s:\n", reps, fs, unit
      split("PublishChanged WriteSameFilesOverOld ReplaceSameFilesByRename PublishFirst WriteSameFilesNew PublishUnchanged PublishUnchangedUnrecorded", order, " ")
      for (i = 1; i in order; ++i)
        if (order[i] in wall) printf "  %-26s wall %10.1f  cpu %10.1f\n", order[i], wall[order[i]], cpu[order[i]]
      print "ratios:"
      ratio("PublishChanged", "WriteSameFilesOverOld", "")
      ratio("PublishFirst", "WriteSameFilesNew", "1.3")
      ratio("PublishUnchanged", "PublishFirst", "0.2")
      ratio("PublishUnchanged", "PublishChanged", "")
      ratio("PublishUnchangedUnrecorded", "PublishFirst", "")
      ratio("PublishChanged", "ReplaceSameFilesByRename", "")
      ratio("ReplaceSameFilesByRename", "WriteSameFilesOverOld", "")
    }' "$csv"
done
echo "(all output in $out)" >&2

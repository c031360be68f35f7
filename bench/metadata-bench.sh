#!/usr/bin/env bash
# Reading what photographs say about themselves (date taken, title,
# description) from the headers of the same generated photographs: 1,000
# JPEGs of 1600x1067 (thumbs_bench generate), which exiftool then gives a
# camera's EXIF (bench/camera-exif.sh: exposure, lens, GPS, a preview
# image), an XMP title and description in two languages and IPTC in UTF-8,
# made once into a cache folder outside the work tree and kept. The
# contenders, in a new random order each repetition:
#   ours     metadata_bench: ReadPhotoMetadata over every photo, one
#            process, a thread for each processor it may use
#   vips-1   vipsheader -a, every file in one process (it reads the header
#            and prints every field, the EXIF parsed into them)
#   vips-N   vipsheader -a, the files split into JOBS processes (xargs -P)
# The photos are read once before the first run, so every contender finds
# them in the page cache. Prints the medians of wall time, CPU time
# (user+sys of every process) and peak memory (the maximum resident set
# size that /usr/bin/time reports, of the largest single process), then
# the ratios of wall time, PASS or OVER:
#   ours / the faster vipsheader   (limit 1.5)
# -p CPUS runs every contender on those processors alone (taskset -c 8,9:
# two cores); JOBS is then their number. -n COUNT takes that many photos
# instead, for a quick try.
#
# Usage: bench/metadata-bench.sh [-b METADATA_BENCH] [-g THUMBS_BENCH] [-n COUNT] [-r REPETITIONS] [-p CPUS] [-d CACHE_FOLDER]
set -euo pipefail
export LC_ALL=C # a decimal point in every time

bench=build/bench/thumbs/metadata_bench
generator=build/bench/thumbs/thumbs_bench
count=1000
reps=5
cpus=""
cache=${LUMIGROVE_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lumigrove-bench}
while getopts "b:g:n:r:p:d:h" opt; do
  case $opt in
    b) bench=$OPTARG ;;
    g) generator=$OPTARG ;;
    n) count=$OPTARG ;;
    r) reps=$OPTARG ;;
    p) cpus=$OPTARG ;;
    d) cache=$OPTARG ;;
    *) sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//'; exit 64 ;;
  esac
done
if [ ! -x "$bench" ]; then
  echo "no benchmark at $bench (build the metadata_bench target, or give -b)" >&2
  exit 1
fi
if [ ! -x "$generator" ]; then
  echo "no photo generator at $generator (build the thumbs_bench target, or give -g)" >&2
  exit 1
fi
# shellcheck source=bench/bench-support.sh
source "$(dirname "$0")/bench-support.sh"
require_tools /usr/bin/time /usr/bin/vipsheader /usr/bin/vipsthumbnail /usr/bin/exiftool
pin_processors "$cpus"
jobs=$("${pin[@]}" nproc)

work=$(mktemp -d "${TMPDIR:-/tmp}/metadata-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
folder=$cache/metadata-1600x1067-$count
"$generator" generate "$folder" "$count"
# shellcheck source=bench/camera-exif.sh
source "$(dirname "$0")/camera-exif.sh"
camera_exif "$folder" "$work" \
  -XMP-dc:Title='Evening at the harbour' -XMP-dc:Title-de='Abend am Hafen' \
  -XMP-dc:Description='Boats coming in as the light goes, seen from the pier' \
  -XMP-dc:Description-de='Boote kommen herein, vom Pier aus gesehen' \
  -XMP-dc:Creator='Bench' -XMP-dc:Subject='harbour' -XMP-dc:Subject='boats' \
  -IPTC:CodedCharacterSet=UTF8 -IPTC:ObjectName='Evening at the harbour' \
  -IPTC:Caption-Abstract='Boats coming in as the light goes, seen from the pier' \
  -IPTC:Keywords='harbour' -IPTC:Keywords='boats' -IPTC:City='Zürich' -IPTC:By-line='Bench'
list=$work/list
find "$folder" -maxdepth 1 -name 'photo*.jpg' -print0 | sort -z >"$list"
found=$(tr -cd '\0' <"$list" | wc -c)
if [ "$found" -ne "$count" ]; then
  echo "$folder holds $found photos, not $count" >&2
  exit 1
fi
per_process=$(( (count + jobs - 1) / jobs ))
xargs -0 -a "$list" cat >/dev/null
# What ours must find in every photo, or the benchmark would time a failure.
"$bench" "$folder" >"$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }
grep -q "^$count pictures: $count readable, $count dated by the camera, $count captioned" "$work/log" ||
  { cat "$work/log" >&2; exit 1; }
fields=$(/usr/bin/vipsheader -a "$folder/photo00000.jpg" | wc -l)
echo "$count photos of 1600x1067 with EXIF, XMP and IPTC, $(du -sh "$folder" | cut -f1) in $folder;" \
     "vipsheader -a prints $fields lines for each" >&2

# NAME: runs the contender under /usr/bin/time and writes "wall user sys
# peak" to $stats, the wall time to the microsecond.
stats=$work/stats
timed() {
  local cmd start end status=0
  case $1 in
    ours) cmd=("$bench" "$folder") ;;
    vips-1) cmd=(xargs -0 -a "$list" /usr/bin/vipsheader -a) ;;
    vips-N) cmd=(xargs -0 -a "$list" -P "$jobs" -n "$per_process" /usr/bin/vipsheader -a) ;;
  esac
  start=$EPOCHREALTIME
  /usr/bin/time -f '%U %S %M' -o "$stats" "${pin[@]}" "${cmd[@]}" >"$work/out" 2>&1 || status=$?
  end=$EPOCHREALTIME
  if [ "$status" -ne 0 ]; then
    echo "$1 failed (exit status $status):" >&2
    tail -n 20 "$work/out" >&2
    exit 1
  fi
  local user sys rss
  read -r user sys rss <"$stats"
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }') $user $sys $rss" >"$stats"
}

results=$work/results
: >"$results"
for ((r = 1; r <= reps; ++r)); do
  for name in $(printf '%s\n' ours vips-1 vips-N | shuf); do
    timed "$name"
    read -r wall user sys rss <"$stats"
    echo "$name $wall $user $sys $rss" >>"$results"
    echo "run $r: $name wall ${wall}s cpu $(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')s peak ${rss}KB" >&2
  done
done

where="all $jobs processors"
[ -n "$cpus" ] && where="processors $cpus"
awk -v reps="$reps" -v count="$count" -v jobs="$jobs" -v where="$where" '
  { wall[$1] = wall[$1] " " $2; cpu[$1] = cpu[$1] " " ($3 + $4); rss[$1] = rss[$1] " " $5 }
  function median(s,   a, n, i, j, t) {
    n = split(s, a, " ")
    for (i = 2; i <= n; ++i) for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  function verdict(ratio, limit) { return ratio <= limit ? "PASS" : "OVER" }
  END {
    printf "%d photos of 1600x1067, on %s (%d jobs), medians of %d runs:\n", count, where, jobs, reps
    split("ours vips-1 vips-N", order, " ")
    for (i = 1; i <= 3; ++i) {
      n = order[i]; w[n] = median(wall[n]); c[n] = median(cpu[n])
      printf "  %-7s wall %7.3f s  cpu %7.3f s  peak %7.1f MB\n", n, w[n], c[n], median(rss[n]) / 1024
    }
    best = w["vips-1"] < w["vips-N"] ? "vips-1" : "vips-N"
    r = w["ours"] / w[best]
    print "ratios of wall time:"
    printf "  ours / %-8s %6.3f  (the faster vipsheader; limit 1.5)  %s   cpu %6.3f\n", best, r, verdict(r, 1.5),
           c["ours"] / c[best]
    printf "  ours / vips-1   %6.3f\n", w["ours"] / w["vips-1"]
    printf "  ours / vips-N   %6.3f\n", w["ours"] / w["vips-N"]
  }' "$results"

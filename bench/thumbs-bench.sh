#!/usr/bin/env bash
# Thumbnails of the same generated photographs (1600x1067 JPEG, made once
# into a cache folder outside the work tree and kept) by:
#   ours        thumbs_bench: MakeThumbnails, one process, JOBS threads
#   vips-1      vipsthumbnail, every file in one process (it works on one
#               file at a time, with libvips' own threads inside)
#   vips-N      vipsthumbnail, the files split into JOBS processes (xargs -P)
#   magick      ImageMagick's convert -thumbnail 240x240, one process per
#               file, JOBS at a time (xargs -P)
# all fitting 240x240. Old thumbnails are deleted before every run; the
# repetitions run the four in a new random order each time, so a slow spell
# of a shared machine falls on all alike. Prints the medians of wall time,
# CPU time and peak memory (the maximum resident set size that
# `/usr/bin/time -v` reports, of the largest single process), then
#   ours / the faster vipsthumbnail   (limit 1.2)
#   magick / ours                     (how much faster than before)
#
# Usage: bench/thumbs-bench.sh [-b THUMBS_BENCH] [-n COUNT] [-r REPETITIONS] [-j JOBS] [-d PHOTO_FOLDER]
set -euo pipefail

bench=build/bench/thumbs/thumbs_bench
count=1000
reps=5
jobs=$(nproc)
folder=""
while getopts "b:n:r:j:d:h" opt; do
  case $opt in
    b) bench=$OPTARG ;;
    n) count=$OPTARG ;;
    r) reps=$OPTARG ;;
    j) jobs=$OPTARG ;;
    d) folder=$OPTARG ;;
    *) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 64 ;;
  esac
done
if [ ! -x "$bench" ]; then
  echo "no benchmark at $bench (build the thumbs_bench target, or give -b)" >&2
  exit 1
fi
# /usr/bin/convert by its full name: another convert may come first on PATH.
# shellcheck source=bench/bench-support.sh
source "$(dirname "$0")/bench-support.sh"
require_tools /usr/bin/time /usr/bin/vipsthumbnail /usr/bin/convert
if [ -z "$folder" ]; then
  cache=${LUMIGROVE_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lumigrove-bench}
  folder=$cache/thumbs-1600x1067-$count
fi

"$bench" generate "$folder" "$count"
list=$(mktemp "${TMPDIR:-/tmp}/thumbs-bench.XXXXXX")
results=$(mktemp "${TMPDIR:-/tmp}/thumbs-bench.XXXXXX")
stats=$(mktemp "${TMPDIR:-/tmp}/thumbs-bench.XXXXXX")
trap 'rm -f "$list" "$results" "$stats"' EXIT
find "$folder" -maxdepth 1 -name 'photo*.jpg' -print0 | sort -z >"$list"
per_process=$(( (count + jobs - 1) / jobs ))

vips_output='tn_%s.jpg[Q=85,strip]' # beside each photo, as ours
timed() { # NAME: runs it under /usr/bin/time, which writes to $stats
  local cmd
  case $1 in
    ours) cmd=("$bench" make -t "$jobs" -s 240 "$folder") ;;
    vips-1) cmd=(xargs -0 -a "$list" /usr/bin/vipsthumbnail -s 240 -o "$vips_output") ;;
    vips-N) cmd=(xargs -0 -a "$list" -P "$jobs" -n "$per_process" /usr/bin/vipsthumbnail -s 240 -o "$vips_output") ;;
    magick) cmd=(xargs -0 -a "$list" -P "$jobs" -n 1 sh -c
                 '/usr/bin/convert "$1" -thumbnail 240x240 "${1%/*}/tn_${1##*/}"' sh) ;;
  esac
  # wall seconds, user and system CPU seconds, peak resident kilobytes
  /usr/bin/time -f '%e %U %S %M' -o "$stats" "${cmd[@]}" >/dev/null
}

for ((r = 1; r <= reps; ++r)); do
  for name in $(printf '%s\n' ours vips-1 vips-N magick | shuf); do
    find "$folder" -maxdepth 1 -name 'tn_*' -delete
    sync
    timed "$name"
    made=$(find "$folder" -maxdepth 1 -name 'tn_*' | wc -l)
    if [ "$made" -ne "$count" ]; then
      echo "$name made $made thumbnails of $count" >&2
      exit 1
    fi
    read -r wall user sys rss <"$stats"
    echo "$name $wall $user $sys $rss" >>"$results"
    echo "run $r: $name wall ${wall}s peak ${rss}KB" >&2
  done
done
find "$folder" -maxdepth 1 -name 'tn_*' -delete

awk -v reps="$reps" -v count="$count" -v jobs="$jobs" '
  { wall[$1] = wall[$1] " " $2; cpu[$1] = cpu[$1] " " ($3 + $4); rss[$1] = rss[$1] " " $5 }
  function median(s,   a, n, i, j, t) {
    n = split(s, a, " ")
    for (i = 2; i <= n; ++i) for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  END {
    printf "%d photos of 1600x1067, %d jobs, medians of %d runs:\n", count, jobs, reps
    split("ours vips-1 vips-N magick", order, " ")
    for (i = 1; i <= 4; ++i) {
      n = order[i]; w[n] = median(wall[n])
      printf "  %-7s wall %7.2f s  cpu %7.2f s  peak %7.1f MB\n", n, w[n], median(cpu[n]), median(rss[n]) / 1024
    }
    best = w["vips-1"] < w["vips-N"] ? "vips-1" : "vips-N"
    print "ratios of wall time:"
    printf "  ours / %-8s %6.2f   (the faster vipsthumbnail; limit 1.2)\n", best, w["ours"] / w[best]
    printf "  ours / vips-1   %6.2f\n", w["ours"] / w["vips-1"]
    printf "  ours / vips-N   %6.2f\n", w["ours"] / w["vips-N"]
    printf "  magick / ours   %6.2f\n", w["magick"] / w["ours"]
  }' "$results"

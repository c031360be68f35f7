#!/usr/bin/env bash
# An exported site beside the same pictures made by vipsthumbnail, over
# generated photographs (made once into a cache folder outside the work
# tree and kept):
#   small   1,000 photos of 1600x1067 (the web copies keep that size)
#   large     200 photos of 6000x4000 (the web copies shrink to 2048x1365)
# The photos are textured and grainy JPEGs at quality 90 (libvips), which
# exiftool then gives a camera's EXIF: maker, model, exposure, lens,
# Orientation=1, a GPS position and a small preview image. A web copy
# carries no metadata, so every one of them is encoded again, as a real
# camera's pictures are, rather than copied byte for byte.
# The contenders, in a new random order each repetition:
#   ours    lumigrove-cli export doc.lgf OUT, the document listing every
#           photo, OUT removed first
#   vips    two vipsthumbnail processes started together over every photo,
#           one making the thumbnails (-s 240), one the web copies
#           (-s '2048x2048>', never enlarged), both at Q=85 and stripped as
#           ours are; timed until both are done
#   again   lumigrove-cli export once more over an export of ours, nothing
#           changed (it must write nothing)
# Prints the medians of wall time, CPU time (user+sys of every process) and
# peak memory (the maximum resident set size that /usr/bin/time reports;
# for vips the two processes' peaks added, as they run at once), then the
# ratios of wall time with their limits, PASS or OVER:
#   ours / vips    (limit 1.2, each set)
#   again / ours   (limit 0.05, each set)
# -p CPUS runs every contender on those processors alone (taskset -c 0,1:
# two cores, as on a small CI machine). -n COUNT takes that many photos in
# each set instead, for a quick try.
#
# Usage: bench/export-bench.sh [-c LUMIGROVE_CLI] [-g THUMBS_BENCH] [-s small|large|both] [-n COUNT] [-r REPETITIONS] [-p CPUS] [-d CACHE_FOLDER] [-o WORK_FOLDER]
set -euo pipefail
export LC_ALL=C # a decimal point in every time

cli=build/src/cli/lumigrove-cli
generator=build/bench/thumbs/thumbs_bench
chosen=both
count=""
reps=5
cpus=""
cache=${LUMIGROVE_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lumigrove-bench}
work=""
while getopts "c:g:s:n:r:p:d:o:h" opt; do
  case $opt in
    c) cli=$OPTARG ;;
    g) generator=$OPTARG ;;
    s) chosen=$OPTARG ;;
    n) count=$OPTARG ;;
    r) reps=$OPTARG ;;
    p) cpus=$OPTARG ;;
    d) cache=$OPTARG ;;
    o) work=$OPTARG ;;
    *) sed -n '2,31p' "$0" | sed 's/^# \{0,1\}//'; exit 64 ;;
  esac
done
case $chosen in
  small) sets=(small) ;;
  large) sets=(large) ;;
  both) sets=(small large) ;;
  *) echo "-s takes small, large or both, not $chosen" >&2; exit 64 ;;
esac
if [ ! -x "$cli" ]; then
  echo "no lumigrove-cli at $cli (build the lumigrove-cli target, or give -c)" >&2
  exit 1
fi
if [ ! -x "$generator" ]; then
  echo "no photo generator at $generator (build the thumbs_bench target, or give -g)" >&2
  exit 1
fi
# shellcheck source=bench/bench-support.sh
source "$(dirname "$0")/bench-support.sh"
require_tools /usr/bin/time /usr/bin/vipsthumbnail /usr/bin/vipsheader /usr/bin/exiftool
pin_processors "$cpus"
cli=$(realpath "$cli")
# vipsthumbnail puts a relative output name beside each photo: the site's
# folders are given whole.
if [ -z "$work" ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/export-bench.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"
work=$(realpath "$work")

# camera_exif FOLDER WORK: the photos get a camera's EXIF, once.
# shellcheck source=bench/camera-exif.sh
source "$(dirname "$0")/camera-exif.sh"

# NAME SITE: runs the contender under /usr/bin/time and writes "wall user
# sys peak" to $stats, the wall time to the microsecond (an unchanged
# export takes a few milliseconds, below what /usr/bin/time tells); its
# output goes to $log.
stats=$work/stats
log=$work/log
timed() {
  local site=$2 start end status=0
  start=$EPOCHREALTIME
  case $1 in
    ours|again)
      /usr/bin/time -f '%U %S %M' -o "$stats" "${pin[@]}" "$cli" export "$doc" "$site" >"$log" 2>&1 || status=$? ;;
    vips)
      # The CPU time of both is the shell's children's; the peak of each
      # is its own, added.
      # shellcheck disable=SC2016 # the inner shell expands them
      /usr/bin/time -f '%U %S %M' -o "$stats" "${pin[@]}" bash -c '
        site=$1 peaks=$2; shift 2
        /usr/bin/time -f %M -o "$peaks.tn" /usr/bin/vipsthumbnail -s 240 -o "$site/tn_%s.jpg[Q=85,strip]" "$@" & tn=$!
        /usr/bin/time -f %M -o "$peaks.web" /usr/bin/vipsthumbnail -s "2048x2048>" -o "$site/%s.jpg[Q=85,strip]" "$@" & web=$!
        wait $tn; first=$?; wait $web; second=$?
        [ $first -eq 0 ] && [ $second -eq 0 ]' bash "$site" "$work/peak" "${photos[@]}" >"$log" 2>&1 || status=$? ;;
  esac
  end=$EPOCHREALTIME
  if [ "$status" -ne 0 ]; then
    echo "$1 failed (exit status $status):" >&2
    cat "$log" >&2
    exit 1
  fi
  local user sys rss
  read -r user sys rss <"$stats"
  if [ "$1" = vips ]; then
    rss=$(( $(tail -n 1 "$work/peak.tn") + $(tail -n 1 "$work/peak.web") ))
  fi
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }') $user $sys $rss" >"$stats"
}

results=$work/results
: >"$results"
: >"$work/sets"
for set in "${sets[@]}"; do
  case $set in
    small) size=1600x1067 n=${count:-1000} ;;
    large) size=6000x4000 n=${count:-200} ;;
  esac
  folder=$cache/export-$size-$n
  "$generator" generate "$folder" "$n" "$size"
  camera_exif "$folder" "$work"
  photos=("$folder"/photo*.jpg)
  if [ "${#photos[@]}" -ne "$n" ]; then
    echo "$folder holds ${#photos[@]} photos, not $n" >&2
    exit 1
  fi

  doc=$work/$set.lgf
  rm -rf "$doc" "$work/style" "$work/ours" "$work/vips" "$work/again"
  if ! { "$cli" new "$doc" --site "$work/style" --title Bench && "$cli" add "$doc" "${photos[@]}"; } >"$log" 2>&1; then
    echo "the document could not be made:" >&2
    cat "$log" >&2
    exit 1
  fi
  # The site that "again" exports over, made untimed; it also brings the
  # photos into the page cache for every contender alike.
  timed again "$work/again"
  grep -q ' (0 unchanged)' "$log" || { cat "$log" >&2; exit 1; }
  first=${photos[0]##*/}
  if cmp -s "${photos[0]}" "$work/again/photos/$first"; then
    echo "the web copy of $first is the photo's own bytes: the benchmark would time a copy" >&2
    exit 1
  fi
  if /usr/bin/exiftool -q -q -s3 -GPSLatitude "$work/again/photos/$first" | grep -q .; then
    echo "the web copy of $first still has its GPS position" >&2
    exit 1
  fi
  width=$(/usr/bin/vipsheader -f width "${photos[0]}")
  height=$(/usr/bin/vipsheader -f height "${photos[0]}")
  web=$work/again/photos/$first
  echo "$set: $n photos of ${width}x$height, $(du -sh "$folder" | cut -f1) in $folder;" \
       "a web copy is $(/usr/bin/vipsheader -f width "$web")x$(/usr/bin/vipsheader -f height "$web")" >&2

  for ((r = 1; r <= reps; ++r)); do
    for name in $(printf '%s\n' ours vips again | shuf); do
      case $name in
        ours) rm -rf "$work/ours" ;;
        vips) rm -rf "$work/vips"; mkdir "$work/vips" ;;
      esac
      sync
      timed "$name" "$work/$name"
      case $name in
        ours)
          made=$(find "$work/ours/photos" -maxdepth 1 -name '*.jpg' | wc -l)
          [ "$made" -eq $((2 * n)) ] || { echo "ours made $made pictures of $((2 * n))" >&2; cat "$log" >&2; exit 1; } ;;
        vips)
          made=$(find "$work/vips" -maxdepth 1 -name '*.jpg' | wc -l)
          [ "$made" -eq $((2 * n)) ] || { echo "vips made $made pictures of $((2 * n))" >&2; cat "$log" >&2; exit 1; } ;;
        again)
          # "Exported T files (U unchanged)": all of them unchanged.
          total="" unchanged=""
          read -r total unchanged < <(sed -n 's/^Exported \([0-9]*\) files (\([0-9]*\) unchanged).*/\1 \2/p' "$log") || true
          if [ -z "$total" ] || [ "$total" -ne "$unchanged" ]; then
            echo "again wrote files:" >&2; cat "$log" >&2; exit 1
          fi ;;
      esac
      read -r wall user sys rss <"$stats"
      echo "$set $name $wall $user $sys $rss" >>"$results"
      echo "$set run $r: $name wall ${wall}s cpu $(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')s peak ${rss}KB" >&2
    done
  done
  rm -rf "$work/ours" "$work/vips" "$work/again"
  echo "$set $n $width $height" >>"$work/sets"
done

where="all $(nproc) cores"
[ -n "$cpus" ] && where="processors $cpus"
awk -v reps="$reps" -v where="$where" '
  FILENAME ~ /sets$/ { order[++sets] = $1; n[$1] = $2; size[$1] = $3 "x" $4; next }
  { key = $1 " " $2; wall[key] = wall[key] " " $3; cpu[key] = cpu[key] " " ($4 + $5); rss[key] = rss[key] " " $6 }
  function median(s,   a, k, i, j, t) {
    k = split(s, a, " ")
    for (i = 2; i <= k; ++i) for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
  }
  function verdict(ratio, limit) { return ratio <= limit ? "PASS" : "OVER" }
  END {
    for (s = 1; s <= sets; ++s) {
      set = order[s]
      printf "%s: %d photos of %s, on %s, medians of %d runs:\n", set, n[set], size[set], where, reps
      split("ours vips again", names, " ")
      for (i = 1; i <= 3; ++i) {
        key = set " " names[i]; w[names[i]] = median(wall[key]); c[names[i]] = median(cpu[key])
        printf "  %-6s wall %8.3f s  cpu %8.2f s  peak %7.1f MB%s\n", names[i], w[names[i]], c[names[i]],
               median(rss[key]) / 1024, names[i] == "vips" ? " (both processes)" : ""
      }
      r1 = w["ours"] / w["vips"]; r2 = w["again"] / w["ours"]
      print "  ratios of wall time:"
      printf "    ours / vips    %6.3f  (limit 1.2)   %s   cpu %6.3f\n", r1, verdict(r1, 1.2), c["ours"] / c["vips"]
      printf "    again / ours   %6.3f  (limit 0.05)  %s\n", r2, verdict(r2, 0.05)
    }
  }' "$work/sets" "$results"

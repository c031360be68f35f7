#!/usr/bin/env bash
# What publishing a large gallery again costs after a small edit, timed
# through lumigrove-cli alone, so that one run times two builds side by
# side (-C). The gallery: COUNT pictures (default 10,000) in folders of
# 1,000 (-f PER_FOLDER), each a tiny valid JPEG with its tn_ thumbnail
# beside it (hard links of one 8x8 JPEG per folder: publishing only links
# them, never reads them), the style sheet and icons of `lumigrove-cli new
# --site`, a gallery page and an all-images page, empty captions. The
# document is made with `lumigrove-cli add`; the pictures and the document
# are made once into a cache folder outside the work tree and kept (-d, as
# the other benchmarks keep their photos). Each repetition starts every build on a
# fresh copy of that gallery (hard links where the cache and the work
# folder share a file system), with no pages and no publish record; the
# records are kept in a cache folder of each build's own in the work folder.
# The steps, in this order, each timed as one whole process (wall,
# user+sys CPU, peak resident memory); a step that needs a published site
# gets one, untimed, and every edit before a timed publish is untimed:
#   first             publish, no page there yet: every page built and written
#   unchanged         publish again, nothing changed: what a rebuild costs at
#                     the least
#   caption           the caption of the middle picture changed (caption
#                     command), then publish: its slide page and the two
#                     gallery pages are all that differ
#   remove            the middle picture removed (remove command), then
#                     publish: its neighbours' slide pages and the gallery
#                     pages differ; its own slide page is left
#   add               that picture added back, at the end (add command), then
#                     publish: its slide page, the one before it and the
#                     gallery pages differ
#   title             the title changed (set --title), then publish: every page
#                     differs
#   stranger          a new file (a note) appears in the document's folder,
#                     where the gallery page is, then publish; nothing that
#                     publishing uses changed
#   stranger-again    publish once more after that
#   export-first      export into a new folder (web copies, thumbnails,
#                     pages, style, icons; it decodes every picture)
#   export-unchanged  export again into that folder, nothing changed
# The export steps are taken by default up to 10,000 pictures only; -s
# names the steps to take (comma-separated, e.g. -s first,unchanged).
# Beside each timed step the files whose modification time changed in the
# site (or the export folder) are counted, so "3 written" says what it
# rewrote. Prints for each step and build the median and the range of wall
# time, CPU time and peak memory and the files written, the ratio of wall
# time between the builds (-c over -C), and the limits a rebuild is held
# to, PASS or OVER:
#   1,000,000 pictures (shown from 100,000 on): caption at most 1.0 s;
#     remove and add each at most 1.5 s; unchanged, stranger and
#     stranger-again (nothing changed) at most 1.0 s; title at most 1.5
#     times the same build's first; peak memory of any run at most 800 MB
#   10,000 pictures (shown below 100,000): first at most 1.3 times the
#     plain-write baseline (html_bench's WriteSameFilesNew: the 10,002 pages
#     of its own 10,000-picture gallery created and written, one call each;
#     compared at -n 10000 only; -b names the html_bench); unchanged at
#     most 0.1 times first
# -o WORK_FOLDER is where the sites are made (default a new folder under
# $TMPDIR or /tmp; /dev/shm is tmpfs, /tmp is mostly a disk file system,
# e.g. ext4 on the same disk as the work tree); the sites are removed at the
# end, a default work folder with them. A million pictures make 3,000,000
# files per build (pictures, thumbnails, slide pages): mind free space and
# inodes (df -h, df -i). -p CPUS runs every build on those processors alone
# (taskset -c 10-13: four cores). -r is 5, or 1 from 100,000 pictures on,
# where one repetition takes minutes; progress goes to standard error.
#
# Usage: bench/rebuild-bench.sh [-c LUMIGROVE_CLI] [-C OTHER_CLI] [-n COUNT] [-f PER_FOLDER] [-r REPETITIONS] [-p CPUS] [-s STEPS] [-o WORK_FOLDER] [-d CACHE_FOLDER] [-b HTML_BENCH]
set -euo pipefail
export LC_ALL=C # a decimal point in every time

cli=build/src/cli/lumigrove-cli
other=""
baseline_bench=build/bench/html/html_bench
count=10000
per_folder=1000
reps=""
cpus=""
chosen=""
cache=${LUMIGROVE_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lumigrove-bench}
work=""
usage() { awk 'NR > 1 && !/^#/ { exit } NR > 1' "$0" | sed 's/^# \{0,1\}//'; exit 64; }
while getopts "c:C:n:f:r:p:s:o:d:b:h" opt; do
  case $opt in
    c) cli=$OPTARG ;;
    C) other=$OPTARG ;;
    n) count=$OPTARG ;;
    f) per_folder=$OPTARG ;;
    r) reps=$OPTARG ;;
    p) cpus=$OPTARG ;;
    s) chosen=$OPTARG ;;
    o) work=$OPTARG ;;
    d) cache=$OPTARG ;;
    b) baseline_bench=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
(($# == 0)) || usage
if ! [[ $count =~ ^[0-9]+$ ]] || ((count < 2)); then
  echo "-n takes a count of at least 2 pictures, not $count" >&2
  exit 64
fi
# A file takes at most 65,000 links on ext4.
if ! [[ $per_folder =~ ^[0-9]+$ ]] || ((per_folder < 1 || per_folder > 60000)); then
  echo "-f takes 1 to 60000 pictures a folder, not $per_folder" >&2
  exit 64
fi
[ -n "$reps" ] || reps=$((count >= 100000 ? 1 : 5))
if ! [[ $reps =~ ^[0-9]+$ ]] || ((reps < 1)); then
  echo "-r takes a whole number of repetitions, not $reps" >&2
  exit 64
fi

all_steps=(first unchanged caption remove add title stranger export-first export-unchanged)
if [ -z "$chosen" ]; then
  chosen="first,unchanged,caption,remove,add,title,stranger"
  ((count > 10000)) || chosen+=",export-first,export-unchanged"
fi
declare -A wanted=()
IFS=, read -r -a picked <<<"$chosen"
for step in "${picked[@]}"; do
  if [[ " ${all_steps[*]} " != *" $step "* ]]; then
    echo "-s takes steps among ${all_steps[*]}, not $step" >&2
    exit 64
  fi
  wanted[$step]=1
done
steps=()
for step in "${all_steps[@]}"; do
  [ -n "${wanted[$step]:-}" ] && steps+=("$step")
done

# shellcheck source=bench/bench-support.sh
source "$(dirname "$0")/bench-support.sh"
require_tools /usr/bin/time /usr/bin/vips /usr/bin/perl
pin_processors "$cpus"
clis=("$cli")
labels=(A)
[ -n "$other" ] && { clis+=("$other"); labels+=(B); }
for i in "${!clis[@]}"; do
  if [ ! -x "${clis[i]}" ]; then
    echo "no lumigrove-cli at ${clis[i]} (build the lumigrove-cli target, or give -c or -C)" >&2
    exit 1
  fi
  clis[i]=$(realpath "${clis[i]}")
done

made_work=""
if [ -z "$work" ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/rebuild-bench.XXXXXX")
  made_work=1
fi
mkdir -p "$work"
work=$(realpath "$work")
cleanup() {
  local label
  for label in "${labels[@]}"; do rm -rf "${work:?}/$label"; done
  [ -z "$made_work" ] || rm -rf "$work"
}
trap cleanup EXIT
log=$work/log
stats=$work/stats
results=$work/results
: >"$results"

# fail WHAT: says what failed, with the output of the last command, and ends.
fail() {
  echo "$1" >&2
  cat "$log" >&2
  exit 1
}

# run I ARGS...: build I's lumigrove-cli with ARGS, untimed, on the chosen
# processors, with its own publish records; its output goes to $log.
run() {
  local i=$1
  shift
  XDG_CACHE_HOME=$work/${labels[i]}/cache "${pin[@]}" "${clis[i]}" "$@" >"$log" 2>&1 ||
    fail "${labels[i]}: lumigrove-cli $1 failed (exit status $?):"
}

# The gallery in the cache, made once by the first build: site/ with the
# pictures under photos/ and the style and icons, and the document beside
# it listing every picture in order. "ready" says it is whole.
gallery=$cache/rebuild-$count-$per_folder
middle=$((count / 2))
picture_path() { # SITE N: the file of picture N
  printf '%s/photos/f%04d/img_%07d.jpg' "$1" $(($2 / per_folder)) "$2"
}
if [ ! -f "$gallery/ready" ]; then
  echo "making $count pictures and their document in $gallery (once)" >&2
  rm -rf "$gallery"
  mkdir -p "$gallery/site/photos"
  /usr/bin/vips black "$gallery/picture.jpg" 8 8 >"$log" 2>&1 || fail "no picture could be made:"
  # One picture and one thumbnail written per folder, the others hard links
  # of them.
  # shellcheck disable=SC2016 # perl's own variables
  /usr/bin/perl -e '
    my ($source, $root, $count, $per) = @ARGV;
    open(my $in, "<:raw", $source) or die "$source: $!";
    my $bytes = do { local $/; <$in> };
    my ($picture, $thumbnail);
    for (my $n = 0; $n < $count; ++$n) {
      my $folder = sprintf("%s/f%04d", $root, int($n / $per));
      my $name = sprintf("img_%07d.jpg", $n);
      if ($n % $per == 0) {
        mkdir $folder or die "$folder: $!";
        ($picture, $thumbnail) = ("$folder/$name", "$folder/tn_$name");
        for my $file ($picture, $thumbnail) {
          open(my $out, ">:raw", $file) or die "$file: $!";
          print $out $bytes or die "$file: $!";
          close $out or die "$file: $!";
        }
        next;
      }
      link($picture, "$folder/$name") or die "$folder/$name: $!";
      link($thumbnail, "$folder/tn_$name") or die "$folder/tn_$name: $!";
    }' "$gallery/picture.jpg" "$gallery/site/photos" "$count" "$per_folder" >"$log" 2>&1 ||
    fail "the pictures could not be made:"
  doc=$gallery/gallery.lgf
  "${clis[0]}" new "$doc" --site "$gallery/site" --big-html-file "$gallery/site/all.html" \
    --title "Bench gallery" --introduction "Every picture of the year." >"$log" 2>&1 ||
    fail "the document could not be made:"
  # As many pictures to each add as the argument limit takes.
  find "$gallery/site/photos" -name 'img_*.jpg' -print0 | sort -z |
    xargs -0 -s $(($(getconf ARG_MAX) / 2)) "${clis[0]}" add "$doc" >"$log" 2>&1 ||
    fail "the pictures could not be added:"
  listed=$("${clis[0]}" show "$doc" | grep -c '"fileName"') || true
  [ "$listed" -eq "$count" ] || { echo "the document lists $listed pictures, not $count" >&2; exit 1; }
  touch "$gallery/ready"
fi
fs=$(findmnt -n -o FSTYPE --target "$work" 2>/dev/null | tail -n 1) && [ -n "$fs" ] || fs=$(stat -f -c %T "$work")
echo "$count pictures, $per_folder a folder, in $gallery; sites in $work ($fs)" >&2

# reset I: build I's site made afresh from the gallery: no pages, no record.
links=-l
[ "$(stat -c %d "$gallery")" = "$(stat -c %d "$work")" ] || links=""
reset() {
  local i=$1 folder=$work/${labels[$1]}
  echo "${labels[i]}: a fresh copy of the gallery" >&2
  rm -rf "$folder"
  mkdir -p "$folder"
  # cp -a keeps the hard links between the copied files where it cannot link to them.
  cp -a $links "$gallery/site" "$folder/site"
  cp "$gallery/gallery.lgf" "$folder/site/gallery.lgf"
  run "$i" change-path "$folder/site/gallery.lgf" "$gallery/site" "$folder/site"
  published[i]=""
  removed[i]=""
  exported[i]=""
}

# timed I NAME FOLDER ARGS...: build I's lumigrove-cli with ARGS under
# /usr/bin/time, the disk settled first; appends "NAME LABEL wall user sys
# peak written" to $results, written being the files in FOLDER whose
# modification time changed. The wall time is to the microsecond (an
# unchanged publish of a small gallery takes a few milliseconds, below what
# /usr/bin/time tells).
timed() {
  local i=$1 name=$2 folder=$3 start end status=0
  shift 3
  local marker=$work/${labels[i]}/marker
  sync -f "$work"
  touch "$marker"
  sleep 0.02 # past the file system's clock tick, so a file written after it is newer
  start=$EPOCHREALTIME
  XDG_CACHE_HOME=$work/${labels[i]}/cache /usr/bin/time -f '%U %S %M' -o "$stats" \
    "${pin[@]}" "${clis[i]}" "$@" >"$log" 2>&1 || status=$?
  end=$EPOCHREALTIME
  [ "$status" -eq 0 ] || fail "${labels[i]} $name: lumigrove-cli $1 failed (exit status $status):"
  local user sys rss written
  read -r user sys rss <"$stats"
  written=$(find "$folder" -type f -newer "$marker" | wc -l)
  local wall
  wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')
  echo "$name ${labels[i]} $wall $user $sys $rss $written" >>"$results"
  echo "run $r: $name ${labels[i]}: wall ${wall}s cpu $(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')s" \
       "peak ${rss}KB, $written files written" >&2
}

# ensure_published I: build I's site has been published, untimed if need be.
ensure_published() {
  [ -n "${published[$1]}" ] && return
  run "$1" publish "$work/${labels[$1]}/site/gallery.lgf"
  published[$1]=1
}

# step I STEP: build I takes the step.
step() {
  local i=$1 site=$work/${labels[$1]}/site
  local doc=$site/gallery.lgf
  case $2 in
    first) timed "$i" first "$site" publish "$doc" ;;
    unchanged) ensure_published "$i"; timed "$i" unchanged "$site" publish "$doc" ;;
    caption)
      ensure_published "$i"
      run "$i" caption "$doc" "$middle" "The caption of run $r, changed"
      timed "$i" caption "$site" publish "$doc" ;;
    remove)
      ensure_published "$i"
      run "$i" remove "$doc" "$middle"
      removed[i]=1
      timed "$i" remove "$site" publish "$doc" ;;
    add)
      ensure_published "$i"
      if [ -z "${removed[i]}" ]; then
        run "$i" remove "$doc" "$middle"
        run "$i" publish "$doc"
      fi
      run "$i" add "$doc" "$(picture_path "$site" "$middle")"
      removed[i]=""
      timed "$i" add "$site" publish "$doc" ;;
    title)
      ensure_published "$i"
      run "$i" set "$doc" --title "Bench gallery, run $r"
      timed "$i" title "$site" publish "$doc" ;;
    stranger)
      ensure_published "$i"
      echo "a note of run $r" >"$site/notes.txt"
      timed "$i" stranger "$site" publish "$doc"
      timed "$i" stranger-again "$site" publish "$doc" ;;
    export-first)
      rm -rf "$site/../export"
      timed "$i" export-first "$site/../export" export "$doc" "$site/../export"
      exported[i]=1 ;;
    export-unchanged)
      [ -n "${exported[i]}" ] || run "$i" export "$doc" "$site/../export"
      timed "$i" export-unchanged "$site/../export" export "$doc" "$site/../export" ;;
  esac
  [[ $2 == export-* ]] || published[i]=1
}

# The plain-write baseline of a first publish, where its limit applies:
# html_bench times creating and writing the pages of its own gallery of
# 10,000 pictures, on the same file system and processors.
baseline=""
if [ "$count" -eq 10000 ] && [ -n "${wanted[first]:-}" ]; then
  if [ -x "$baseline_bench" ]; then
    echo "the plain-write baseline ($baseline_bench, $reps repetitions)" >&2
    LUMIGROVE_BENCH_DIR=$work "${pin[@]}" "$baseline_bench" --benchmark_filter='^BM_WriteSameFilesNew/' \
      --benchmark_repetitions="$reps" --benchmark_format=csv >"$work/baseline.csv" 2>"$log" ||
      fail "the plain-write baseline failed:"
    # name,iterations,real_time,cpu_time,time_unit,...: the median, in seconds.
    # One repetition gives no median row: its one row is the figure.
    baseline=$(awk -F, '$1 ~ /_median"$/ { t = $3; u = $5 } $1 ~ /real_time"$/ && one == "" { one = $3; ou = $5 }
      END {
        if (t == "") { t = one; u = ou }
        if (t != "") printf "%.6f", t * (u == "ms" ? 1e-3 : u == "us" ? 1e-6 : u == "ns" ? 1e-9 : 1)
      }' \
      "$work/baseline.csv")
  else
    echo "no html_bench at $baseline_bench (build the html_bench target, or give -b): first is not held to its baseline" >&2
  fi
fi

declare -a published removed exported
for ((r = 1; r <= reps; ++r)); do
  for i in "${!clis[@]}"; do reset "$i"; done
  for s in "${steps[@]}"; do
    for i in $(printf '%s\n' "${!clis[@]}" | shuf); do
      step "$i" "$s"
    done
  done
done

where="all $(nproc) cores"
[ -n "$cpus" ] && where="processors $cpus"
{
  for i in "${!clis[@]}"; do echo "cli ${labels[i]} ${clis[i]}"; done
} >"$work/clis"
awk -v reps="$reps" -v count="$count" -v per="$per_folder" -v where="$where" -v fs="$fs" -v baseline="$baseline" '
  FILENAME ~ /clis$/ { label[++builds] = $2; path[$2] = $3; next }
  {
    key = $1 " " $2; seen[$1] = 1
    wall[key] = wall[key] " " $3; cpu[key] = cpu[key] " " ($4 + $5); rss[key] = rss[key] " " $6
    written[key] = written[key] " " $7
    if ($6 > peak[$2]) peak[$2] = $6
  }
  function sorted(s, a,   k, i, j, t) {
    k = split(s, a, " ")
    for (i = 2; i <= k; ++i) for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return k
  }
  function median(s,   a, k) { k = sorted(s, a); return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2 }
  function range(s, format, scale,   a, k) {
    k = sorted(s, a)
    return k == 1 ? "" : sprintf("(" format "-" format ")", a[1] / scale, a[k] / scale)
  }
  function verdict(value, limit) { return value + 0 <= limit + 0 ? "PASS" : "OVER" }
  function limit(name, value, bound, unit) {
    printf "    %-30s %10.3f%-3s (limit %s%s)  %s\n", name, value, unit, bound, unit, verdict(value, bound)
  }
  END {
    printf "%d pictures, %d a folder, on %s (%s), medians of %d runs (range in brackets):\n", count, per, where, fs, reps
    for (b = 1; b <= builds; ++b) printf "  %s: %s\n", label[b], path[label[b]]
    n = split("first unchanged caption remove add title stranger stranger-again export-first export-unchanged", order, " ")
    for (o = 1; o <= n; ++o) {
      name = order[o]
      if (!(name in seen)) continue
      printf "  %s\n", name
      for (b = 1; b <= builds; ++b) {
        key = name " " label[b]
        w[key] = median(wall[key])
        printf "    %s  wall %9.3f s %-19s cpu %8.2f s %-17s peak %7.1f MB %-15s written %d %s\n", label[b],
               w[key], range(wall[key], "%.3f", 1), median(cpu[key]), range(cpu[key], "%.2f", 1),
               median(rss[key]) / 1024, range(rss[key], "%.1f", 1024), median(written[key]), range(written[key], "%d", 1)
      }
      if (builds == 2 && w[name " B"] > 0)
        printf "    A / B wall %.3f\n", w[name " A"] / w[name " B"]
    }
    for (b = 1; b <= builds; ++b) {
      l = label[b]
      if (count >= 100000) {
        printf "  limits of %s%s:\n", l, count == 1000000 ? "" : " (set for 1,000,000 pictures)"
        if (("caption " l) in w) limit("caption wall", w["caption " l], "1.0", " s")
        if (("remove " l) in w) limit("remove wall", w["remove " l], "1.5", " s")
        if (("add " l) in w) limit("add wall", w["add " l], "1.5", " s")
        if (("unchanged " l) in w) limit("unchanged wall", w["unchanged " l], "1.0", " s")
        if (("stranger " l) in w) limit("stranger wall", w["stranger " l], "1.0", " s")
        if (("stranger-again " l) in w) limit("stranger-again wall", w["stranger-again " l], "1.0", " s")
        if ((("title " l) in w) && (("first " l) in w) && w["first " l] > 0)
          limit("title / first, wall", w["title " l] / w["first " l], "1.5", "")
        limit("peak of any run", peak[l] / 1024, "800", " MB")
      } else {
        printf "  limits of %s%s:\n", l, count == 10000 ? "" : " (set for 10,000 pictures)"
        if ((("first " l) in w) && baseline != "")
          limit(sprintf("first / baseline (%.3f s), wall", baseline), w["first " l] / baseline, "1.3", "")
        else if (("first " l) in w)
          printf "    first / plain-write baseline: not measured (only at 10,000 pictures, with html_bench)\n"
        if ((("unchanged " l) in w) && (("first " l) in w) && w["first " l] > 0)
          limit("unchanged / first, wall", w["unchanged " l] / w["first " l], "0.1", "")
      }
    }
  }' "$work/clis" "$results"

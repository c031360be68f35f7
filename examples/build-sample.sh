#!/usr/bin/env bash
# Publishes the sample gallery with the command-line tool: copies
# examples/gallery into OUTDIR, writes OUTDIR/sample.lgf through the tool's own
# commands (so the sample exercises the same path a user takes) and publishes
# it. The finished site opens at OUTDIR/index.html.
#
# Usage: examples/build-sample.sh CLI OUTDIR
#   CLI     the lumigrove-cli executable (a path, or a name on PATH)
#   OUTDIR  where the site goes; created if missing. A folder holding an
#           earlier sample (it has sample.lgf) is replaced; any other folder
#           that is not empty is refused, so nothing of the user's is deleted.
set -euo pipefail

die() { echo "build-sample.sh: $*" >&2; exit 1; }

# The address a browser needs for PATH: a '#' or '%' in a folder name would
# otherwise cut or garble it. Byte by byte, so a UTF-8 letter becomes %XX%XX.
file_url() { # PATH
  local LC_ALL=C path=$1 url=file:// c i
  for ((i = 0; i < ${#path}; i++)); do
    c=${path:i:1}
    case $c in
      [A-Za-z0-9/._~-]) url+=$c ;;
      *) printf -v c '%%%02X' "'$c"; url+=$c ;;
    esac
  done
  printf '%s\n' "$url"
}

[ $# -eq 2 ] || { echo "Usage: $0 CLI OUTDIR" >&2; exit 64; }

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
gallery=$here/gallery
[ -d "$gallery" ] || die "missing $gallery"

cli=$1
case $cli in
  */*) [ -x "$cli" ] || die "not an executable: $cli"
       cli=$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli") ;;
  *)   command -v "$cli" >/dev/null || die "not found on PATH: $cli" ;;
esac

out=$(realpath -m -- "$2")
[ "$out" != / ] || die "refusing to publish into /"
if [ -e "$out" ]; then
  [ -d "$out" ] || die "$out exists and is not a folder"
  if [ -n "$(ls -A -- "$out")" ]; then
    [ -f "$out/sample.lgf" ] || die "$out is not empty and holds no earlier sample; choose another folder"
    rm -rf -- "$out"
  fi
fi
mkdir -p -- "$out"
cp -R -- "$gallery/." "$out/"

doc=$out/sample.lgf
photos=$out/photos

# Captions are kept as markup, hence the entity for the ampersand. One is left
# empty on purpose: its gallery row then has no caption cell. The café picture's
# name has a space, an accented letter and a '#', which every link to it has
# to encode.
pictures=(
  "coast/sunset-bay.jpg|The sun sets behind the headland at the end of a long summer day."
  "coast/blue-bay.jpg|Noon at the bay: turquoise water, warm sand &amp; a far cape in the haze."
  "coast/Café terrace #2.jpg|Lunch on the café terrace above the cove, in the shade of the awning."
  "coast/dusk-cliffs.jpg|Cliffs at dusk, their shadow stretched across the calm sea."
  "coast/moonrise.jpg|"
  "hills/green-valley.jpg|Rolling green hills, each ridge a shade paler than the one before."
  "hills/misty-ranges.jpg|Early morning: the ranges rise one behind another out of the mist."
  "hills/autumn-slopes.jpg|Autumn slopes glowing in the late afternoon light."
  "hills/mountain-lake.jpg|Snowy peaks mirrored in a still mountain lake."
)

"$cli" new "$doc" \
  --html-file "$out/index.html" \
  --big-html-file "$out/all.html" \
  --style-sheet "$out/style.css" \
  --title "Coast &amp; Hills — Summer at the Café" \
  --introduction "A few days between the sea and the hills: sunsets over the bay, quiet coves, and the ranges inland from dawn until dusk. Pick a picture to see it large, then walk through the set with the arrows." \
  --left-icon "$out/icons/left.svg" \
  --right-icon "$out/icons/right.svg" \
  --home-icon "$out/icons/home.svg" >/dev/null

files=()
for entry in "${pictures[@]}"; do
  files+=("$photos/${entry%%|*}")
done
"$cli" add "$doc" "${files[@]}" >/dev/null

index=0
for entry in "${pictures[@]}"; do
  caption=${entry#*|}
  if [ -n "$caption" ]; then
    "$cli" caption "$doc" "$index" "$caption" >/dev/null
  fi
  index=$((index + 1))
done

status=0
"$cli" publish "$doc" || status=$?
[ "$status" -eq 0 ] || die "publishing $doc failed (exit $status)"

echo "Sample site: $out/index.html"
echo "Open it in a browser: $(file_url "$out/index.html")"

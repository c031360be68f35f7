#!/usr/bin/env bash
# Paints the sample gallery's pictures, thumbnails and navigation icons with
# ImageMagick. The results are committed, so this only needs running again when
# a picture is to change; nobody needs ImageMagick to try the sample.
#
# Every random input comes from a fixed -seed or from sums of sines, so two runs
# on the same ImageMagick version give the same files.
#
# Usage: examples/make-images.sh [GALLERY_DIR]   (default: examples/gallery)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out=${1:-$here/gallery}
IM=${IM:-convert}
command -v "$IM" >/dev/null || { echo "make-images.sh: ImageMagick ($IM) not found" >&2; exit 1; }

W=1200
H=800
QUALITY=80
TN_WIDTH=240

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

mkdir -p "$out/photos/coast" "$out/photos/hills" "$out/icons"

# A skyline drawn as a polygon: a sum of sines with phases taken from SEED, so
# every ridge differs but stays the same from run to run. SHARP > 0 folds the
# waves into peaks for mountains; 0 gives soft rolling hills.
ridge() { # SEED BASE AMP [SHARP]
  awk -v s="$1" -v b="$2" -v a="$3" -v k="${4:-0}" -v w="$W" -v h="$H" 'BEGIN {
    pi = 3.14159265
    for (x = 0; x <= w; x += 5) {
      t = x / w
      n = 0.55 * sin(t * (2.1 + s % 3) * pi + s * 1.7) \
        + 0.28 * sin(t * (5.3 + s % 5) * pi + s * 2.9) \
        + 0.12 * sin(t * (13.7 + s % 7) * pi + s * 0.7) \
        + 0.05 * sin(t * (31.0 + s % 11) * pi + s * 4.1)
      if (k > 0) n = (1 - k) * n + k * (1 - 2 * (n < 0 ? -n : n))
      printf "%d,%.1f ", x, b - a * n
    }
    printf "%d,%d 0,%d", w, h, h
  }'
}

# Lays a vertical gradient C1->C2 over BASE wherever the polygon POINTS is,
# with a softened edge so ridges are not razor sharp.
layer() { # BASE POINTS C1 C2 [EDGE_BLUR]
  "$IM" "$1" \( -size ${W}x${H} "gradient:$3-$4" \) \
    \( -size ${W}x${H} xc:black -fill white -draw "polygon $2" -blur "0x${5:-0.8}" \) \
    -composite "$1"
}

# A sky from several colour stops, top to bottom; each band gets its height.
sky() { # OUT H1:C1:C2 H2:C2:C3 ...
  local dst=$1 band parts=()
  shift
  for band in "$@"; do
    IFS=: read -r bh c1 c2 <<<"$band"
    parts+=(\( -size "${W}x${bh}" "gradient:$c1-$c2" \))
  done
  "$IM" "${parts[@]}" -append -resize "${W}x${H}!" "$dst"
}

# Soft clouds: plasma squashed sideways, kept where it is bright, tinted, and
# laid over the sky, thinning out towards HORIZON.
clouds() { # BASE SEED COVER(0-100) TINT HORIZON [STRETCH]
  local stretch=${6:-3} ch=$5
  "$IM" -seed "$2" -size $((W / stretch))x$((ch / 2)) plasma:fractal -colorspace gray \
    -auto-level -blur 0x2 -resize "${W}x${ch}!" -level "$3%,100%" -blur 0x5 \
    \( -size "${W}x${ch}" gradient:white-black -evaluate pow 0.7 \) \
    -compose multiply -composite -compose over -gravity north -background black -extent ${W}x${H} \
    \( -size ${W}x${H} "xc:$4" \) +swap -compose copyopacity -composite "$tmp/cl.png"
  "$IM" "$1" "$tmp/cl.png" -compose over -composite "$1"
}

# Snow on the peaks: the ridge's own shape, white above SNOWLINE and fading
# out over FADE pixels below it.
snow() { # BASE POINTS SNOWLINE FADE
  "$IM" "$1" \( -size ${W}x${H} xc:'#eef3f8' \) \
    \( -size ${W}x${H} xc:black -fill white -draw "polygon $2" -blur 0x0.8 \
       \( -size "${W}x$4" gradient:white-black -background white -gravity north \
          -splice "0x$3" -background black -extent ${W}x${H} \) \
       -compose multiply -composite \) \
    -compose over -composite "$1"
}

# A round glow (sun, moon): a disc plus a wide halo, screened on.
glow() { # BASE X Y RADIUS COLOUR HALO
  "$IM" "$1" \( -size ${W}x${H} xc:black -fill "$5" \
      -draw "circle $2,$3 $(($2 + $4 * $6)),$3" -blur 0x$(($4 * $6 / 2)) \
      -fill "$5" -draw "circle $2,$3 $(($2 + $4)),$3" -blur 0x1 \) \
    -compose screen -composite "$1"
}

# Texture and light: a blurred plasma in soft-light gives the land some
# variation, a gentle vignette draws the eye inwards.
finish() { # BASE SEED OUT
  "$IM" "$1" \( -seed "$2" -size 300x200 plasma:fractal -colorspace gray -blur 0x1.2 \
      -resize ${W}x${H}! +level 30%,70% \) -compose softlight -composite \
    \( -size ${W}x${H} radial-gradient:white-gray55 -resize 130%x150% \
       -gravity center -crop ${W}x${H}+0+0 +repage \) -compose multiply -composite \
    -strip -sampling-factor 2x2 -quality $QUALITY "$3"
  "$IM" "$3" -resize ${TN_WIDTH}x -unsharp 0x0.6 -strip -quality 85 \
    "$(dirname "$3")/tn_$(basename "$3")"
}

# Sparkling water: sideways streaks kept near X, in COLOUR, below the horizon.
glitter() { # BASE SEED HORIZON X SPREAD COLOUR
  local sea=$((H - $3))
  "$IM" -seed "$2" -size 100x$((sea / 2)) plasma:fractal -colorspace gray -auto-level \
    -resize "${W}x${sea}!" -level 40%,80% \
    \( -size ${W}x${sea} xc:black -fx "exp(-pow((i-$4)/($5*(0.3+j/h)),2))" \) \
    -compose multiply -composite \
    -compose over -gravity south -background black -extent ${W}x${H} \
    \( -size ${W}x${H} "xc:$6" \) -compose multiply -composite "$tmp/gl.png"
  "$IM" "$1" "$tmp/gl.png" -compose screen -composite "$1"
}

# Ripples: faint sideways streaks over the whole sea, in soft light.
waves() { # BASE SEED HORIZON
  local sea=$((H - $3))
  "$IM" "$1" \( -seed "$2" -size 80x$((sea / 3)) plasma:fractal -colorspace gray -auto-level \
      -resize "${W}x${sea}!" +level 35%,65% -gravity south -background gray50 -extent ${W}x${H} \) \
    -compose softlight -composite "$1"
}

# A headland rising out of the sea at HORIZON: the ridge tapers to the water
# at its open end(s) instead of stopping in a wall, and its shape is mirrored,
# squashed, below the horizon as the reflection.
headland() { # SEED HORIZON HEIGHT AMP X0 X1 SHARP
  awk -v s="$1" -v b="$2" -v ht="$3" -v a="$4" -v x0="$5" -v x1="$6" -v k="$7" \
      -v w="$W" -v h="$H" 'BEGIN {
    pi = 3.14159265
    span = x1 - x0
    for (x = x0; x <= x1 + 5; x += 5) {
      if (x > x1) x = x1
      t = x / w
      n = 0.55 * sin(t * (7.1 + s % 3) * pi + s * 1.7) \
        + 0.28 * sin(t * (15.3 + s % 5) * pi + s * 2.9) \
        + 0.12 * sin(t * (33.7 + s % 7) * pi + s * 0.7) \
        + 0.05 * sin(t * (71.0 + s % 11) * pi + s * 4.1)
      if (k > 0) n = (1 - k) * n + k * (1 - 2 * (n < 0 ? -n : n))
      env = 1
      u = (x - x0) / span
      if (x0 > 0 && u < 0.45) { v = u / 0.45; env = v * v * (3 - 2 * v) }
      if (x1 < w && u > 0.55) { v = (1 - u) / 0.45; env = v * v * (3 - 2 * v) }
      y[++m] = b - env * (ht + a * n); xs[m] = x
      printf "%d,%.1f ", x, y[m]
      if (x == x1) break
    }
    for (i = m; i >= 1; i--) printf "%d,%.1f ", xs[i], b + (b - y[i]) * 0.45
  }'
}

# --- coast -----------------------------------------------------------------

# Sunset over the sea with a dark headland.
b=$tmp/sunset.png
sky "$b" 180:#1b2450:#5a3a78 170:#5a3a78:#c4587a 130:#c4587a:#f39a5a 40:#f39a5a:#ffd38a \
  20:#c27a78:#8a5a86 260:#8a5a86:#22244a
glow "$b" 760 500 34 '#fff1c4' 4
clouds "$b" 11 55 '#f6a0a0' 520 6
glitter "$b" 12 520 760 80 '#ffc878'
layer "$b" "$(headland 4 520 150 40 0 470 0.3)" '#2a1e38' '#0d0b16' 1.2
waves "$b" 14 520
finish "$b" 13 "$out/photos/coast/sunset-bay.jpg"

# A bright bay at noon: turquoise water, a sandy shore, a far headland.
b=$tmp/bay.png
sky "$b" 430:#2f6fc0:#b7dcf4 370:#3b86b4:#49b5c0
clouds "$b" 21 35 white 430 3
layer "$b" "$(headland 9 430 45 12 680 1200 0)" '#8aa7b6' '#7594a6' 0.8
waves "$b" 23 430
layer "$b" "$(ridge 3 660 14)" '#f1e2bb' '#d8bd8a' 1.5
"$IM" "$b" \( -size ${W}x${H} xc:black -fill none -stroke white -strokewidth 5 \
    -draw "polyline $(ridge 3 652 14 | sed 's/ [0-9]*,800 [0-9]*,800$//')" -blur 0x2.5 \) \
  -compose screen -composite "$b"
finish "$b" 22 "$out/photos/coast/blue-bay.jpg"

# Lunch above a cove at noon, seen from under a café's striped awning.
b=$tmp/terrace.png
sky "$b" 400:#2e72c4:#c3e2f6 400:#2f95bd:#1f6f95
clouds "$b" 81 28 white 400 3
layer "$b" "$(headland 12 400 30 8 380 860 0)" '#93aebd' '#7f9cad' 0.8
glitter "$b" 83 400 600 220 '#e8f6ff'
layer "$b" "$(headland 10 400 150 35 0 520 0.2)" '#6d8c4e' '#3f5a2b' 1.0
layer "$b" "$(headland 14 400 110 30 760 1200 0.3)" '#7a8f55' '#4a5f30' 1.0
waves "$b" 82 400
# The awning's edge: red and cream stripes, each ending in a scallop, darker
# towards the top where it is in its own shade.
stripes=''
scallops="rectangle 0,0 $W,60"
for x in $(seq 0 160 $W); do stripes+=" rectangle $x,0 $((x + 79)),100"; done
for x in $(seq 40 80 $W); do scallops+=" circle $x,60 $((x + 38)),60"; done
"$IM" "$b" \( -size ${W}x100 xc:'#f2ebdc' -fill '#c2453a' -draw "$stripes" \
    \( -size ${W}x100 gradient:gray62-gray100 \) -compose multiply -composite \
    \( -size ${W}x100 xc:black -fill white -draw "$scallops" -blur 0x1.2 -alpha off \) \
    -compose copyopacity -composite -compose over -background none -extent ${W}x${H} \) \
  -compose over -composite "$b"
finish "$b" 84 "$out/photos/coast/Café terrace #2.jpg"

# Cliffs at dusk, pink light over a calm sea.
b=$tmp/cliffs.png
sky "$b" 250:#3c4a7d:#9b7aa8 200:#9b7aa8:#f2b5a5 30:#f2b5a5:#f7c9a8 320:#8f88b4:#3a3d66
clouds "$b" 31 60 '#ffd0c8' 480 7
glitter "$b" 33 480 380 160 '#b49ac0'
layer "$b" "$(headland 7 480 260 40 620 1200 0.5)" '#3a2f52' '#15111f' 1.0
layer "$b" "$(headland 5 480 70 15 860 1200 0)" '#241d33' '#0a0912' 1.0
waves "$b" 32 480
finish "$b" 34 "$out/photos/coast/dusk-cliffs.jpg"

# Moonrise: a deep blue night, a few stars, a silver path on the water.
b=$tmp/moon.png
sky "$b" 300:#070b1f:#1a2a5a 200:#1a2a5a:#3e5590 300:#2b3d6e:#0b1130
"$IM" "$b" \( -seed 41 -size ${W}x450 xc:black +noise random \
    -channel R -separate +channel -threshold 99.96% -morphology dilate disk:1 -blur 0x0.6 -level 0,70% \
    -background black -extent ${W}x${H} \) -compose screen -composite "$b"
glow "$b" 420 300 30 '#d9e4ff' 5
clouds "$b" 42 62 '#5d6f9c' 500 8
glitter "$b" 43 500 420 60 '#dde6ff'
layer "$b" "$(headland 8 500 60 12 780 1200 0)" '#141a36' '#070a18' 1.0
waves "$b" 45 500
finish "$b" 44 "$out/photos/coast/moonrise.jpg"

# --- hills -----------------------------------------------------------------

# Rolling green hills under a summer sky, hazier the further away.
b=$tmp/green.png
sky "$b" 480:#4a8fd6:#d3e9f7 320:#d3e9f7:#d3e9f7
clouds "$b" 51 30 white 420 3
layer "$b" "$(ridge 2 400 45)" '#9fb9c6' '#8eaab6' 1.5
layer "$b" "$(ridge 6 480 55)" '#86b07a' '#6a955f' 1.2
layer "$b" "$(ridge 10 580 50)" '#6fa24f' '#4d7e36' 1.0
layer "$b" "$(ridge 13 690 45)" '#5a8f37' '#355f22' 0.8
finish "$b" 52 "$out/photos/hills/green-valley.jpg"

# Misty ranges at dawn: each ridge fades into the fog below it.
b=$tmp/mist.png
sky "$b" 300:#f6c9a7:#fde6cf 500:#fde6cf:#e9d6d6
glow "$b" 860 250 40 '#fff4dc' 4
layer "$b" "$(ridge 21 330 60 0.7)" '#b6a5c4' '#e8d8dc' 1.2
layer "$b" "$(ridge 22 420 70 0.6)" '#8e7fab' '#d9c8d4' 1.2
layer "$b" "$(ridge 23 520 70 0.5)" '#6a5f8e' '#c6b4c8' 1.0
layer "$b" "$(ridge 24 620 60 0.4)" '#483f6b' '#9f8fae' 1.0
layer "$b" "$(ridge 25 730 40 0.2)" '#2c2748' '#453d62' 0.8
finish "$b" 53 "$out/photos/hills/misty-ranges.jpg"

# Autumn: golden slopes in late afternoon light.
b=$tmp/autumn.png
sky "$b" 420:#6d9fd0:#f7e0b0 380:#f7e0b0:#f7e0b0
glow "$b" 250 330 36 '#fff0c8' 5
clouds "$b" 61 38 '#fff3df' 400 4
layer "$b" "$(ridge 31 430 40)" '#b7a58f' '#a8957c' 1.5
layer "$b" "$(ridge 32 520 50)" '#d19a4a' '#b2742f' 1.2
layer "$b" "$(ridge 33 620 50)" '#c4692b' '#93461c' 1.0
layer "$b" "$(ridge 34 720 40)" '#8e3b1e' '#5c2312' 0.8
finish "$b" 62 "$out/photos/hills/autumn-slopes.jpg"

# A mountain lake: snowy peaks mirrored in still water.
b=$tmp/lake.png
sky "$b" 540:#3a78c2:#d5e7f4 260:#d5e7f4:#d5e7f4
clouds "$b" 71 38 white 400 4
peaks=$(ridge 41 360 95 0.6)
layer "$b" "$peaks" '#7d8fae' '#a7b9cf' 1.0
snow "$b" "$peaks" 300 60
layer "$b" "$(ridge 42 480 35 0.2)" '#4f7a5a' '#2f5a3c' 1.0
"$IM" "$b" -crop ${W}x$((H - 540))+0+$((540 - (H - 540))) +repage -flip \
  -modulate 82,90 -blur 6x2 "$tmp/refl.png"
"$IM" "$b" "$tmp/refl.png" -geometry +0+540 -compose over -composite "$b"
waves "$b" 73 540
layer "$b" "$(ridge 43 735 28)" '#3d6b2c' '#213f17' 0.8
finish "$b" 72 "$out/photos/hills/mountain-lake.jpg"

# --- icons -----------------------------------------------------------------
# Flat round buttons with a white glyph, drawn four times too large and
# shrunk so the edges come out smooth. The colour reads on light and dark.
# These PNGs stay for documents that chose them; the starter style writes
# the hand-written SVGs beside them (icons/*.svg: the same shapes at a
# quarter of these coordinates, the blue a shade lighter so the button
# stands out 3:1 from the slide page's background).
ICON_BG='#2f6f8f'
icon() { # NAME DRAW...
  local name=$1
  shift
  "$IM" -size 192x192 xc:none -fill "$ICON_BG" -draw "circle 96,96 96,4" \
    -fill white -stroke white -strokewidth 22 "$@" \
    -resize 48x48 -strip -define png:exclude-chunks=date,time "PNG32:$out/icons/$name.png"
}
round='stroke-linecap round stroke-linejoin round'
icon left  -fill none -draw "$round polyline 110,56 70,96 110,136"
icon right -fill none -draw "$round polyline 82,56 122,96 82,136"
icon home  -strokewidth 14 -draw "$round polygon 96,46 146,92 132,92 132,146 60,146 60,92 46,92" \
  -fill "$ICON_BG" -stroke none -draw "rectangle 86,112 106,146"

echo "make-images.sh: wrote pictures, thumbnails and icons under $out"

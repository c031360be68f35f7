#!/usr/bin/env bash
# Usage: fuzz/make-seeds.sh
#
# Writes the committed seed corpora under fuzz/corpus/: documents from the
# written examples of the file format, and realistic path pairs and links.
# Rerun after changing a seed here; the fuzzers only ever read these.
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)/corpus"

# hex "FF FF 02 00" prints those bytes.
hex() {
  local b
  for b in $*; do printf "\\x$b"; done
}

page_record() { hex FF FF "$1" 00 09 00; printf 'CPageInfo'; }
zeros() { head -c "$1" /dev/zero; }

example_head() { # the example up to its picture count
  page_record 02
  printf '\x0FC:\\g\\index.html\x0AC:\\g\\s.css\x04Trip'
  zeros 4
  printf '\x0DC:\\g\\big.html'
}
first_picture() {
  hex FF FF 00 00 0C 00; printf 'CPictureInfo'
  printf '\x0AC:\\p\\1.jpg\x03Sea'
}
second_picture_fields() { printf '\x0AC:\\p\\2.jpg\x00'; }

doc="$out/document_read"
rm -rf "$doc" && mkdir -p "$doc"
{ example_head; hex 02 00; first_picture; hex 02 80; second_picture_fields; } >"$doc/example-114"
{ page_record 02; zeros 8; zeros 2; } >"$doc/new-document-25"
{ page_record 00; zeros 4; zeros 2; } >"$doc/schema0-21"
{ page_record 01; zeros 7; zeros 2; } >"$doc/schema1-24"
{ page_record 02; hex FF FE FF 02 41 00 42 00; zeros 7; zeros 2; } >"$doc/utf16-string"
{ example_head; hex FF FF 02 00 00 00; first_picture; hex 02 80; second_picture_fields; } >"$doc/long-count"
{ example_head; hex 02 00; first_picture; hex FF 7F 02 00 00 80; second_picture_fields; } >"$doc/long-class-tag"
{ cat "$doc/example-114"; printf 'trailing garbage'; hex FF FF 00; } >"$doc/trailing-bytes"
# A 300-byte title in the word-length form.
{ page_record 02; zeros 2; hex FF 2C 01; head -c 300 /dev/zero | tr '\0' 'T'; zeros 5; zeros 2; } >"$doc/long-string"

# Path pairs: the separator byte ('/' or '\'), the page, a newline, the target.
paths="$out/path_rules"
rm -rf "$paths" && mkdir -p "$paths"
printf '%s\n%s' '\C:\Web\index.html' 'C:\Web\photos\beach.jpg' >"$paths/windows-subfolder"
printf '%s\n%s' '\C:\Web\a\b\x.html' 'C:\Other\My Pictures\y #1.jpg' >"$paths/windows-climb"
printf '%s\n%s' '\\\srv\share\index.html' '\\other\pics\a&b.jpg' >"$paths/windows-network"
printf '%s\n%s' '\C:\Web\index.html' 'D:\pics\100%.jpg' >"$paths/windows-other-drive"
printf '%s\n%s' '//home/ann/web/index.html' '/home/ann/Pictures/what?.jpg' >"$paths/posix-climb"
printf '%s\n%s' '//srv/www/gallery/index.html' '/srv/www/gallery/a:b/c d.jpeg' >"$paths/posix-subfolder"
printf '%s\n%s' '/index.html' 'photos/x.jpg' >"$paths/posix-no-folder"
printf '%s\n%s' '//web/a/page.html' '/web/a/../b/img' >"$paths/posix-dotless"

links="$out/link_encoding"
rm -rf "$links" && mkdir -p "$links"
printf '%s' 'photos/tn_beach.jpg' >"$links/plain"
printf '%s' '../My Pictures/y #1.jpg' >"$links/space-hash"
printf '%s' 'C:/Web/what?.html' >"$links/drive-question"
printf '%s' 'tn_a&b "q" <x>.jpg' >"$links/markup"
printf '100%%/caf\xC3\xA9 50%%25.jpg' >"$links/percent-utf8"
printf 'a\\b:c\td.html' >"$links/backslash-colon-tab"

alts="$out/alt_text"
rm -rf "$alts" && mkdir -p "$alts"
printf '%s\n%s' 'The beach' '/p/beach.jpg' >"$alts/plain"
printf '%s\n%s' '<B>Sun</B> &amp; <I>sea</I>' '/p/a.jpg' >"$alts/markup"
printf '%s\n%s' $'  two\t\tlines\r\nof  text ' '/p/a.jpg' >"$alts/whitespace"
printf '%s\n%s' '1 < 2 and "q" > 3' '/p/a.jpg' >"$alts/stray-brackets"
printf '%s\n%s' ' <IMG SRC=x> ' '/p/Sun & "sea" <1>.jpg' >"$alts/only-tags"
printf '%s\n%s' '' 'caf\xC3\xA9' >"$alts/no-caption"

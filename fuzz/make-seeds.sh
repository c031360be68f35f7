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

# Pictures: JPEGs whose segments carry the metadata blocks, before a frame
# of 8x8 pixels whose data is never looked at; a PNG with the XMP in iTXt.
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16)); }
be16() { printf "\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 & 255)))"; }
be32() { be16 $(($1 >> 16)); be16 $(($1 & 65535)); }
segment() { # MARKER HEAD FILE: the marker's segment holding HEAD and the file
  [ -s "$3" ] || return 0
  hex FF "$1"; be16 $(( $(printf "$2" | wc -c) + $(wc -c <"$3") + 2 )); printf "$2"; cat "$3"
}
photo_seed() { # FILE EXIF_FILE XMP_FILE IPTC_FILE
  { hex FF D8
    segment E1 'Exif\0\0' "$2"
    segment E1 'http://ns.adobe.com/xap/1.0/\0' "$3"
    segment ED '' "$4"
    hex FF C0 00 0B 08 00 08 00 08 01 01 11 00 FF DA 00 08 01 01 00 00 3F 00 00 00 FF D9
  } >"$1"
}
# An IIM record: RECORD DATASET TEXT (printf escapes allowed); its length
# counts bytes, whatever the locale.
iim() { local LC_ALL=C value; value=$(printf "$3"; echo x); value=${value%x}
  hex 1C "$(printf %02x "$1")" "$(printf %02x "$2")"; be16 "${#value}"; printf '%s' "$value"; }
xmp_packet() { # the properties inside rdf:Description
  printf '<?xpacket begin="\xEF\xBB\xBF" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">'
  printf '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about=""'
  printf ' xmlns:dc="http://purl.org/dc/elements/1.1/">%s</rdf:Description></rdf:RDF></x:xmpmeta>' "$1"
  printf '<?xpacket end="w"?>'
}

photos="$out/photo_metadata"
rm -rf "$photos" && mkdir -p "$photos"
parts=$(mktemp -d)
trap 'rm -rf "$parts"' EXIT
: >"$parts/none"

# Little-endian, behind "Exif\0\0": IFD0 at 8 points to the Exif IFD at 26,
# whose DateTimeOriginal and OffsetTimeOriginal sit at 56 and 76.
{ printf 'II*\0'; le32 8
  le16 1; le16 0x8769; le16 4; le32 1; le32 26; le32 0
  le16 2; le16 0x9003; le16 2; le32 20; le32 56; le16 0x9011; le16 2; le32 7; le32 76; le32 0
  printf '2024:05:01 10:00:00\0+02:00\0'; } >"$parts/exif-le"
# Big-endian: IFD0 at 8 (ImageDescription, the Exif IFD at 62, XPTitle,
# XPComment with a surrogate pair), the Exif IFD (DateTimeDigitized, a
# UNICODE UserComment), the values from 92.
{ printf 'MM\0*'; be32 8
  be16 4; be16 0x010E; be16 2; be32 16; be32 92; be16 0x8769; be16 4; be32 1; be32 62
  be16 0x9C9B; be16 1; be32 8; be32 108; be16 0x9C9C; be16 1; be32 12; be32 116; be32 0
  be16 2; be16 0x9004; be16 2; be32 20; be32 128; be16 0x9286; be16 7; be32 18; be32 148; be32 0
  printf 'Harbour at dawn\0'; printf 'S\0e\0a\0\0\0'; printf 'H\0i\0 \0\x3D\xD8\x05\xDF\0\0'
  printf '2019:07:14 14:00:00\0'; printf 'UNICODE\0\0G\0r\0\xFC\0\xDF\0e'; } >"$parts/exif-be"
# IFD0 alone with a camera's default description.
{ printf 'II*\0'; le32 8; le16 1; le16 0x010E; le16 2; le32 23; le32 26; le32 0
  printf 'OLYMPUS DIGITAL CAMERA\0'; } >"$parts/exif-default"

xmp_packet '<dc:title><rdf:Alt><rdf:li xml:lang="de">Strand</rdf:li><rdf:li xml:lang="x-default">Beach &amp; dunes</rdf:li></rdf:Alt></dc:title><dc:description><rdf:Alt><rdf:li xml:lang="x-default">Sun &lt;3&gt; &#233;t&#xE9;</rdf:li></rdf:Alt></dc:description>' >"$parts/xmp-alt"
xmp_packet '<dc:description>  plain
	text </dc:description>' >"$parts/xmp-plain"

{ iim 1 90 '\x1B%%G'; iim 2 5 'Caf\xC3\xA9'; iim 2 120 'Na\xC3\xAFve'; } >"$parts/iim-utf8"
{ printf 'Photoshop 3.0\0'
  printf '8BIM'; be16 0x03ED; hex 00 00; be32 4; hex 01 02 03 04
  printf '8BIM'; be16 0x0404; hex 00 00; be32 "$(wc -c <"$parts/iim-utf8")"; cat "$parts/iim-utf8"
} >"$parts/iptc-photoshop"
# Records in Latin-1, the last with a length in four more bytes.
{ iim 2 5 'Caf\xE9'; iim 2 120 '\xE9t\xE9'; hex 1C 02 78 80 04; be32 3; printf 'end'; } >"$parts/iim-latin1"
{ printf 'Photoshop 3.0\0'
  printf '8BIM'; be16 0x0404; hex 00 00; be32 "$(wc -c <"$parts/iim-latin1")"; cat "$parts/iim-latin1"; hex 00
} >"$parts/iptc-latin1"

photo_seed "$photos/exif-date-offset" "$parts/exif-le" "$parts/none" "$parts/none"
photo_seed "$photos/exif-big-endian-texts" "$parts/exif-be" "$parts/none" "$parts/none"
photo_seed "$photos/xmp-lang-alt" "$parts/none" "$parts/xmp-alt" "$parts/none"
photo_seed "$photos/iptc-photoshop-utf8" "$parts/none" "$parts/none" "$parts/iptc-photoshop"
photo_seed "$photos/iptc-latin1" "$parts/none" "$parts/none" "$parts/iptc-latin1"
photo_seed "$photos/all-three" "$parts/exif-default" "$parts/xmp-plain" "$parts/iptc-photoshop"
png_chunk() { # TYPE FILE: a chunk with its CRC
  local crc
  crc=$({ printf '%s' "$1"; cat "$2"; } | gzip -c | tail -c 8 | head -c 4 | od -An -tu4 | tr -d ' ')
  be32 "$(wc -c <"$2")"; printf '%s' "$1"; cat "$2"; be32 "$crc"
}
{ printf 'XML:com.adobe.xmp\0\0\0\0\0'; cat "$parts/xmp-alt"; } >"$parts/itxt"
{ be32 1; be32 1; hex 08 00 00 00 00; } >"$parts/ihdr"
printf 'x\x9c\x63\x60\x00\x00\x00\x02\x00\x01' >"$parts/idat"
{ hex 89; printf 'PNG\r\n\x1a\n'; png_chunk IHDR "$parts/ihdr"; png_chunk iTXt "$parts/itxt"
  png_chunk IDAT "$parts/idat"; png_chunk IEND "$parts/none"; } >"$photos/png-xmp"

# Picture files for the walk of containers: small ones libvips writes, and
# the same with the blocks that are left out (a JPEG's COM, APP1 XMP and
# bytes after EOI; a PNG's tEXt; a GIF's comment), made with vips itself.
images="$out/image_parts"
rm -rf "$images" && mkdir -p "$images"
for suffix in jpg png gif webp; do
  vips black "$parts/bare.$suffix[strip]" 4 4 --bands 3
  cp "$parts/bare.$suffix" "$images/bare-$suffix"
done
{ head -c 2 "$parts/bare.jpg"; hex FF FE 00 07; printf 'note'; hex FF E1 00 0E; printf 'http://ns\0xy'
  tail -c +3 "$parts/bare.jpg"; printf 'after the end'; } >"$images/jpeg-blocks"
# tEXt "Author\0Ann" after IHDR, with its CRC.
{ head -c 33 "$parts/bare.png"; hex 00 00 00 0A; printf 'tEXtAuthor\0Ann'; hex F7 C5 FE EF
  tail -c +34 "$parts/bare.png"; } >"$images/png-text"
{ head -c 19 "$parts/bare.gif"; hex 21 FE 04; printf 'note'; hex 00; tail -c +20 "$parts/bare.gif"; } >"$images/gif-comment"

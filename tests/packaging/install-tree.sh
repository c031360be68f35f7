#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: exactly the expected files land
# there, the installed files name the prefix and never the build or source
# tree, the desktop entry and AppStream metadata validate without a word,
# both programs print the project's version and licence, and the installed tool
# loads the thumbnail module it was installed with.
#
# Usage: install-tree.sh BUILD-DIR SOURCE-DIR VERSION DESKTOP(ON|OFF)
set -uo pipefail

build=$1 source=$2 version=$3 desktop=$4
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
  cat "$work/install.log"
  echo "FAIL: cmake --install"
  exit 1
}

expected=(
  bin/lumigrove-cli
  lib/lumigrove/liblumigrove-vips.so
  lib/lumigrove/lumigrove-image-worker
  share/bash-completion/completions/lumigrove-cli
  share/doc/lumigrove/changelog.gz
  share/doc/lumigrove/copyright
  share/man/man1/lumigrove-cli.1.gz
)
if [ "$desktop" = ON ]; then
  expected+=(
    bin/lumigrove
    share/applications/org.lumigrove.Lumigrove.desktop
    share/icons/hicolor/scalable/apps/org.lumigrove.Lumigrove.svg
    share/icons/hicolor/scalable/mimetypes/application-x-lumigrove-document.svg
    share/man/man1/lumigrove.1.gz
    share/metainfo/org.lumigrove.Lumigrove.metainfo.xml
    share/mime/packages/lumigrove-document.xml
  )
fi
layout=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
if [ "$layout" != "$wanted" ]; then
  fail "the install tree differs from the expected layout (< expected, > installed):"
  diff <(echo "$wanted") <(echo "$layout") | grep '^[<>]'
fi

# No installed text names the trees it was made in.
while IFS= read -r -d '' file; do
  case $file in *.gz) text=$(zcat "$file") ;; *) text=$(cat "$file") ;; esac
  for tree in "$build" "$source"; do
    grep -qF -- "$tree" <<<"$text" && fail "${file#"$prefix"/} names $tree"
  done
done < <(find "$prefix/share" -type f -print0)

if [ "$desktop" = ON ]; then
  entry=$prefix/share/applications/org.lumigrove.Lumigrove.desktop
  grep -qxF "Exec=$prefix/bin/lumigrove -dde %f" "$entry" ||
    fail "the desktop entry does not start $prefix/bin/lumigrove: $(grep ^Exec= "$entry")"
  bash "$source/scripts/validate-desktop-files.sh" "$prefix/share" ||
    fail "the desktop entry or the AppStream metadata does not validate clean"
  programs=(lumigrove lumigrove-cli)
else
  programs=(lumigrove-cli)
fi
for program in "${programs[@]}"; do
  printed=$(QT_QPA_PLATFORM=offscreen "$prefix/bin/$program" --version)
  [ "$(head -n1 <<<"$printed")" = "$program $version" ] ||
    fail "$program --version printed '$printed', not '$program $version' first"
  grep -qF "License GPL-3.0-or-later" <<<"$printed" || fail "$program --version does not name the licence: '$printed'"
done

# The module the installed tool loads is the installed one, not the build's.
mkdir -p "$work/site"
cp "$source/examples/gallery/photos/coast/sunset-bay.jpg" "$work/site/"
"$prefix/bin/lumigrove-cli" new "$work/site/g.lgf" >/dev/null &&
  "$prefix/bin/lumigrove-cli" add "$work/site/g.lgf" "$work/site/sunset-bay.jpg" >/dev/null ||
  fail "the installed lumigrove-cli cannot make a document"
loaded=$(LD_DEBUG=files "$prefix/bin/lumigrove-cli" thumbnails "$work/site/g.lgf" 2>&1 >/dev/null |
  sed -n 's/.*file=\([^ ]*liblumigrove-vips\.so\) .*/\1/p' | head -n 1)
[ "$loaded" = "$prefix/bin/../lib/lumigrove/liblumigrove-vips.so" ] ||
  fail "the installed lumigrove-cli loaded the image module from '${loaded:-nowhere}'"
[ -f "$work/site/tn_sunset-bay.jpg" ] || fail "the installed lumigrove-cli made no thumbnail"

if ((failures)); then
  echo "$failures problem(s)"
  exit 1
fi
echo "the install tree holds ${#expected[@]} files as expected"

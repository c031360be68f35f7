#!/usr/bin/env bash
# Installs what Lumigrove needs on a Debian machine. Packages already present
# are not fetched again.
#
# Usage: scripts/install-deps.sh run|all
#   run  building the two programs and the thumbnail module, and running them
#   all  that, and what the tests, the sanitizer builds, the benchmarks, the
#        package checks and the browser test need
set -euo pipefail

set_name=${1:-all}

# Building and running the programs.
run_packages=(
  build-essential cmake ninja-build pkg-config
  # Builds side by side share their objects (the core alone takes them
  # from the normal build).
  ccache
  # Thumbnails: libvips, its C++ API included. What photos say about
  # themselves (EXIF, IPTC, XMP): Exiv2.
  libvips-dev libexiv2-dev
  # Sorting as people count: ICU's collation.
  libicu-dev
  # SHA-256, the one hash of the program: libcrypto.
  libssl-dev
  # The desktop program: Qt Widgets, SVG icons, the platform plugins
  # (xcb and offscreen), image decoders, and Xlib for the lock-key panes.
  qt6-base-dev qt6-svg-dev qt6-qpa-plugins qt6-image-formats-plugins
  libgl-dev libx11-dev libvulkan-dev
  # Configuring the build: it declares its test targets (built by `make
  # test` only), which cmake finds GoogleTest and zlib for.
  libgtest-dev libgmock-dev zlib1g-dev
)

# The tests and everything around them.
test_packages=(
  libbenchmark-dev
  # The thumbnail tests: exiftool looks for metadata left in the thumbnails.
  libimage-exiftool-perl
  # The thumbnail benchmark's baselines and its timer: vipsthumbnail,
  # ImageMagick's convert, GNU time for peak memory.
  libvips-tools imagemagick time
  # A display for running the desktop program without one, and screenshots.
  xvfb xauth
  # The sanitizer build and the fuzz targets: clang with its sanitizer and
  # libFuzzer runtimes, and llvm-symbolizer for readable reports.
  clang libclang-rt-14-dev llvm-14
  # The Debian package: dpkg-shlibdeps (and file, which finds the programs
  # for it), and what CI validates the installed package with.
  dpkg-dev file desktop-file-utils appstream lintian
)

case $set_name in
  run) packages=("${run_packages[@]}") ;;
  all) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "Usage: $0 run|all" >&2; exit 64 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ "$set_name" = all ]; then
  # The browser test: Chromium, Node.js and playwright-core.
  bash "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/install.sh"
fi

#!/usr/bin/env bash
# Installs what building, testing and running Lumigrove need on a Debian
# machine. Packages already present are not fetched again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  # Thumbnails: libvips, its C++ API included.
  libvips-dev
  # The thumbnail tests: zlib writes their large PNGs of few bytes, and
  # exiftool looks for metadata left in the thumbnails.
  zlib1g-dev libimage-exiftool-perl
  # The thumbnail benchmark's baselines and its timer: vipsthumbnail,
  # ImageMagick's convert, GNU time for peak memory.
  libvips-tools imagemagick time
  # The desktop program: Qt Widgets, SVG icons, the platform plugins
  # (xcb and offscreen), image decoders, and Xlib for the lock-key panes.
  qt6-base-dev qt6-svg-dev qt6-qpa-plugins qt6-image-formats-plugins
  libgl-dev libx11-dev libvulkan-dev
  # A display for running the desktop program without one, and screenshots.
  xvfb xauth
  # The sanitizer build and the fuzz targets: clang with its sanitizer and
  # libFuzzer runtimes, and llvm-symbolizer for readable reports.
  clang libclang-rt-14-dev llvm-14
  # The Debian package: dpkg-shlibdeps (and file, which finds the programs
  # for it), and what CI validates the installed package with.
  dpkg-dev file desktop-file-utils appstream lintian
)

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

# The browser test: Chromium, Node.js and playwright-core.
bash "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/install.sh"

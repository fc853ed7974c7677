#!/usr/bin/env bash
# Installs what building, running and testing Velto needs on a Debian machine, then checks that
# every command the scripts and tests run is really there. Idempotent: installs only what is missing.
set -euo pipefail
packages=(
  cmake ninja-build g++ python3 python3-cryptography openssl xz-utils zip unzip
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 xvfb x11-utils xdotool imagemagick tesseract-ocr glslang-tools
  libxxhash-dev libstb-dev googletest libvterm-dev unicode-data
  clang libclang-rt-14-dev
  fonts-jetbrains-mono fonts-firacode fonts-hack fonts-dejavu-core fonts-dejavu-extra fonts-liberation2
  fonts-noto-color-emoji fonts-wqy-microhei
)
# Node.js and npm (font data packages, the reference VT core) may come from elsewhere.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Every command the scripts and tests call, with the package that provides it. A missing one stops
# here with one line instead of failing dozens of tests one by one.
required=(
  "cmake cmake" "ninja ninja-build" "g++ g++" "python3 python3" "openssl openssl" "xz xz-utils" "zip zip" "unzip unzip"
  "x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix"
  "x86_64-w64-mingw32-gcc-posix gcc-mingw-w64-x86-64-posix"
  "x86_64-w64-mingw32-windres binutils-mingw-w64-x86-64"
  "wine wine" "wineserver wine" "wineboot wine" "winecfg wine"
  "Xvfb xvfb" "xdpyinfo x11-utils" "xwininfo x11-utils" "xmessage x11-utils" "xdotool xdotool"
  "import imagemagick" "compare imagemagick" "convert imagemagick"
  "tesseract tesseract-ocr" "glslangValidator glslang-tools"
  "clang clang" "clang++ clang" "node nodejs" "npm npm"
)
for row in "${required[@]}"; do
  cmd=${row%% *}; pkg=${row#* }
  if ! command -v "$cmd" >/dev/null 2>&1; then
    echo "setup: the command '$cmd' is missing after installing; it comes from the Debian package '$pkg'" >&2
    exit 1
  fi
done
# Python modules the test servers import.
if ! /usr/bin/python3 -c 'import cryptography' 2>/dev/null; then
  echo "setup: the Python module 'cryptography' is missing after installing; it comes from the Debian package 'python3-cryptography'" >&2
  exit 1
fi
# Fonts the Wine prefix gets and the font tests need (CJK fallback, monospace faces).
for font in /usr/share/fonts/truetype/wqy/wqy-microhei.ttc \
            /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf \
            /usr/share/fonts/truetype/dejavu/DejaVuSansMono-Oblique.ttf; do
  if [ ! -f "$font" ]; then
    echo "setup: the font $font is missing after installing" >&2
    exit 1
  fi
done

#!/usr/bin/env bash
# Installs what building, running and testing Velto needs on a Debian machine.
# Idempotent: installs only what is missing.
set -euo pipefail
packages=(
  cmake ninja-build g++ python3
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine64 xvfb x11-utils xdotool imagemagick tesseract-ocr
  libxxhash-dev libstb-dev googletest libvterm-dev unicode-data
  clang libclang-rt-14-dev
  fonts-jetbrains-mono fonts-firacode fonts-hack fonts-dejavu-core fonts-liberation2 fonts-noto-color-emoji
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

#!/usr/bin/env bash
# Configures and builds one tree: `build.sh windows [targets...]` or `build.sh native [targets...]`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-windows}; shift || true
case "$kind" in
  windows) dir=$root/build/windows
           args=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  native)  dir=$root/build/native
           args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTO_SANITIZE=ON) ;;
  *) echo "usage: build.sh windows|native [targets...]" >&2; exit 2 ;;
esac
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja "${args[@]}" >/dev/null
fi
cmake --build "$dir" -- "$@"

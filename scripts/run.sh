#!/usr/bin/env bash
# Builds velto.exe and starts it: under Wine on Linux, directly on Windows.
#   scripts/run.sh [velto arguments...]
#   scripts/run.sh --check SECONDS SHOT.png [velto arguments...]
#       headless check: start, wait, save a screenshot of the display, stop cleanly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
mkdir -p "$root/build"
if ! "$root/scripts/build.sh" windows velto > "$root/build/run-build.log" 2>&1; then
  tail -30 "$root/build/run-build.log"
  echo "run: building velto.exe failed (full log: build/run-build.log)" >&2
  exit 1
fi
exe=$root/build/windows/velto_main/velto.exe
case "$(uname -s)" in
  MINGW*|MSYS*|CYGWIN*) exec "$exe" "$@" ;;
esac
check_seconds=""; shot=""
if [ "${1:-}" = "--check" ]; then
  check_seconds=$2; shot=$3; shift 3
fi
source "$root/scripts/wine-env.sh"
trap velto_wine_down EXIT
velto_wine_up
if [ -z "$check_seconds" ]; then
  wine "$exe" "$@"
  exit $?
fi
wine "$exe" "$@" &
pid=$!
sleep "$check_seconds"
import -window root "$shot"
echo "run: screenshot saved to $shot"
# Ask the window to close (WM_CLOSE), then wait; force only if it does not end.
wine taskkill /IM velto.exe >/dev/null 2>&1 || true
for i in $(seq 1 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then wine taskkill /F /IM velto.exe >/dev/null 2>&1 || true; fi
wait $pid 2>/dev/null; rc=$?
echo "run: velto.exe exited with code $rc"

#!/usr/bin/env bash
# Runs one Windows executable under the project's Wine prefix (used by CTest in
# the Windows tree). Brings up the prefix and display when the caller has not.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-env.sh"
own_display=0
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then own_display=1; fi
velto_wine_up >/dev/null 2>&1 || exit 1
wine "$@"
rc=$?
if [ $own_display -eq 1 ]; then velto_wine_down; fi
exit $rc

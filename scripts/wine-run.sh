#!/usr/bin/env bash
# Runs one Windows executable under the project's Wine prefix (used by CTest in
# the Windows tree). When the caller already brought Wine up (VELTO_WINE_READY=1,
# as scripts/test.sh does) it only runs the program; otherwise it brings up the
# prefix and a display for this one run.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-env.sh"
if [ "${VELTO_WINE_READY:-0}" = "1" ]; then
  exec wine "$@"
fi
velto_wine_up >/dev/null 2>&1 || exit 1
wine "$@"
rc=$?
velto_wine_down
exit $rc

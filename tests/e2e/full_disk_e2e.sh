#!/usr/bin/env bash
# End-to-end check of a disk that fills up, under Wine and Xvfb:
#   tests/e2e/full_disk_e2e.sh VELTO_EXE TOOL_EXE
# The test's APPDATA is a small tmpfs. Run 1 saves a screen with MARKERONE.
# Run 2 starts on the full disk and prints MARKERTWO: every save fails, the save at
# quit too, so Ctrl+Shift+Q asks first ("The layout could not be saved") and
# Quit anyway ends it; the screen of run 1 stays byte for byte, marked older
# (snap_1_1.bin.older). Run 3, with room again, restores it, tells the user once
# that the screen is from an older save, and the next save writes it again.
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing, or no tmpfs can
# be mounted here).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: full_disk_e2e.sh VELTO_EXE TOOL_EXE" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
source "$here/e2e_lib.sh"
e2e_begin full_disk_e2e test wine xdotool Xvfb mount
mkdir -p "$work/appdata"
if ! mount -t tmpfs -o size=8m tmpfs "$work/appdata" 2>/dev/null; then
  echo "full_disk_e2e: SKIP: no tmpfs can be mounted here"
  status=0
  exit 77
fi
e2e_cleanup_extra() { umount "$work/appdata" 2>/dev/null; }
source "$here/menus_lib.sh"
mkdir -p "$data"
# Closing ends the program here, not hides it in the tray.
printf '{\r\n  "background_on_close": 0\r\n}\r\n' >"$data/config.json"
snap=$data/snapshots/snap_1_1.bin

start_velto one
type_line "echo MARKERONE"
until_log 30 "$run_log" "[session.save] written" || fail "[one] no save"
stop_velto one
[ -s "$snap" ] || fail "[one] the screen was not saved"
saved=$(cksum <"$snap")

# The disk is full before run 2 starts: filled after its start, a save made while dd runs can
# still write the new screen (a loaded machine did), and then no screen is older than its save.
dd if=/dev/zero of="$appdata/fill" bs=64k >/dev/null 2>&1
start_velto two
type_line "echo MARKERTWO"
until_log 60 "$run_log" "[session.save] not saved" || fail "[two] no failed save on the full disk"
xdotool key ctrl+shift+q
until_log 30 "$run_log" "[quit] asking: The layout could not be saved" ||
  fail "[two] Ctrl+Shift+Q on the full disk did not ask about the layout ($(grep -F '[quit]' "$run_log"))"
dialog_shown() { dialog=$(xdotool search --onlyvisible --name '^Quit Velto$' 2>/dev/null | head -n 1); [ -n "$dialog" ]; }
until_ok 10 dialog_shown || fail "[two] no window titled 'Quit Velto' is shown"
until_ok 10 focus_window "$dialog" || fail "[two] the question does not take the focus"
xdotool key alt+q
velto_ended two 20
[ "$velto_rc" = 0 ] || fail "[two] velto.exe ended with exit code $velto_rc after Quit anyway"
log_has "$run_log" "[quit] answer: drop" || fail "[two] the quit did not end by Quit anyway ($(grep -F '[quit]' "$run_log"))"
[ -e "$snap" ] && fail "[two] a snapshot stands under its own name after saves that failed"
[ "$(cksum <"$snap.older" 2>/dev/null)" = "$saved" ] || fail "[two] the earlier screen was not kept as snap_1_1.bin.older"

rm -f "$appdata/fill"
start_velto three
told="[files] told the user: Screens from an older save"
until_log 30 "$run_log" "$told" || fail "[three] the older screen was not told: $(grep -F older "$run_log")"
until_log 30 "$run_log" "[session.save] written" || fail "[three] no save with room again"
[ "$(log_count "$run_log" "$told")" -eq 1 ] || fail "[three] told more than once"
until_ok 30 test -s "$snap" || fail "[three] the restored screen was not saved again"
[ -e "$snap.older" ] && fail "[three] the older mark stayed after a save that wrote the screen"
stop_velto three
log "passed"
status=0

#!/usr/bin/env bash
# End-to-end check under Wine and Xvfb: a relative path under the pointer is the
# file the pane's shell would open. Velto starts in proj\, whose crlf.txt and
# README.md have namesakes in files\, where the pane's cmd then goes: the card,
# Ctrl+click, the viewer and its save act on files\. In the viewer,
# Ctrl+Shift+S and Ctrl+Alt+S write nothing; Ctrl+S alone saves.
#   usage: shell_folder_e2e.sh VELTO_EXE TOOL_EXE
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: shell_folder_e2e.sh VELTO_EXE TOOL_EXE (both must exist)" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")

source "$here/e2e_lib.sh"
e2e_begin shell_folder_e2e test wine xdotool Xvfb import python3
source "$here/hover_lib.sh"
appdata=$work/appdata
mkdir -p "$appdata/Velto" "$work/proj" "$work/files"
printf '{\r\n  "background_on_close": 0\r\n}\r\n' >"$appdata/Velto/config.json"
printf 'proj copy\r\n' >"$work/proj/crlf.txt"
printf 'files copy\r\n' >"$work/files/crlf.txt"
printf '# Velto beside its own README\n' >"$work/proj/README.md"
printf '# the project the shell is in\n' >"$work/files/README.md"
proj_sum=$(md5sum <"$work/proj/crlf.txt")
proj_w=$(winpath "$work/proj")
files_w=$(winpath "$work/files")

screenshot() { import -window root "$work/shot-$1.png"; }
e2e_start_velto folder --dir "$proj_w" --shell 10
out=$work/size.txt
# The size tool runs as a copy in the shell's folder: the typed line is as long from a clone
# in any folder.
cp "$tool_exe" "$work/proj/app.exe" || fail "could not copy the size tool"
type_line "app.exe size > $(winpath "$out")"
until_ok 10 file_has "$out" "Lines:" || fail "the shell did not run the size tool"
cols=$(tr -d '\r' <"$out" | sed -n 's/^Columns: *\([0-9]*\).*/\1/p')
lines=$(tr -d '\r' <"$out" | sed -n 's/^Lines: *\([0-9]*\).*/\1/p')
set -- $(wine "$tool_exe" rect Velto 2>/dev/null | tr -d '\r')
client_w=$1 client_h=$2
[ -n "$cols" ] && [ -n "$lines" ] && [ -n "$client_w" ] || fail "no grid geometry"
type_line "cd /d $files_w"
type_line 'prompt $g'

#- The card: the shell's folder wins over Velto's own.
show_tokens 'crlf.txt README.md'
peek 2 3 "[preview] $files_w\\crlf.txt (kind" ||
  fail "Ctrl over crlf.txt showed no card of files\\crlf.txt: $(grep -F '[preview]' "$run_log" | tail -n 2)"
screenshot card-crlf
release_ctrl
peek 2 13 "[preview] $files_w\\README.md (kind" ||
  fail "Ctrl over README.md showed no card of files\\README.md: $(grep -F '[preview]' "$run_log" | tail -n 2)"
release_ctrl
grep -F "[preview]" "$run_log" | grep -qF "$proj_w\\" && fail "a card showed Velto's own folder: $(grep -F "$proj_w\\" "$run_log")"
log "card: crlf.txt and README.md are the shell's folder's (screenshot $work/shot-card-crlf.png)"

#- Ctrl+click opens the shell's file; Ctrl+Shift+S and Ctrl+Alt+S write nothing, Ctrl+S saves it.
peek 2 3 "[preview] $files_w\\crlf.txt (kind" || fail "no card for crlf.txt before the click"
xdotool click 1
release_ctrl
until_ok 10 log_has "$run_log" "[viewer] open $files_w\\crlf.txt" || fail "Ctrl+click did not open files\\crlf.txt"
until_log 10 "$run_log" "[overlay] viewer settled" 1 || fail "the viewer did not come to rest"
files_sum=$(md5sum <"$work/files/crlf.txt")
xdotool key End
xdotool type --delay 50 'x'
saves=$(log_mark "$run_log" "[viewer] saved")
xdotool key ctrl+shift+s
xdotool key ctrl+alt+s
xdotool type --delay 50 'y'
sleep 1
screenshot viewer-chords
[ "$(md5sum <"$work/files/crlf.txt")" = "$files_sum" ] || fail "Ctrl+Shift+S or Ctrl+Alt+S wrote files\\crlf.txt: $(xxd -p "$work/files/crlf.txt")"
xdotool key ctrl+s
until_log 10 "$run_log" "[viewer] saved $files_w\\crlf.txt" 1 || fail "Ctrl+S did not save files\\crlf.txt"
# The keys are taken in order: the chords came before the one save.
[ "$(log_mark "$run_log" "[viewer] saved")" -eq $((saves + 1)) ] || fail "more than one save: $(grep -F '[viewer] saved' "$run_log")"
[ "$(tr -d '\r' <"$work/files/crlf.txt")" = "files copyxy" ] || fail "files\\crlf.txt holds '$(cat "$work/files/crlf.txt")'"
[ "$(md5sum <"$work/proj/crlf.txt")" = "$proj_sum" ] || fail "proj\\crlf.txt was written"
screenshot viewer-saved
xdotool key Escape
log "viewer: files\\crlf.txt opened; Ctrl+Shift+S and Ctrl+Alt+S left its bytes, Ctrl+S saved it; proj\\crlf.txt untouched (screenshots $work/shot-viewer-chords.png, $work/shot-viewer-saved.png)"

xdotool key ctrl+shift+q
velto_ended quit 15
status=0
log "passed"

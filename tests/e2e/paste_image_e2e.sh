#!/usr/bin/env bash
# End-to-end check of Paste Image under Wine and Xvfb.
#   tests/e2e/paste_image_e2e.sh VELTO_EXE TOOL_EXE
# A bitmap of one colour is put on the clipboard; Paste Image (bound to
# Ctrl+Alt+I by the test's keybindings.json) pastes the path of the PNG it saved
# into the shell's command line, and the shell writes that path into a file. The
# PNG at that path must hold the clipboard's picture: its size and its colour.
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: paste_image_e2e.sh VELTO_EXE TOOL_EXE (both must exist)" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")

source "$here/e2e_lib.sh"
e2e_begin paste_image_e2e test wine winepath xdotool Xvfb convert
appdata=$work/appdata
mkdir -p "$appdata/Velto"
cat >"$appdata/Velto/keybindings.json" <<'JSON'
{
  "bindings": [
    { "command": "Clipboard_PasteImage", "ctrl": true, "alt": true, "shift": false, "key": "I" },
    { "command": "App_Quit", "ctrl": true, "alt": false, "shift": true, "key": "Q" }
  ]
}
JSON

run_log=$work/run.log
wine cmd /c "set APPDATA=$(winpath "$appdata")&& $velto_w --log_file=$(winpath "$run_log")" >"$work/stdout.txt" 2>&1 &
velto_pid=$!
until_ok 20 window_shown || fail "the Velto window did not appear (stdout: $work/stdout.txt)"
until_ok 10 log_shows "$run_log" "first restored frame presented" || fail "no first frame in $run_log"
win_pid=$(windows_pid_of "$run_log")
wid=$(window_id)
until_ok 10 focus_window "$wid" || fail "the Velto window does not take the X input focus"
until_ok 10 count_at_least "$run_log" "shell started" 1 || fail "no shell started ($run_log)"

# A 7 x 5 orange picture; the tool stays its clipboard's owner while the check runs.
wine "$tool_exe" clipimage 7 5 FE8019 120 >"$work/clip.txt" 2>&1 &
clip_pid=$!
e2e_cleanup_extra() { kill "$clip_pid" 2>/dev/null; }
until_ok 20 file_has "$work/clip.txt" "clipboard set" || fail "the clipboard could not be set ($work/clip.txt)"

# "echo " + the pasted path + "> file": the shell writes what was pasted.
pasted=$work/pasted.txt
# The shell takes typed lines first (keys typed while the clipboard tool starts can go
# elsewhere): a line that writes a file, typed again until the file is there.
ready=$work/ready.txt
shell_reads() {
  until_ok 10 focus_window "$wid" || return 1
  type_line "echo ready> $(winpath "$ready")"
  until_ok_exact 10 file_has "$ready" ready
}
for attempt in 1 2 3; do shell_reads && break; done
file_has "$ready" ready || fail "the shell does not run typed lines ($ready)"
until_ok 10 focus_window "$wid" || fail "the Velto window does not take the X input focus"
xdotool type --delay 20 "echo "
xdotool key ctrl+alt+i
until_ok 10 log_shows "$run_log" "[paste] the clipboard image was saved as" ||
  fail "Paste Image saved no picture ($run_log)"
xdotool type --delay 20 "> $(winpath "$pasted")"
xdotool key Return
until_ok 10 file_has "$pasted" "velto_clip_" || fail "no pasted path reached the shell ($pasted)"

# The path as pasted (quotes only when it holds a space), as a Linux path.
win_png=$(tr -d '\r' <"$pasted" | head -n 1 | sed 's/^ *//; s/ *$//; s/^"\(.*\)"$/\1/')
case "$win_png" in *.png) ;; *) fail "the pasted text is not a PNG path: '$win_png'" ;; esac
png=$(winepath -u "$win_png" 2>/dev/null | tr -d '\r')
[ -s "$png" ] || fail "the pasted path $win_png ($png) is not a file"
grep -qF "[paste] the clipboard image was saved as $win_png" "$run_log" ||
  log_shows "$run_log" "velto_clip_" || fail "the run log names another file than the pasted $win_png"
size=$(convert "$png" -format '%w %h' info: 2>/dev/null)
[ "$size" = "7 5" ] || fail "the PNG $png is '$size', expected the clipboard's 7 x 5"
colours=$(convert "$png" -alpha off -unique-colors -depth 8 txt:- 2>/dev/null | grep -c '#FE8019')
others=$(convert "$png" -alpha off -unique-colors -depth 8 txt:- 2>/dev/null | grep -vc '^#')
[ "$colours" = 1 ] && [ "$others" = 1 ] ||
  fail "the PNG $png does not hold the clipboard's one colour #FE8019: $(convert "$png" -alpha off -unique-colors -depth 8 txt:- 2>&1 | tail -n +2)"
log "Paste Image pasted $win_png, a 7 x 5 PNG of the clipboard's #FE8019"

xdotool key ctrl+shift+q
velto_ended quit 30
status=0

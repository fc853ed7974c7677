#!/usr/bin/env bash
# End-to-end check of the Velto window under Wine and Xvfb.
#   tests/e2e/window_e2e.sh VELTO_EXE TOOL_EXE
# Starts velto.exe with its own APPDATA in a temporary folder, types into the
# window with xdotool and checks what a user would see: keys reach the shell, the
# grid is drawn (OCR), the split and close bindings, resizing, a normal exit
# (Ctrl+Shift+Q) that saves the configuration, WM_CLOSE ending the program with
# "background_on_close": 0, an edited config.json and keybindings.json honoured on
# the next start, and the start-up marks of the run log (--log_file, then --log
# with its default place under APPDATA) and of --measure_startup.
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing; with tesseract
# missing every other check still runs and must pass).
# The work folder (screenshots, logs) is kept on failure and its path printed;
# VELTO_E2E_KEEP=1 keeps it always.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: window_e2e.sh VELTO_EXE TOOL_EXE (both must exist)" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")

source "$here/e2e_lib.sh"
e2e_begin window_e2e test wine xdotool Xvfb xdpyinfo import convert
[ "$ocr" = 1 ] || log "note: tesseract is not installed (Debian tesseract-ocr): the OCR check of the drawn grid is skipped"
appdata=$work/appdata
mkdir -p "$appdata"
# The shells run the size tool as a copy in their folder (the work folder): the lines typed
# into the panes are as long from a clone in any folder.
cp "$tool_exe" "$work/app.exe" || fail "could not copy the size tool"

# start_velto TAG LOG ARGS...: starts velto.exe with the test's APPDATA, waits for
# its window and its first presented frame. LOG "file" writes the run log to
# $work/run-TAG.log (--log_file); "default" lets --log choose its default place.
start_velto() {
  local tag=$1 log_option
  shift
  if [ "$1" = default ]; then
    run_log=$appdata/Velto/logs/velto_run.log
    log_option=--log
  else
    run_log=$work/run-$tag.log
    log_option=--log_file=$(winpath "$run_log")
  fi
  shift
  until_ok 10 no_window || fail "[$tag] a Velto window is already shown before the start"
  wine cmd /c "set APPDATA=$(winpath "$appdata")&& $velto_w $log_option $*" \
    >"$work/stdout-$tag.txt" 2>&1 &
  velto_pid=$!
  # A loaded machine starts Wine programs slowly: the ceiling only ends a hang.
  until_ok 60 window_shown || fail "[$tag] the Velto window did not appear (stdout: $work/stdout-$tag.txt)"
  until_ok 10 log_shows "$run_log" "first restored frame presented" ||
    fail "[$tag] no 'first restored frame presented' in $run_log"
  win_pid=$(windows_pid_of "$run_log")
  wid=$(window_id)
  until_ok 10 focus_window "$wid" || fail "[$tag] the Velto window does not take the X input focus"
  # The first shell starts after the first frame; keys typed earlier wait in its
  # input pipe, but a ready shell makes the timings below meaningful.
  until_ok 5 count_at_least "$run_log" "shell started" 1 || true
}

# stop_velto TAG HOW: HOW is a command that asks the window to close; waits for
# the process to end by itself and checks its exit code.
stop_velto() {
  local tag=$1
  shift
  "$@"
  velto_ended "$tag" 15
  [ $velto_rc -eq 0 ] || fail "[$tag] velto.exe ended with exit code $velto_rc after: $*"
  log_shows "$run_log" "[Velto] Exited main loop" || fail "[$tag] the run log lacks the shutdown line ($run_log)"
}

# pane_size NAME: runs the console-size tool in the focused pane's shell and
# sets cols and lines from its answer.
pane_size() {
  local out=$work/$1.txt
  type_line "app.exe size > $(winpath "$out")"
  until_ok 10 file_has "$out" "Lines:" || fail "the shell did not run the size tool ($out missing); keys may not reach the focused pane"
  cols=$(tr -d '\r' <"$out" | sed -n 's/^Columns: *\([0-9]*\).*/\1/p')
  lines=$(tr -d '\r' <"$out" | sed -n 's/^Lines: *\([0-9]*\).*/\1/p')
  [ -n "$cols" ] && [ -n "$lines" ] || fail "unreadable size answer in $out"
  log "$1: $cols columns x $lines lines"
}

# near VALUE EXPECTED SLACK
near() { [ "$1" -ge $(($2 - $3)) ] && [ "$1" -le $(($2 + $3)) ]; }

# pane_size_until NAME COLS LINES SLACK: asks for the focused pane's size until
# it is near COLS x LINES (the panes' springs settle over a few frames, later on
# a loaded machine); 1 when it never got there within the ceiling.
pane_size_until() {
  local name=$1 want_cols=$2 want_lines=$3 slack=$4 round=0 end=$((SECONDS + 60))
  while :; do
    round=$((round + 1))
    pane_size "$name-$round"
    near "$cols" "$want_cols" "$slack" && near "$lines" "$want_lines" "$slack" && return 0
    [ $SECONDS -ge $end ] && return 1
    sleep 0.2
  done
}

# Start-up marks of the run log, in the order of the start-up.
check_startup_marks() {
  local file=$1
  python3 - "$file" <<'PY' || fail "start-up marks of $1 are missing or out of order"
import re, sys
order = [r"VT library ready", r"configuration loaded", r"installed fonts (cache hit|enumerated)",
         r"window and renderer ready", r"gui ipc server ready", r"(sessions restored|fresh session created)",
         r"first-frame terminal sync complete", r"first visible workspace synchronized",
         r"first-frame renderer begin complete", r"first-frame renderer submit complete",
         r"first restored frame presented"]
marks = []
for line in open(sys.argv[1], errors="replace"):
    m = re.match(r"\[startup\] \+ *(\d+\.\d+) ms  (.*)$", line.rstrip("\r\n"))
    if m:
        marks.append((float(m.group(1)), m.group(2)))
times = [t for t, _ in marks]
if times != sorted(times):
    print("start-up times go backwards:", marks); sys.exit(1)
# The run log drops a line rather than make its producer wait (a busy lock),
# and says so with "[Log] skipped"; only then may a mark be missing.
skipped = any(line.startswith("[Log] skipped") for line in open(sys.argv[1], errors="replace"))
at = 0
for pattern in order:
    found = next((i for i in range(at, len(marks)) if re.fullmatch(pattern, marks[i][1])), None)
    if found is None:
        if any(re.fullmatch(pattern, m) for _, m in marks) or not skipped:
            print("missing or out of order:", pattern, "in", [m for _, m in marks]); sys.exit(1)
        print("note: mark '%s' missing; the run log reports skipped records" % pattern)
        continue
    at = found + 1
PY
}

# The text echoed for the OCR check: capitals that OCR does not mistake for one
# another (no I/l/1, O/0, S/5, B/8, Z/2), compared with the spaces taken out.
ocr_marker="KEY PATH MARKER DUNE"

# ocr_has_marker IMAGE: 0 when some line OCR reads off IMAGE is exactly the marker
# (the echoed output line, not the command line that contains it). Reads it at two
# scales before the verdict. OMP_THREAD_LIMIT=1: tesseract's OpenMP threads spin
# for minutes on a loaded machine.
ocr_has_marker() {
  local image=$1 scale want
  want=${ocr_marker// /}
  for scale in 200% 300%; do
    convert "$image" -colorspace Gray -negate -scale "$scale" "$work/ocr.png"
    OMP_THREAD_LIMIT=1 timeout 60 tesseract "$work/ocr.png" "$work/ocr" --psm 6 >/dev/null 2>&1
    tr -d ' \t\r' <"$work/ocr.txt" | tr '[:lower:]' '[:upper:]' | grep -qx -- "$want" && return 0
  done
  return 1
}

# The drawn grid: the window's pixels are mostly the theme's background, the
# cursor's colour is there, and OCR finds the marker on an output line.
check_screenshot() {
  local shot=$1 x=$2 y=$3 w=$4 h=$5
  local area="$((w - 20))x$((h - 50))+$((x + 10))+$((y + 40))"
  local bg cursor
  bg=$(convert "$shot" -crop "$area" +repage -fuzz 6% -fill white -opaque '#282828' -fill black +opaque white \
    -format '%[fx:int(mean*100)]' info:)
  [ "${bg:-0}" -ge 80 ] || fail "only ${bg}% of the window shows the theme background #282828 ($shot)"
  cursor=$(convert "$shot" -crop "$area" +repage -fuzz 12% -fill white -opaque '#FE8019' -fill black +opaque white \
    -format '%[fx:int(mean*w*h)]' info:)
  [ "${cursor:-0}" -ge 40 ] || return 1
  [ $ocr = 1 ] || return 0
  convert "$shot" -crop "${w}x${h}+${x}+${y}" +repage "$work/window.png"
  ocr_has_marker "$work/window.png"
}

# The OCR check must see drawn pixels: the same screenshot with the window's
# text area painted over in the background colour must not pass.
check_ocr_needs_pixels() {
  local shot=$1 x=$2 y=$3 w=$4 h=$5
  [ $ocr = 1 ] || return 0
  convert "$shot" -crop "${w}x${h}+${x}+${y}" +repage -fill '#282828' -draw "rectangle 0,32 $((w - 1)),$((h - 1))" \
    "$work/window-blank.png"
  ! ocr_has_marker "$work/window-blank.png" || fail "the OCR check passes on a window whose grid is painted over ($work/window-blank.png)"
  log "the OCR check fails on the same screenshot with its grid painted over"
}

#- Run 1: fresh APPDATA.
start_velto first file --splits
log "window up; run log $run_log"

# Keys reach the shell: the shell writes the marker into a file.
type_line "echo velto_e2e_marker> $(winpath "$work/marker.txt")"
until_ok 10 file_has "$work/marker.txt" "velto_e2e_marker" ||
  fail "typed command did not run: $work/marker.txt missing (keys do not reach the shell?)"
log "keys reach the shell"

# The grid shows the output. The cursor pulses (it is dimmer than its colour for
# part of each cycle) and may blink off: screenshots are taken until one shows it
# at its colour with the output, within a ceiling that only ends a hang.
type_line "echo $ocr_marker"
eval "$(xdotool getwindowgeometry --shell "$wid")"
win_x=$X win_y=$Y win_w=$WIDTH win_h=$HEIGHT
shown=0 i=0 shots_end=$((SECONDS + 90))
while [ $SECONDS -lt $shots_end ]; do
  i=$((i + 1))
  import -window root "$work/shot-marker.png"
  if check_screenshot "$work/shot-marker.png" "$win_x" "$win_y" "$win_w" "$win_h"; then shown=$i; break; fi
  sleep 0.1
done
[ $shown != 0 ] || fail "the marker output or the cursor is not visible in $work/shot-marker.png (OCR text: $work/ocr.txt)"
check_ocr_needs_pixels "$work/shot-marker.png" "$win_x" "$win_y" "$win_w" "$win_h"
log "grid drawn with the theme, the cursor and the output (screenshot $shown)$([ $ocr = 1 ] || echo " (OCR skipped)")"

pane_size size-one-pane
one_cols=$cols one_lines=$lines

# Ctrl+Shift+D: a second pane beside the first, focused, with its own shell.
xdotool key ctrl+shift+d
until_ok 10 log_has "$run_log" "[split.open] pane=2 (vertical)" || fail "Ctrl+Shift+D opened no pane (no split.open line in $run_log)"
until_ok 10 count_at_least "$run_log" "shell started" 2 || true
pane_size size-vertical-split
[ "$cols" -lt $((one_cols * 3 / 4)) ] && near "$lines" "$one_lines" 1 ||
  fail "the pane after Ctrl+Shift+D is $cols x $lines; expected about half of $one_cols columns and $one_lines lines"
v_cols=$cols v_lines=$lines

# Ctrl+Shift+E: a third pane below the focused one.
xdotool key ctrl+shift+e
until_ok 10 log_has "$run_log" "[split.open] pane=3 (horizontal)" || fail "Ctrl+Shift+E opened no pane (no split.open line in $run_log)"
until_ok 10 count_at_least "$run_log" "shell started" 3 || true
pane_size size-horizontal-split
near "$cols" "$v_cols" 1 && [ "$lines" -lt $((v_lines * 3 / 4)) ] ||
  fail "the pane after Ctrl+Shift+E is $cols x $lines; expected $v_cols columns and about half of $v_lines lines"
import -window root "$work/shot-three-panes.png"
log "split bindings open panes beside and below"

# Ctrl+Shift+W closes the focused pane; the pane above gets its height back.
xdotool key ctrl+shift+w
until_ok 10 log_has "$run_log" "[split.close] pane=3" || fail "Ctrl+Shift+W closed no pane (no split.close line in $run_log)"
pane_size_until size-after-close "$v_cols" "$v_lines" 1 ||
  fail "after Ctrl+Shift+W the focused pane is $cols x $lines; expected the upper pane's $v_cols x $v_lines"
xdotool key ctrl+shift+w
until_ok 10 log_has "$run_log" "[split.close] pane=2" || fail "the second Ctrl+Shift+W closed no pane"
pane_size_until size-one-pane-again "$one_cols" "$one_lines" 1 ||
  fail "with one pane left it is $cols x $lines; expected $one_cols x $one_lines"
log "Ctrl+Shift+W closes panes"

# Resizing: drag the bottom-right corner as a user would.
drag_corner $((win_x + win_w - 2)) $((win_y + win_h - 2)) -100 -50
new_size() { set -- $(wine "$tool_exe" rect Velto 2>/dev/null | tr -d '\r'); [ $# -eq 2 ] && [ "$1" -le $((win_w - 300)) ] && new_w=$1 new_h=$2; }
until_ok 5 new_size || fail "dragging the window corner did not resize the window ($(wine "$tool_exe" rect Velto 2>&1))"
exp_cols=$((one_cols * new_w / win_w)) exp_lines=$((one_lines * new_h / win_h))
# The terminal follows the window over a few frames: asked again until it is near the expected size.
pane_size_until size-resized "$exp_cols" "$exp_lines" 4 || true
near "$cols" "$exp_cols" 5 && near "$lines" "$exp_lines" 4 ||
  fail "after resizing to ${new_w}x${new_h} the terminal is $cols x $lines; expected about $exp_cols x $exp_lines"
import -window root "$work/shot-resized.png"
log "resizing the window to ${new_w}x${new_h} resizes the terminal"

check_startup_marks "$run_log"
log "start-up marks in order"

# Start-up writes no configuration (nothing was changed); a normal exit
# (Ctrl+Shift+Q; closing the window only hides it to the tray by default) saves
# it, since the fresh APPDATA holds none yet.
cfg=$appdata/Velto
[ ! -e "$cfg/config.bin" ] && [ ! -e "$cfg/config.json" ] || fail "start-up wrote the configuration files"
stop_velto first xdotool key ctrl+shift+q
[ -f "$cfg/config.bin" ] || fail "no config.bin in $cfg after a normal exit"
[ "$(stat -c %s "$cfg/config.bin")" = 512 ] || fail "config.bin is $(stat -c %s "$cfg/config.bin") bytes, not 512"
[ "$(head -c 4 "$cfg/config.bin")" = GCLV ] || fail "config.bin does not start with GCLV"
version=$(od -An -tu4 -j4 -N4 "$cfg/config.bin" | tr -d ' ')
[ "$version" = 14 ] || fail "config.bin has version $version, not 14"
python3 - "$cfg/config.json" <<'PY' || fail "config.json does not have the expected keys and lines ($cfg/config.json)"
import re, sys
keys = ["font_name", "font_size", "line_spacing", "pane_spacing", "column_width_percent", "animations",
        "cursor_particles", "cursor_springs", "cursor_shape", "cursor_animation_length",
        "cursor_short_animation_length", "cursor_trail_size", "panel_animations", "panel_spring_stiffness",
        "panel_spring_damping", "theme_idx", "background_opacity", "smooth_scroll", "copy_on_select",
        "right_click_paste", "url_detection", "ligatures", "mod_key", "bg_effect", "bg_effect_speed",
        "bg_effect_opacity", "bg_shader_name", "default_shell_name", "default_shell_idx", "split_shell_mode",
        "show_tabs", "show_window_controls", "background_on_close", "paste_confirm_multiline"]
lines = open(sys.argv[1], newline="").read().split("\r\n")
if lines[-1] == "":
    lines.pop()
body = lines[1:-1]
ok = lines[0] == "{" and lines[-1] == "}" and len(body) == len(keys)
for i, (line, key) in enumerate(zip(body, keys)):
    comma = "," if i < len(keys) - 1 else ""
    ok = ok and re.fullmatch(r'  "%s": ("[^"]*"|-?\d+(\.\d+)?)%s' % (key, comma), line) is not None
if not ok:
    print(lines); sys.exit(1)
PY
grep -q '"font_size": 13.0,' "$cfg/config.json" || fail "config.json lacks the default font size 13.0"
log "start-up writes nothing; a normal exit saves config.bin (GCLV, version 14, 512 bytes) and config.json"

#- Run 2: a larger font in config.json and a binding of our own in keybindings.json;
# closing the window ends the program when background_on_close is 0.
# It starts from one fresh pane: the sessions of run 1 are not restored.
rm -rf "$cfg/sessions.bin" "$cfg/sessions.bin.bak" "$cfg/sessions.json" "$cfg/sessions.json.bak" "$cfg/snapshots"
# The font named is not installed: it is drawn with a stand-in, and the user's choice is kept.
sed -i 's/"font_size": 13\.0,/"font_size": 20.0,/; s/"background_on_close": 1/"background_on_close": 0/; s/"font_name": "[^"]*"/"font_name": "Nowhere Mono"/' "$cfg/config.json"
printf '{\r\n  "bindings": [\r\n    { "command": "Split_HorizontalPowerShell", "ctrl": true, "alt": false, "shift": true, "key": "Y" }\r\n  ]\r\n}\r\n' \
  >"$cfg/keybindings.json"
start_velto second default --measure_startup
pane_size size-font-20
exp_cols=$((one_cols * 13 / 20))
near "$cols" "$exp_cols" 8 && [ "$cols" -lt "$one_cols" ] ||
  fail "with font_size 20 the pane has $cols columns; expected about $exp_cols (was $one_cols at 13)"
log "config.json font_size is honoured"
xdotool key ctrl+shift+y
until_ok 10 log_has "$run_log" "[split.open] pane=2 (horizontal)" || fail "the keybindings.json binding Ctrl+Shift+Y opened no pane"
log "keybindings.json binding is honoured"
check_startup_marks "$run_log"
stop_velto second wine "$tool_exe" close Velto
grep -q '"font_size": 20.0,' "$cfg/config.json" || fail "the edited font size did not survive the second run"
grep -q '"background_on_close": 0' "$cfg/config.json" || fail "background_on_close 0 did not survive the second run"
grep -q '"font_name": "Nowhere Mono"' "$cfg/config.json" || fail "a configured font that is not installed was replaced in config.json"
grep -q '^\[startup\] === Total startup time to first frame: [0-9.]* ms ===' "$work/stdout-second.txt" ||
  fail "--measure_startup printed no total start-up time ($work/stdout-second.txt)"
# The profiler's lines go straight to the standard output and are never dropped.
check_startup_marks "$work/stdout-second.txt"
log "--measure_startup prints every start-up mark in order, and the total"

status=0
if [ $ocr = 0 ]; then
  log "SKIP: every check passed but the OCR of the drawn grid; install tesseract-ocr"
  exit 77
fi
log "PASS"
exit 0

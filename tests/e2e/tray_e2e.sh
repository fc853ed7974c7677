#!/usr/bin/env bash
# End-to-end check of tray mode under Wine and Xvfb.
#   tests/e2e/tray_e2e.sh VELTO_EXE TOOL_EXE
# Run 1 (default configuration): --background shows no window and adds the tray
# icon; the icon's callback (0x465 with WM_LBUTTONUP, sent by SendNotifyMessageW
# as Wine's tray does) brings the window back, drawn, and typing reaches the
# shell; the close button hovered at a hide is drawn at rest after the restore
# (the pointer away from the window); a pane's counter keeps counting while hidden; WM_CLOSE hides again
# (the process lives on); a maximised window comes back maximised; a right click's menu shows "Open Velto" and "Quit",
# and Quit ends the program with exit code 0 and its files saved; the trace
# holds the app.hide.* and app.restore.* events.
# Run 2 ("background_on_close": 0): WM_CLOSE ends the program with exit code 0.
# Run 3: the elevated relaunch's start opens a second window running its command
# and leaves the first window's session files untouched (skipped with the reason
# when Wine refuses "runas"); the log records what app_is_elevated gives.
# Last, the test tool's own window shows a kind-1 alert's balloon (OCR).
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: tray_e2e.sh VELTO_EXE TOOL_EXE (both must exist)" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
source "$here/e2e_lib.sh"
e2e_begin tray_e2e test wine xdotool Xvfb import convert
appdata=$work/appdata
mkdir -p "$appdata"
hidden_by_windows() { [ "$(tool visible Velto)" = 0 ]; }
# ended_with_zero TAG: waits for velto.exe to end by itself; exit code 0.
ended_with_zero() {
  velto_ended "$1" 15
  [ $velto_rc -eq 0 ] || fail "[$1] velto.exe ended with exit code $velto_rc"
}
start_velto() {
  local tag=$1
  shift
  run_log=$work/run-$tag.log
  until_ok 10 no_window || fail "[$tag] a Velto window is already shown before the start"
  wine cmd /c "set APPDATA=$(winpath "$appdata")&& $velto_w --log_file=$(winpath "$run_log") $*" >"$work/stdout-$tag.txt" 2>&1 &
  velto_pid=$!
}
# The window's pixels are mostly the theme's background: it was drawn.
window_drawn() {
  local shot=$work/$1.png
  import -window root "$shot"
  eval "$(xdotool getwindowgeometry --shell "$(window_id)")"
  local bg
  bg=$(convert "$shot" -crop "$((WIDTH - 20))x$((HEIGHT - 50))+$((X + 10))+$((Y + 40))" +repage -fuzz 6% -fill white \
    -opaque '#282828' -fill black +opaque white -format '%[fx:int(mean*100)]' info:)
  [ "${bg:-0}" -ge 80 ]
}

#- Run 1: default configuration, started in the background.
trace=$work/t.csv
start_velto first --background "--trace_file=$(winpath "$trace")"
until_ok 40 log_shows "$run_log" "[app.hide]" || fail "--background did not hide the window (no [app.hide] in $run_log)"
log_shows "$run_log" "[tray] icon added" || fail "the tray icon was not added: $(grep -F '[tray]' "$run_log")"
# The checks below hold once the hidden window has started its shell: start-up is over.
until_ok 20 log_shows "$run_log" "shell started" || fail "the hidden window started no shell ($run_log)"
velto_alive || fail "velto.exe ended while hidden"
no_window || fail "--background shows a visible window"
hidden_by_windows || fail "Windows reports the window visible after --background"
log_has "$run_log" "first restored frame presented" && fail "a frame was presented while hidden"
import -window root "$work/shot-hidden.png"
[ -n "$(xdotool search --onlyvisible --name '^Wine System Tray$' 2>/dev/null)" ] || fail "no icon in Wine's tray ($work/shot-hidden.png)"
log "--background: no window, the icon in Wine's tray"

tool tray Velto 0x202 >/dev/null || fail "the test tool could not send the tray callback"
until_ok 10 window_shown || fail "the tray callback (0x465, WM_LBUTTONUP) did not bring the window back"
until_ok 10 log_shows "$run_log" "first restored frame presented" || fail "the restored window presented no frame"
wid=$(window_id)
until_ok 10 focus_window "$wid" || fail "the restored window does not take the X input focus"
until_ok 10 log_has "$run_log" "shell started" || true
type_line "echo tray_e2e_marker> $(winpath "$work/marker.txt")"
until_ok 10 file_has "$work/marker.txt" tray_e2e_marker || fail "typing after the restore does not reach the shell"
until_ok 5 window_drawn restored || fail "the restored window is not drawn with the theme ($work/restored.png)"
log "the tray callback restores the window: drawn, and typing reaches the shell"

# The close button hovered when the window hides is drawn at rest after the
# restore, with the pointer away from the window: the pointer left with it.
eval "$(xdotool getwindowgeometry --shell "$wid")"
# close_red_pixels SHOT: the close button's red pixels in a new screenshot.
close_red_pixels() {
  import -window root "$work/$1.png"
  convert "$work/$1.png" -crop "40x32+$((X + WIDTH - 40))+$Y" +repage -fuzz 15% -fill white -opaque '#E8263A' \
    -fill black +opaque white -format '%[fx:int(mean*w*h)]' info:
}
close_hovered() { [ "$(close_red_pixels close-hovered)" -ge 300 ]; }
close_at_rest() { [ "$(close_red_pixels close-restored)" -lt 30 ]; }
xdotool mousemove $((X + WIDTH - 20)) $((Y + 16))
until_ok 10 close_hovered || fail "the close button under the pointer is not drawn hovered ($work/close-hovered.png)"
tool close Velto >/dev/null
until_ok 10 hidden_by_windows || fail "WM_CLOSE did not hide the window"
eval "$(xdotool getdisplaygeometry --shell)"
xdotool mousemove $((WIDTH - 2)) $((HEIGHT - 2))
tool tray Velto 0x202 >/dev/null
until_ok 10 window_shown || fail "the tray callback did not bring the window back"
until_ok 10 window_drawn close-back || fail "the window came back undrawn ($work/close-back.png)"
eval "$(xdotool getwindowgeometry --shell "$(window_id)")"
until_ok 10 close_at_rest || fail "the close button is still drawn hovered after the restore ($work/close-restored.png)"
until_ok 10 focus_window "$(window_id)" || fail "the window restored again does not take the X input focus"
log "the close button hovered at the hide is drawn at rest after the restore"

# A counter that runs on while the window is hidden; the tool runs as a copy in the shell's
# folder, so the typed line is as long from a clone in any folder.
counter=$work/counter.txt
cp "$tool_exe" "$work/app.exe" || fail "could not copy the test tool"
type_line "app.exe count $(winpath "$counter")"
until_ok 10 file_has "$counter" 1 || fail "the counter loop did not start ($counter)"
tool close Velto >/dev/null
until_ok 10 hidden_by_windows || fail "WM_CLOSE did not hide the window with the default configuration"
until_ok 5 no_window || fail "the window is still shown on X after WM_CLOSE"
before=$(wc -l <"$counter")
# counter_went_on: the counter has written three more lines since the window was hidden.
counter_went_on() { after=$(wc -l <"$counter"); [ "$after" -ge $((before + 3)) ]; }
until_ok 20 counter_went_on
velto_alive || fail "WM_CLOSE ended the process; with background_on_close 1 it hides"
counter_went_on || fail "the counter stopped while hidden ($before lines, then $after)"
log "WM_CLOSE hides (process alive); the counter went on from $before to $after while hidden"

# A maximised window comes back maximised.
tool maximize Velto >/dev/null
until_ok 5 bash -c "[ \"\$(wine '$tool_exe' zoomed Velto 2>/dev/null | tr -d '\r')\" = 1 ]" || fail "the window could not be maximised"
tool close Velto >/dev/null
until_ok 10 hidden_by_windows || fail "WM_CLOSE did not hide the maximised window"
tool tray Velto 0x202 >/dev/null
until_ok 10 window_shown || fail "the maximised window did not come back"
zoomed_again() { [ "$(tool zoomed Velto)" = 1 ]; }
until_ok 10 zoomed_again || fail "a maximised window hidden to the tray comes back at its normal size"
tool close Velto >/dev/null
until_ok 10 hidden_by_windows || fail "WM_CLOSE did not hide the window again"
log "a maximised window comes back maximised"

# The right click's menu; Down Down Return picks "Quit" below the separator.
# The configuration files written at start-up go, so that only Quit brings them back.
rm -f "$appdata/Velto/config.bin" "$appdata/Velto/config.json"
tool tray Velto 0x205 >/dev/null
# The menu's small bitmap font reads best at two scalings; either must find both items.
# Wine places the menu at the cursor it last saw, which may not be where xdotool
# put it: the menu is the small unnamed window on the screen.
menu_area() {
  local w
  for w in $(xdotool search --onlyvisible --name '^$' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)"
    if [ "${WIDTH:-0}" -ge 40 ] && [ "$WIDTH" -le 400 ] && [ "$HEIGHT" -ge 30 ] && [ "$HEIGHT" -le 200 ]; then
      echo "$((WIDTH + 40))x$((HEIGHT + 40))+$((X > 20 ? X - 20 : 0))+$((Y > 20 ? Y - 20 : 0))"
      return 0
    fi
  done
  return 1
}
# Under load the menu window is mapped a while before its items are painted:
# its area is read only once two screenshots of it agree and the menu itself
# (without the margin) shows more than one shade (text on its background).
# The pixels are compared, not the PNG files: those carry the second they were written.
menu_area_now=""
menu_drawn() {
  menu_area_now=$(menu_area) || return 1
  import -window root "$work/shot-menu.png"
  convert "$work/shot-menu.png" -crop "$menu_area_now" +repage -colorspace Gray "$work/menu-now.png" || return 1
  local shades sum
  shades=$(convert "$work/menu-now.png" -shave 20x20 -format '%[fx:int(standard_deviation*1000)]' info:)
  [ "${shades:-0}" -ge 20 ] || return 1
  sum=$(convert "$work/menu-now.png" gray:- 2>/dev/null | md5sum)
  [ "$sum" = "$(cat "$work/menu-before.sum" 2>/dev/null)" ] && return 0
  echo "$sum" >"$work/menu-before.sum"
  return 1
}
menu_read() {
  convert "$work/shot-menu.png" -crop "$menu_area_now" +repage -colorspace Gray "$@" "$work/menu.png"
  OMP_THREAD_LIMIT=1 timeout 60 tesseract "$work/menu.png" "$work/menu" --psm 6 >/dev/null 2>&1
  grep -q "Open Velto" "$work/menu.txt" && grep -q "Quit" "$work/menu.txt"
}
rm -f "$work/menu-before.sum"
until_ok 30 menu_drawn || fail "the tray menu was not drawn ($work/shot-menu.png)"
if [ $ocr = 1 ]; then
  menu_seen() { menu_read -filter point -scale 200% || menu_read -resize 300% -blur 0x1; }
  # Each reading takes a fresh screenshot once the menu is drawn and still.
  menu_seen_again() { until_ok 10 menu_drawn && menu_seen; }
  menu_seen || until_ok 60 menu_seen_again ||
    fail "OCR does not find \"Open Velto\" and \"Quit\" in the tray menu ($work/shot-menu.png, $work/menu.txt)"
  log "the tray menu shows \"Open Velto\" and \"Quit\" (OCR)"
fi
xdotool key Down Down Return
ended_with_zero first
[ -f "$appdata/Velto/config.bin" ] || fail "Quit from the tray menu saved no config.bin"
log_shows "$run_log" "[Velto] Exited main loop" || fail "the run log lacks the shutdown line"
for event in app.hide.capture_and_sleep app.hide.window app.hide.tray app.restore.window app.restore.focus app.restore.tray app.restore.wake; do
  grep -q ",$event," "$trace" || fail "the trace lacks $event ($trace)"
done
log "Quit from the tray menu exits 0 with the files saved; the trace holds app.hide.* and app.restore.*"

#- Run 2: closing ends the program when background_on_close is 0.
sed -i 's/"background_on_close": 1/"background_on_close": 0/' "$appdata/Velto/config.json"
grep -q '"background_on_close": 0' "$appdata/Velto/config.json" || fail "could not set background_on_close 0"
start_velto second
until_ok 40 window_shown || fail "[second] the window did not appear"
until_ok 10 log_shows "$run_log" "first restored frame presented" || fail "[second] no frame presented"
tool close Velto >/dev/null
ended_with_zero second
log "with \"background_on_close\": 0 WM_CLOSE ends the program with exit code 0"

#- Run 3: the elevated relaunch's start ("runas" with --new-window --dir= --shell=,
# as a Ctrl click on the new-tab button makes it) opens a second window whose new
# tab runs the command in the folder. Wine's "runas" starts it without a prompt.
start_velto third
until_ok 40 window_shown || fail "[third] the window did not appear"
until_ok 10 log_shows "$run_log" "first restored frame presented" || fail "[third] no frame presented"
two_windows() { [ "$(xdotool search --onlyvisible --name '^Velto$' 2>/dev/null | wc -l)" -ge 2 ]; }
# The first window's session files, once its first save is done: the second window
# (same APPDATA) must leave them as they are, since the first one writes that folder.
session_files_print() {
  (cd "$appdata/Velto" && find sessions.bin sessions.json snapshots -type f 2>/dev/null | sort | xargs -r md5sum)
}
until_ok 15 test -s "$appdata/Velto/sessions.bin" || fail "[third] the first window saved no sessions.bin"
# The first window's pane settles (its title and folder follow within seconds): wait
# until two of its idle saves (one every 5 s, each logged: "written", or "unchanged" when the
# files already hold it) leave the same bytes.
saves() { grep -cE '\[session\.save\] (written|unchanged):' "$run_log" 2>/dev/null; }
saves_above() { [ "$(saves)" -gt "$1" ]; }
next_save() {
  local n
  n=$(saves)
  until_ok 20 saves_above "$n" || fail "[third] the first window made no idle save ($run_log)"
}
next_save
session_files_print >"$work/files-before.txt"
for settle in 1 2 3 4 5; do
  next_save
  session_files_print >"$work/files-settled.txt"
  cmp -s "$work/files-before.txt" "$work/files-settled.txt" && break
  mv "$work/files-settled.txt" "$work/files-before.txt"
  [ $settle = 5 ] && fail "[third] the first window's session files keep changing"
done
log "under Wine, app_is_elevated gives: $(tool elevated)"
if ! tool relaunch "$velto_w" "cmd.exe /k echo ELEVATED_OK" 'C:\windows' "$(winpath "$appdata")" </dev/null >"$work/relaunch.txt"; then
  log "SKIP of the relaunch check: Wine refused the \"runas\" start ($(cat "$work/relaunch.txt"))"
  relaunch_refused=1
else
  relaunch_refused=0
  log "Wine's ShellExecuteExW(\"runas\") starts the program without a prompt"
fi
if [ $relaunch_refused = 0 ]; then
  until_ok 20 two_windows || fail "the relaunch opened no second window"
  relaunched_read() {
    import -window root "$work/shot-relaunch.png"
    [ $ocr = 1 ] || return 0
    convert "$work/shot-relaunch.png" -crop 600x120+0+30 +repage -colorspace Gray -negate -scale 200% "$work/relaunch.png"
    OMP_THREAD_LIMIT=1 timeout 60 tesseract "$work/relaunch.png" "$work/relaunch-ocr" --psm 6 >/dev/null 2>&1
    tr -d ' ' <"$work/relaunch-ocr.txt" >"$work/relaunch-ocr-packed.txt"
    grep -q "ELEVATED_OK" "$work/relaunch-ocr-packed.txt" && grep -qi 'C:\\windows>' "$work/relaunch-ocr-packed.txt"
  }
  until_ok 15 relaunched_read || fail "the second window does not show ELEVATED_OK above a C:\\windows prompt ($work/shot-relaunch.png)"
  # The first window's next idle save (the second's, if it wrongly made one, falls in the same span).
  next_save
  session_files_print >"$work/files-after.txt"
  diff "$work/files-before.txt" "$work/files-after.txt" >"$work/files-diff.txt" ||
    fail "the relaunched window changed the first window's session files ($work/files-diff.txt)"
  ! grep -q ELEVATED_OK "$appdata/Velto/sessions.json" || fail "the relaunched window's pane was saved into the first's sessions.json"
  log "the relaunched window leaves the first window's session files untouched ($(wc -l <"$work/files-before.txt") files compared)"
fi
# background_on_close is still 0: WM_CLOSE ends each window.
tool close Velto >/dev/null
until_ok 10 bash -c "[ \"\$(xdotool search --onlyvisible --name '^Velto\$' 2>/dev/null | wc -l)\" -le 1 ]" ||
  fail "WM_CLOSE did not end one of the two windows"
# close_next: WM_CLOSE to a window still shown, then a wait for it to go.
close_next() {
  [ -z "$(window_id)" ] && return 0
  tool close Velto >/dev/null
  until_ok_exact 5 no_window
}
until_ok 30 close_next || fail "the windows do not close"
ended_with_zero third
[ $relaunch_refused = 1 ] || log "the elevated relaunch opens a second window running the command in its folder$([ $ocr = 1 ] && echo " (OCR)")"

#- The balloon of a kind-1 alert with an empty body, from a window of the test tool's
# own through the product's tray calls.
if [ $ocr = 1 ]; then
  wine "$tool_exe" balloon 10 >"$work/balloon.txt" 2>&1 &
  balloon_pid=$!
  until_ok 10 file_has "$work/balloon.txt" "balloon shown" || fail "the test tool showed no balloon ($work/balloon.txt)"
  # Wine's tray shows the balloon once its icon is laid out: read a few screenshots.
  balloon_read() {
    import -window root "$work/shot-balloon.png"
    convert "$work/shot-balloon.png" -crop 400x200+0+0 +repage -colorspace Gray -resize 300% "$work/balloon.png"
    OMP_THREAD_LIMIT=1 timeout 60 tesseract "$work/balloon.png" "$work/balloon-ocr" --psm 6 >/dev/null 2>&1
    grep -q "Waiting for user input" "$work/balloon-ocr.txt"
  }
  until_ok 10 balloon_read ||
    fail "OCR does not find \"Waiting for user input\" in the balloon ($work/shot-balloon.png, $work/balloon-ocr.txt)"
  wait "$balloon_pid"
  log "a kind-1 alert's balloon says \"Waiting for user input\" (OCR)"
fi

status=0
log "PASS"
exit 0

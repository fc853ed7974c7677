# Helpers of the menus end-to-end checks (menus_e2e.sh, menus_popups_e2e.sh,
# menus_theme_e2e.sh, menus_shader_e2e.sh). Sourced after e2e_lib.sh's e2e_begin;
# needs velto_w, tool_exe and work. Sets appdata and data (the test's APPDATA and
# its Velto folder).
appdata=$work/appdata
data=$appdata/Velto
mkdir -p "$appdata"

# start_velto TAG: a start with the test's APPDATA, its run log in $run_log; waits
# for the first frame and the shell, and focuses the window.
start_velto() {
  local tag=$1
  run_log=$work/run-$tag.log
  until_ok 10 no_window || fail "[$tag] a Velto window is already shown"
  # velto_start_env: more "set NAME=VALUE&& " words for the start, when a check needs them.
  wine cmd /c "set APPDATA=$(winpath "$appdata")&& ${velto_start_env:-}$velto_w --log_file=$(winpath "$run_log")" \
    >"$work/stdout-$tag.txt" 2>&1 &
  velto_pid=$!
  until_ok 30 window_shown || fail "[$tag] no Velto window within 30 s"
  until_ok 15 log_has "$run_log" "first restored frame presented" || fail "[$tag] no first frame"
  wid=$(window_id)
  until_ok 10 focus_window "$wid" || fail "[$tag] the window does not take the focus"
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  win_x=$X win_y=$Y
  until_ok 15 count_at_least "$run_log" "shell started" 1 || true
}
stop_velto() {
  xdotool key ctrl+shift+q
  velto_ended "$1" 20
  [ "$velto_rc" = 0 ] || fail "[$1] velto.exe ended with exit code $velto_rc after Ctrl+Shift+Q"
}
# overlays_at_rest: every overlay the run log has seen open has since come to rest or closed.
overlays_at_rest() {
  ! sed -n 's/.*\[overlay\] \([a-z]*\) \([a-z]*\).*/\1 \2/p' "$run_log" 2>/dev/null |
    awk '{state[$1] = $2} END {for (n in state) if (state[n] == "opened") exit 0; exit 1}'
}
# shot NAME: a screenshot once the overlays are at rest (check_ocr takes it again while the
# text it looks for is not drawn yet).
shot() {
  until_ok 10 overlays_at_rest || log "note: an overlay was still moving for $1.png"
  import -window root "$work/$1.png"
}
# await OVERLAY STATE CMD...: runs CMD (a key, a click) and waits until the run log says
# "[overlay] OVERLAY STATE" once more than before it (opened, settled, closed).
await() {
  local line="[overlay] $1 $2" n
  shift 2
  n=$(log_mark "$run_log" "$line")
  "$@"
  until_log 10 "$run_log" "$line" $((n + 1)) || fail "no '$line' after $*"
}
# crop_sum NAME W H X Y: a checksum of a part of the window in a fresh screenshot.
crop_sum() {
  import -window root "$work/$1.png"
  convert "$work/$1.png" -crop "$2x$3+$((win_x + $4))+$((win_y + $5))" +repage rgb:- 2>/dev/null | md5sum | cut -c1-32
}
# shot_drawn NAME W H X Y BEFORE: the screenshot NAME once the part W x H at (X, Y)
# differs from the checksum BEFORE (taken before the key that opens something) and
# two shots 0.3 s apart agree (its fade has ended). Gives up after 20 s and keeps
# the last shot: the OCR check that follows says what is missing.
shot_drawn() {
  local name=$1 w=$2 h=$3 x=$4 y=$5 before=$6 end=$((SECONDS + 20 * ${VELTO_E2E_PATIENCE:-3})) last="" now
  while [ $SECONDS -lt $end ]; do
    now=$(crop_sum "$name" "$w" "$h" "$x" "$y")
    [ "$now" != "$before" ] && [ "$now" = "$last" ] && return 0
    last=$now
    sleep 0.3
  done
  log "note: $name.png did not settle within 20 s"
}
# ocr_text IMAGE PASS [W H X Y]: the text of the window, or of a part of it (small
# texts read better from a part scaled further). Pass 0 reads a page; passes 1
# and 2 read thresholded, larger copies as sparse text: small text in a framed
# badge, or a title touching its card's edge, is only found that way.
ocr_text() {
  local image=$1 pass=$2 crop="1380x850+$win_x+$win_y" scale=200% threshold="" psm=3
  [ $# -ge 6 ] && crop="$3x$4+$((win_x + $5))+$((win_y + $6))" scale=300%
  case "$pass" in
    1) scale=300% threshold="-threshold 50%" psm=11 ;;
    2) scale=300% threshold="-threshold 35%" psm=6 ;;
  esac
  convert "$image" -crop "$crop" +repage -colorspace Gray -negate $threshold -scale "$scale" "$work/ocr.png"
  OMP_THREAD_LIMIT=1 timeout 60 tesseract "$work/ocr.png" - --psm "$psm" 2>/dev/null | tr -d ' \r'
}
# ocr_has IMAGE TEXT [W H X Y]: OCR reads TEXT (spaces and case ignored) in IMAGE
# in one of its passes; true without tesseract.
ocr_has() {
  [ "$ocr" = 1 ] || return 0
  local image=$1 text=$2 pass
  shift 2
  for pass in 0 1 2; do
    ocr_text "$image" "$pass" "$@" | grep -qiF -- "${text// /}" && return 0
  done
  return 1
}
# check_ocr NAME TEXT [W H X Y]: OCR reads TEXT in the screenshot NAME; while it
# does not, the screenshot is taken again (the text may not be drawn yet), up to 10 s
# stretched as until_ok's limits are.
check_ocr() {
  local name=$1 text=$2 end=$((SECONDS + 10 * ${VELTO_E2E_PATIENCE:-3}))
  shift 2
  until ocr_has "$work/$name.png" "$text" "$@"; do
    [ $SECONDS -ge $end ] && fail "OCR does not read \"$text\" in $work/$name.png"
    sleep 0.3
    import -window root "$work/$name.png"
  done
}
check_no_ocr() {
  local name=$1 text=$2
  shift 2
  [ "$ocr" = 1 ] && ocr_has "$work/$name.png" "$text" "$@" && fail "OCR reads \"$text\" in $work/$name.png"
  return 0
}
cfg_json() { python3 -c "import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])" "$data/config.json" "$1"; }
cfg_bin_font() { python3 -c "import struct,sys; print(struct.unpack_from('<f', open(sys.argv[1],'rb').read(), 8)[0])" "$data/config.bin"; }
shells() { log_count "$run_log" "shell started"; }
splits() { log_count "$run_log" "[split.open]"; }
# pixel IMAGE X Y: the colour at window point (X, Y) as RRGGBB.
pixel() { convert "$1" -crop "1x1+$((win_x + $2))+$((win_y + $3))" -format '%[hex:p{0,0}]' info: 2>/dev/null | cut -c1-6; }
# near_colour RRGGBB RRGGBB: every channel within 1 (the renderer may round).
near_colour() { python3 -c "import sys; a=bytes.fromhex(sys.argv[1]); b=bytes.fromhex(sys.argv[2]); sys.exit(max(abs(x-y) for x,y in zip(a,b))>1)" "$1" "$2"; }
# bluish RRGGBB: blue well above red and green (without an effect the title bar is a dark grey).
bluish() { python3 -c "import sys; r,g,b=bytes.fromhex(sys.argv[1]); sys.exit(not (b - max(r, g) >= 64))" "$1"; }
# pane_size NAME: the focused pane's columns from the size tool, run as a copy in the shell's
# folder (the work folder): the typed line is as long from a clone in any folder.
pane_size() {
  local out=$work/$1.txt
  [ -f "$work/app.exe" ] || cp "$tool_exe" "$work/app.exe" || fail "could not copy the size tool"
  type_line "app.exe size > $(winpath "$out")"
  until_ok 15 file_has "$out" "Lines:" || fail "the shell did not run the size tool ($out missing)"
  cols=$(tr -d '\r' <"$out" | sed -n 's/^Columns: *\([0-9]*\).*/\1/p')
  [ -n "$cols" ] || fail "unreadable size answer in $out"
  log "$1: $cols columns"
}
# search TEXT: the overlay's search field holds TEXT alone.
search() {
  xdotool key ctrl+a BackSpace
  xdotool type --delay 25 "$1"
  sleep 0.3
}
# set_font_size TEXT: the Font Size row's number entry gets TEXT.
set_font_size() {
  await settings opened xdotool key ctrl+comma
  search "font size"
  xdotool key Return
  sleep 0.3
  xdotool key BackSpace BackSpace
  xdotool type --delay 25 "$1"
  xdotool key Return
  sleep 0.3
  await settings closed xdotool key Escape
}

#!/usr/bin/env bash
# End-to-end check of the console controller veltoctl.exe under Wine and Xvfb.
#   tests/e2e/ctl_console_e2e.sh VELTO_EXE VELTOCTL_EXE
# veltoctl.exe is shipped beside velto.exe, as the release does; the window's
# launchers keep it (still the console program after the window started).
# From Linux through wine: a typo is refused with exit 2 before any pipe, ping
# without a window exits 1, ping with one prints the PONG line, and output
# redirected to a file is plain UTF-8 without escapes. send-keys to a pane that
# does not exist is refused and types nothing. In a cmd pane of the window:
# "veltoctl ping & echo rc=%errorlevel%" and the same with bogus
# print their lines and rc=0 / rc=2 on lines of their own (files written by the
# pane's cmd, and OCR of a screenshot); a redirected ping writes plain UTF-8.
# Last, the Changes tab, with no git.exe in the prefix, names the missing git.
# Exit codes: 0 passed, 1 failed, 77 skipped.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: ctl_console_e2e.sh VELTO_EXE VELTOCTL_EXE (both must exist)" >&2
  exit 2
fi
src_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src_ctl=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
source "$here/e2e_lib.sh"
velto_exe=$src_exe
e2e_begin ctl_console_e2e test wine xdotool Xvfb import convert python3 iconv
mkdir -p "$work/bin" "$work/appdata"
cp "$src_exe" "$work/bin/velto.exe"
cp "$src_ctl" "$work/bin/veltoctl.exe"
velto_exe=$work/bin/velto.exe
velto_w=$(winpath "$velto_exe")
appdata_w=$(winpath "$work/appdata")
cdrive=$WINEPREFIX/drive_c
veltoctl() { wine "$work/bin/veltoctl.exe" "$@" 2>"$work/ctl.err" | tr -d '\r'; return "${PIPESTATUS[0]}"; }
subsystem() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read(4096)
pe = struct.unpack_from("<I", data, 0x3C)[0]
print(struct.unpack_from("<H", data, pe + 24 + 68)[0])
PY
}
# Plain UTF-8: decodes as UTF-8 and holds no escape byte.
plain_utf8() { [ -s "$1" ] && iconv -f UTF-8 -t UTF-8 "$1" >/dev/null 2>&1 && ! grep -q $'\x1b' "$1"; }

[ "$(subsystem "$work/bin/veltoctl.exe")" = 3 ] || fail "veltoctl.exe is not a console program"

#- No window
out=$(veltoctl bogus); rc=$?
[ $rc -eq 2 ] || fail "[bogus] exit code $rc, wanted 2"
[ -z "$out" ] || fail "[bogus] printed to standard output: $out"
[ "$(tr -d '\r' <"$work/ctl.err")" = "error: unknown command 'bogus' (try: veltoctl help)" ] ||
  fail "[bogus] standard error: $(cat "$work/ctl.err")"
out=$(veltoctl ping); rc=$?
[ $rc -eq 1 ] || fail "[no window] ping exit code $rc, wanted 1"
grep -q "could not connect to Velto window" "$work/ctl.err" || fail "[no window] $(cat "$work/ctl.err")"
out=$(veltoctl --version) || fail "[version] exit code $?"
[ "$out" = "Velto v$(tr -d '[:space:]' <"$root/build/windows/velto_version.txt") (DirectX 11 & ConPTY)" ] || fail "[version] '$out'"
log "no window: bogus (exit 2, no pipe), ping (exit 1) and --version checked"

#- The window
run_log=$work/run.log
wine cmd /c "set APPDATA=$appdata_w&& $velto_w --log_file=$(winpath "$run_log")" >"$work/stdout.txt" 2>&1 &
velto_pid=$!
until_ok 90 window_shown || fail "the Velto window did not appear"
until_ok 20 log_shows "$run_log" "gui ipc server ready" || fail "no 'gui ipc server ready' in the run log"
win_pid=$(windows_pid_of "$run_log")
until_ok 20 bash -c "wine '$work/bin/veltoctl.exe' ping >/dev/null 2>&1" || fail "ping never answered"
[ "$(subsystem "$work/bin/veltoctl.exe")" = 3 ] || fail "the window's launchers replaced the shipped veltoctl.exe"
[ ! -e "$work/bin/veltoctl.cmd" ] || fail "a veltoctl.cmd was written beside the shipped veltoctl.exe"

out=$(veltoctl ping) || fail "[ping] exit code $?"
[[ "$out" =~ ^PONG\ Velto\ v2\ GUI\ ready\ \(pid=$win_pid,\ frame=[0-9]+\)$ ]] || fail "[ping] '$out'"
wine "$work/bin/veltoctl.exe" ping >"$work/out.txt" 2>/dev/null || fail "[ping > out.txt] exit code $?"
plain_utf8 "$work/out.txt" || fail "[ping > out.txt] not plain UTF-8: $(od -c "$work/out.txt" | head -3)"
grep -q "^PONG Velto v2 GUI ready" "$work/out.txt" || fail "[ping > out.txt] $(cat "$work/out.txt")"
log "from Linux: ping answered, and written to a file as plain UTF-8"

#- send-keys to a pane that does not exist types nothing
rm -f "$cdrive/sk99.txt" "$cdrive/sk_after.txt"
out=$(veltoctl send-keys 99 'echo x> C:\\sk99.txt\n'); rc=$?
[ $rc -eq 1 ] && [ "$out" = "ERR pane id 99 not found" ] || fail "[send-keys 99] exit $rc: '$out'"
out=$(veltoctl send-keys 'echo after> C:\\sk_after.txt\n') || fail "[send-keys] exit code $?"
until_ok 20 file_has "$cdrive/sk_after.txt" after || fail "[send-keys] the focused pane ran nothing"
[ ! -e "$cdrive/sk99.txt" ] || fail "[send-keys 99] the text was typed into the focused pane"
out=$(veltoctl send-keys 42) || fail "[send-keys 42] a lone number is text: exit code $?"
[[ "$out" =~ ^OK\ sent\ 2\ bytes\ to\ pane\ [0-9]+$ ]] || fail "[send-keys 42] '$out'"
out=$(veltoctl send-keys '\n') || fail "[send-keys Enter] exit code $?"   # 42 runs as a (failing) command
log "send-keys 99 refused with nothing typed; a lone number still typed as text"

#- In the window's cmd pane
bin_w=$(winpath "$work/bin")
rm -f "$cdrive/pane_rc.txt" "$cdrive/pane_out.txt" "$cdrive/pane_err.txt"
# One line typed into the focused pane: send-keys reads backslash escapes, so a
# path's backslashes are doubled.
pane() { veltoctl send-keys "${1//\\/\\\\}\\n" >/dev/null || fail "send-keys '$1'"; }
pane 'cls'
pane "cd /d $bin_w"
# Wine's cmd expands %errorlevel% as each command of a line runs.
pane 'veltoctl ping & echo rc=%errorlevel%'
pane 'veltoctl bogus & echo rc=%errorlevel%'
pane 'veltoctl ping > C:\pane_out.txt'
pane 'veltoctl bogus 2> C:\pane_err.txt'
pane 'echo rc=%errorlevel%> C:\pane_rc.txt'
until_ok 30 file_has "$cdrive/pane_rc.txt" "rc=" || fail "[pane] cmd never wrote C:\\pane_rc.txt"
[ "$(tr -d '\r ' <"$cdrive/pane_rc.txt")" = "rc=2" ] || fail "[pane] %errorlevel% after bogus: $(cat "$cdrive/pane_rc.txt")"
plain_utf8 "$cdrive/pane_out.txt" && grep -q "^PONG Velto v2 GUI ready (pid=$win_pid," "$cdrive/pane_out.txt" ||
  fail "[pane] ping > file: $(od -c "$cdrive/pane_out.txt" | head -3)"
grep -q "unknown command 'bogus' (try: veltoctl help)" "$cdrive/pane_err.txt" || fail "[pane] bogus 2> file: $(cat "$cdrive/pane_err.txt")"
log "in the cmd pane: %errorlevel% 2 after bogus, a redirected ping is plain UTF-8"
# The console: each reply on its own line before the next prompt, then rc= on its own line.
if [ $ocr = 1 ]; then
  pane_read() {
    eval "$(xdotool getwindowgeometry --shell "$(window_id)")"
    import -window root "$work/shot-pane.png"
    convert "$work/shot-pane.png" -crop "${WIDTH}x$((HEIGHT - 32))+${X}+$((Y + 32))" +repage -colorspace Gray -negate \
      -scale 200% "$work/pane.png"
    OMP_THREAD_LIMIT=1 timeout 60 tesseract "$work/pane.png" "$work/pane" --psm 6 >/dev/null 2>&1
    sed 's/[[:space:]]*$//' "$work/pane.txt" >"$work/pane-lines.txt"
    # The lines in order: the PONG line, rc=0, the unknown-command line, rc=2
    # (OCR reads "rc" as "ro" now and then: the letter after r is not checked).
    awk -v pid="$win_pid" '
      step == 0 && /PONG Velto v2 GUI ready \(pid=/ && index($0, "pid=" pid) { step = 1; next }
      step == 1 && /^r.=0$/ { step = 2; next }
      step == 2 && /unknown command .bogus. \(try: veltoctl help\)/ { step = 3; next }
      step == 3 && /^r.=2$/ { step = 4 }
      END { exit step == 4 ? 0 : 1 }' "$work/pane-lines.txt"
  }
  until_ok 60 pane_read || fail "[pane] the console does not show PONG, rc=0, the unknown-command line and rc=2 on lines of their own ($work/shot-pane.png, $work/pane.txt)"
  mkdir -p "$root/build/e2e-shots" && cp "$work/shot-pane.png" "$root/build/e2e-shots/ctl_console_pane.png"
  log "in the cmd pane: PONG line, rc=0, unknown-command line, rc=2, each on its own line (OCR)"
fi

#- The Changes tab with no git.exe reachable names the cause (OCR of the sidebar)
if [ $ocr = 1 ]; then
  wid=$(window_id)
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  win_x=$X win_y=$Y win_w=$WIDTH win_h=$HEIGHT
  xdotool mousemove $((win_x + win_w / 3)) $((win_y + win_h / 2)) click 1
  until_ok 10 focus_window "$wid" || fail "the Velto window does not take the X input focus"
  xdotool key ctrl+shift+g
  changes_read() {
    import -window root "$work/shot-changes.png"
    convert "$work/shot-changes.png" -crop "768x$((win_h - 80))+$((win_x + win_w - 768))+$win_y" +repage \
      -separate -evaluate-sequence max -negate -scale 200% "$work/changes.png"
    OMP_THREAD_LIMIT=1 timeout 60 tesseract "$work/changes.png" "$work/changes" --psm 6 >/dev/null 2>&1
    # One line of text: the cause may be broken over two lines of the tab.
    tr -d ' \t\r\n' <"$work/changes.txt" >"$work/changes-flat.txt"
    grep -qiF "gitwasnotfound" "$work/changes-flat.txt" && grep -qiF "installGitforWindowsorputgit.exeonPATH" "$work/changes-flat.txt"
  }
  until_ok 60 changes_read || fail "the Changes tab does not name the missing git ($work/shot-changes.png, $work/changes.txt)"
  grep -qi "changed file" "$work/changes.txt" && fail "the Changes tab still counts changed files without git ($work/changes.txt)"
  mkdir -p "$root/build/e2e-shots" && cp "$work/shot-changes.png" "$root/build/e2e-shots/ctl_console_changes.png"
  log "the Changes tab without git.exe: \"git was not found: install Git for Windows or put git.exe on PATH\" (OCR)"
fi

out=$(veltoctl quit)
[ "$out" = "OK shutting down Velto" ] || fail "[quit] $out"
velto_ended quit 30
status=0
log "PASS"

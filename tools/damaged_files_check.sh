#!/usr/bin/env bash
# The damaged-files table under Wine and Xvfb: every file of the user's that
# Velto reads is damaged in turn, one way per start, and each start must
#   - refuse that file whole (the run log says why),
#   - keep it: the damaged bytes (or the folder) stay on disk, in place or
#     under a kept name (.bad, .bad.N, .refused, .refused.N), also after the quit's save,
#   - name it to the user once ("[files] told the user: NAME refused ..."),
#   - and still show the window and quit cleanly.
#   tools/damaged_files_check.sh VELTO_EXE [CASE-PATTERN]
# It takes 15-40 minutes (one start per case), so it is not part of
# scripts/test.sh; CASE-PATTERN (a grep -E pattern) runs the matching cases.
# The files are made by a first start that splits its pane, adds a theme and
# quits; remote_servers.bin is written by this script in the file's layout.
# "Unreadable" cases are left out: Wine runs as the machine's user here, and a
# mode of 000 does not stop root from reading.
# Exit codes: 0 every case passed, 1 a case failed (all cases run; the failures
# are listed at the end), 2 usage.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
[ $# -ge 1 ] && [ -f "$1" ] || { echo "usage: tools/damaged_files_check.sh VELTO_EXE [CASE-PATTERN]" >&2; exit 2; }
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
only=${2:-.}
source "$root/tests/e2e/e2e_lib.sh"
e2e_begin damaged_files bench wine xdotool Xvfb python3 sha256sum

start_velto() {
  tag=$1
  appdata=$2
  run_log=$work/run-$tag.log
  until_ok 15 no_window || fail "[$tag] a Velto window is still shown"
  wine cmd /c "set APPDATA=$(winpath "$appdata")&& $velto_w --log_file=$(winpath "$run_log")" >"$work/stdout-$tag.txt" 2>&1 &
  velto_pid=$!
  until_ok 60 window_shown || return 1
  until_ok 30 log_shows "$run_log" "[startup] active session" || return 1
  win_pid=$(windows_pid_of "$run_log")
  until_ok 10 focus_window "$(window_id)" || return 1
  return 0
}
# quit_velto: Ctrl+Shift+Q; each question the quit asks first (about a file it could not save)
# is answered as a user would who accepts that loss: Quit anyway. The questions asked are in
# quit_questions, one a line.
dialog_shown() { dialog=$(xdotool search --onlyvisible --name '^Quit Velto$' 2>/dev/null | head -n 1); [ -n "$dialog" ]; }
velto_gone() { ! kill -0 "$velto_pid" 2>/dev/null; }
asked_or_gone() { velto_gone || [ "$(log_count "$run_log" "[quit] asking")" -gt "$1" ]; }
dropped_at_least() { [ "$(log_count "$run_log" "[quit] answer: drop")" -ge "$1" ]; }
quit_velto() {
  local asked
  quit_questions=""
  asked=$(log_count "$run_log" "[quit] asking")
  xdotool key ctrl+shift+q
  while until_ok 30 asked_or_gone "$asked" && ! velto_gone; do
    asked=$((asked + 1))
    quit_questions+="$(grep -F "[quit] asking: " "$run_log" | tr -d '\r' | sed -n "${asked}s/.*\[quit\] asking: //p")"$'\n'
    until_ok 10 dialog_shown && until_ok 10 focus_window "$dialog" || return 1
    xdotool key alt+q
    until_ok 10 dropped_at_least "$asked" || return 1
  done
  velto_gone || return 1
  wait "$velto_pid"
  velto_rc=$?
  velto_pid=""
  win_pid=""
  return 0
}

#- The files: a start that makes them all.
base=$work/base
mkdir -p "$base/Velto/themes"
cat >"$base/Velto/themes/mine.json" <<'JSON'
{ "name": "Mine", "bg": "#101010", "fg": "#e0e0e0", "cursor": "#ff8000" }
JSON
start_velto base "$base" || fail "[base] the first start did not show its window"
type_line "echo BASELINE"
xdotool key ctrl+shift+d
until_ok 20 count_at_least "$run_log" "shell started" 2 || fail "[base] Ctrl+Shift+D started no second pane"
until_ok 30 log_shows "$run_log" "[session.save] written" || fail "[base] no save"
quit_velto || fail "[base] no quit"
[ -z "$quit_questions" ] || fail "[base] the quit asked: $quit_questions"
python3 - "$base/Velto/remote_servers.bin" <<'PY'
import struct, sys
rec = bytearray(496)
struct.pack_into("<QH", rec, 0, 77, 4433)
rec[12:12 + 9] = b"localhost"
rec[108:108 + 9] = b"localhost"
rec[364:364 + 64] = b"ab" * 32
rec[429:429 + 64] = b"cd" * 32
open(sys.argv[1], "wb").write(b"VLRM" + struct.pack("<III", 1, 1, 0) + bytes(rec))
PY
for f in config.json config.bin keybindings.json sessions.bin snapshots/snap_1_1.bin snapshots/preview_1_1.bin; do
  [ -e "$base/Velto/$f" ] || log "note: the first start wrote no $f"
done
log "files of the first start: $(cd "$base/Velto" && find . -type f | sort | tr '\n' ' ')"

#- Damages
damage() {   # damage KIND FILE
  local kind=$1 f=$2 size
  size=$(stat -c %s "$f" 2>/dev/null || echo 0)
  case $kind in
    truncated) truncate -s $((size / 2)) "$f" ;;
    zero) : >"$f" ;;
    random) head -c $((size > 64 ? size : 4096)) /dev/urandom >"$f" ;;
    shape) printf '[1, 2, {"bg": [true]}, "x"]\n' >"$f" ;;
    nested) printf '{"font_size": {"a": [1, 2]}, "theme": 7, "bindings": "none"}\n' >"$f" ;;
    huge) rm -f "$f"; truncate -s 200M "$f" ;;
    folder) rm -rf "$f"; mkdir -p "$f/inside" ;;
    bom) printf '\xef\xbb\xbf{"a": \xff\xfe}' >"$f" ;;
  esac
}

# case NAME FILE KIND TOLD [ASKS]: TOLD is the name the notice gives ("-" when the
# file is a cache that is only rebuilt); ASKS is the question the quit asks first, when
# the damage leaves a file it cannot save (a folder kept where it goes). Any other question fails.
cases=(
  "config.json truncated|config.json|truncated|config.json"
  "config.json zero|config.json|zero|config.json"
  "config.json random|config.json|random|config.json"
  "config.json array|config.json|shape|config.json"
  "config.json wrong types|config.json|nested|config.json"
  "config.json huge|config.json|huge|config.json"
  "config.json folder|config.json|folder|config.json"
  "config.bin truncated|config.bin|truncated|config.bin"
  "config.bin random|config.bin|random|config.bin"
  "config.bin folder|config.bin|folder|config.bin"
  "keybindings.json truncated|keybindings.json|truncated|keybindings.json"
  "keybindings.json zero|keybindings.json|zero|keybindings.json"
  "keybindings.json random|keybindings.json|random|keybindings.json"
  "keybindings.json array|keybindings.json|shape|keybindings.json"
  "keybindings.json wrong types|keybindings.json|nested|keybindings.json"
  "keybindings.json huge|keybindings.json|huge|keybindings.json"
  "keybindings.json folder|keybindings.json|folder|keybindings.json"
  "sessions.bin truncated|sessions.bin|truncated|sessions.bin"
  "sessions.bin zero|sessions.bin|zero|sessions.bin"
  "sessions.bin random|sessions.bin|random|sessions.bin"
  "sessions.bin huge|sessions.bin|huge|sessions.bin"
  "sessions.bin folder|sessions.bin|folder|sessions.bin|The layout could not be saved"
  "sessions.json random|sessions.json|random|sessions.json"
  "sessions.json array|sessions.json|shape|sessions.json"
  "snapshot truncated|snapshots/snap_1_1.bin|truncated|snap_1_1.bin"
  "snapshot zero|snapshots/snap_1_1.bin|zero|snap_1_1.bin"
  "snapshot random|snapshots/snap_1_1.bin|random|snap_1_1.bin"
  "snapshot folder|snapshots/snap_1_1.bin|folder|snap_1_1.bin"
  "preview truncated|snapshots/preview_1_1.bin|truncated|preview_1_1.bin"
  "preview random|snapshots/preview_1_1.bin|random|preview_1_1.bin"
  "preview zero|snapshots/preview_1_1.bin|zero|preview_1_1.bin"
  "servers random|remote_servers.bin|random|remote_servers.bin"
  "servers truncated|remote_servers.bin|truncated|remote_servers.bin"
  "theme random|themes/mine.json|random|mine.json"
  "theme array|themes/mine.json|shape|mine.json"
  "theme bad text|themes/mine.json|bom|mine.json"
)

failures=()
case_fail() { log "FAIL [$name]: $*"; failures+=("$name: $*"); }
# kept_somewhere DIR FILE SUM KIND: the damaged file (or folder) is on disk, in place or under a kept name.
kept_somewhere() {
  local dir=$1 f=$2 sum=$3 kind=$4 p
  for p in "$dir/$f" "$dir/$f".bad "$dir/$f".bad.* "$dir/$f".refused "$dir/$f".refused.*; do
    [ -e "$p" ] || continue
    if [ "$kind" = folder ]; then [ -d "$p/inside" ] && { echo "$p"; return 0; }; continue; fi
    [ -f "$p" ] && [ "$(sha256sum <"$p" | cut -d' ' -f1)" = "$sum" ] && { echo "$p"; return 0; }
  done
  return 1
}

n=0
for row in "${cases[@]}"; do
  IFS='|' read -r name file kind told asks <<<"$row"
  echo "$name" | grep -qE -- "$only" || continue
  n=$((n + 1))
  dir=$work/case$n
  rm -rf "$dir"
  cp -a "$base" "$dir"
  damage "$kind" "$dir/Velto/$file"
  sum=""
  [ "$kind" = folder ] || sum=$(sha256sum <"$dir/Velto/$file" | cut -d' ' -f1)
  if ! start_velto "case$n" "$dir"; then
    case_fail "no window or no start-up line ($run_log)"
    [ -n "$velto_pid" ] && { timeout 10 wine taskkill /F /PID "${win_pid:-0}" >/dev/null 2>&1; kill "$velto_pid" 2>/dev/null; velto_pid=""; }
    continue
  fi
  told_line="[files] told the user: $told "
  until_ok 20 log_has "$run_log" "$told_line" || case_fail "not named to the user (no \"$told_line\" in $run_log)"
  where=$(kept_somewhere "$dir/Velto" "$file" "$sum" "$kind") || case_fail "the damaged file is not kept"
  quit_velto || { case_fail "no quit after Ctrl+Shift+Q${quit_questions:+ (asked: ${quit_questions%$'\n'})}"; continue; }
  [ "$velto_rc" = 0 ] || case_fail "velto.exe ended with exit code $velto_rc"
  [ "${quit_questions%$'\n'}" = "$asks" ] ||
    case_fail "the quit asked '${quit_questions%$'\n'}', not '$asks' ($(grep -F '[quit]' "$run_log" | tr '\n' ' '))"
  after=$(kept_somewhere "$dir/Velto" "$file" "$sum" "$kind") || case_fail "the kept file is gone or changed after the quit's save"
  told_count=$(log_count "$run_log" "$told_line")
  [ "${told_count:-0}" -le 1 ] || case_fail "named $told_count times"
  grep -F "$told_line" "$run_log" | head -n 1 | sed "s/^/  /" >&2
  log "case $n [$name]: kept at ${after#$dir/Velto/}${asks:+; the quit asked \"$asks\", answered Quit anyway}"
done

if [ ${#failures[@]} -gt 0 ]; then
  log "${#failures[@]} failure(s) in $n case(s):"
  printf '  %s\n' "${failures[@]}" >&2
  exit 1
fi
status=0
log "PASS: $n case(s)"

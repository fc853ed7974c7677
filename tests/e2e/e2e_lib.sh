# Shared set-up of the end-to-end checks and window benchmarks under Wine and Xvfb.
# A script checks its own arguments, then:
#   source "$here/e2e_lib.sh"
#   e2e_begin NAME KIND TOOL...
# NAME prefixes every line it prints; KIND is "test" (a missing tool skips with exit 77)
# or "bench" (a missing tool is an error, exit 2). e2e_begin makes the work folder
# $work, brings up Wine with a private Xvfb unless the caller already did
# (VELTO_WINE_READY=1, as scripts/test.sh does), enters $work (the folder of the shells a started
# velto.exe runs: paths given to a script are made absolute before e2e_begin), and arranges the clean-up: the
# Windows side of a started velto.exe is ended, and the work folder is removed
# after a run that set status=0, kept (and its path printed) otherwise or with
# VELTO_E2E_KEEP=1. A script may define e2e_cleanup_extra for its own processes.
# Needs: root, velto_exe (and tool_exe where the script uses `tool`).

e2e_begin() {
  e2e_name=$1
  local kind=$2 t
  shift 2
  for t in "$@"; do
    command -v "$t" >/dev/null 2>&1 && continue
    if [ "$kind" = test ]; then
      echo "$e2e_name: SKIP: '$t' is not installed (scripts/setup.sh installs it)"
      exit 77
    fi
    echo "$e2e_name: '$t' is not installed (scripts/setup.sh installs it)" >&2
    exit 2
  done
  ocr=1
  command -v tesseract >/dev/null 2>&1 || ocr=0
  work=$(mktemp -d "${TMPDIR:-/tmp}/velto-$e2e_name.XXXXXX")
  # A started velto.exe runs its shells in its current folder, and cmd's prompt is that folder:
  # from the work folder the prompt's length no longer follows the depth of the clone, so the
  # lines the checks type and read stay where they are.
  cd "$work" || fail "cannot enter the work folder $work"
  status=1
  velto_pid=""
  win_pid=""
  wine_started=0
  velto_w=$(winpath "$velto_exe")
  trap e2e_cleanup EXIT
  source "$root/scripts/wine-env.sh"
  if [ "${VELTO_WINE_READY:-0}" != 1 ]; then
    unset DISPLAY
    export VELTO_DESKTOP_HOLDER=${VELTO_DESKTOP_HOLDER:-$root/build/windows/tests/e2e/e2e_window_tool.exe}
    velto_wine_up >/dev/null 2>&1 || fail "could not bring up Wine and Xvfb"
    wine_started=1
  fi
  # A check ended by its time limit never ran its clean-up: a velto.exe it left in this prefix
  # would take this check's start as a hand-over and show no window of its own.
  if [ -n "$(prefix_pids 'velto\.exe')" ]; then
    timeout 60 wine taskkill /F /IM velto.exe >/dev/null 2>&1
  fi
}

e2e_cleanup() {
  declare -F e2e_cleanup_extra >/dev/null && e2e_cleanup_extra
  # velto_pid is the Linux side of "wine cmd /c ..."; the Windows process must be ended too, or
  # its window stays up for the next check (whose start would then hand its request to it).
  # A loaded machine runs taskkill slowly: its limit only ends a hang.
  if [ -n "$velto_pid" ] && kill -0 "$velto_pid" 2>/dev/null; then
    if [ -n "$win_pid" ]; then
      timeout 60 wine taskkill /F /PID "$win_pid" >/dev/null 2>&1
    else
      timeout 60 wine taskkill /F /IM velto.exe >/dev/null 2>&1
    fi
    kill "$velto_pid" 2>/dev/null
  fi
  [ "$wine_started" = 1 ] && velto_wine_down
  if [ "$status" = 0 ] && [ "${VELTO_E2E_KEEP:-0}" != 1 ] && [ "${VELTO_BENCH_KEEP:-0}" != 1 ]; then
    rm -rf "$work"
  else
    log "work folder kept: $work"
  fi
}

# Linux processes of this Wine prefix whose command line matches a pattern; other
# checks may run Wine with prefixes of their own (scripts/e2e-lanes.sh runs them side
# by side). pgrep picks the few candidates first: reading every process's environment
# costs minutes on a loaded machine.
prefix_pids() {
  local p
  for p in $(pgrep -f -- "$1"); do
    grep -qzxF "WINEPREFIX=$WINEPREFIX" "/proc/$p/environ" 2>/dev/null && echo "$p"
  done
}

# drag_corner X Y DX DY: drags from (X, Y) in four steps of (DX, DY) with the left
# button, as a user's hand would (Wine runs its own sizing loop on the window's hit
# test; without a window manager it ignores xdotool windowsize). The pauses only pace
# the motion; the caller waits for the new size.
drag_corner() {
  local x=$1 y=$2 dx=$3 dy=$4 step
  xdotool mousemove "$x" "$y"
  sleep 0.2
  xdotool mousedown 1
  for step in 1 2 3 4; do
    xdotool mousemove $((x + dx * step)) $((y + dy * step))
    sleep 0.1
  done
  xdotool mouseup 1
}

winpath() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }
log() { echo "$e2e_name: [${SECONDS}s] $*" >&2; }
# fail_tail WHAT FILE: the last lines of FILE in the failure's output, for a run whose work
# folder is gone by the time anyone reads it (CI).
fail_tail() {
  [ -n "$2" ] && [ -s "$2" ] || return 0
  log "the last lines of $1 ($2):"
  tail -n 25 "$2" | sed 's/^/      | /' >&2
}
fail() {
  log "FAIL: $*"
  if [ -n "$velto_pid" ] && kill -0 "$velto_pid" 2>/dev/null && import -window root "$work/shot-failure.png" 2>/dev/null; then
    log "screenshot at the failure: $work/shot-failure.png; X focus on window $(xdotool getwindowfocus 2>/dev/null), Velto window $(window_id)"
  elif [ -n "$velto_pid" ]; then
    log "velto.exe (the wine process $velto_pid) is no longer running"
  fi
  # An instance an earlier check left would have taken this one's start as a hand-over.
  local p
  for p in $(prefix_pids 'velto\.exe'); do
    log "running in this Wine prefix: $(ps -o pid=,etime=,args= -p "$p" 2>/dev/null | cut -c 1-160)"
  done
  fail_tail "the run log" "${run_log:-}"
  fail_tail "velto.exe's standard output" "$(ls -t "$work"/stdout-*.txt 2>/dev/null | head -n 1)"
  exit 1
}

# until_ok TIMEOUT_S CMD...: runs CMD every 0.05 s until it succeeds; 1 on time-out.
# A time-out only ends a hang: the wait ends at the event, so the limit is
# stretched by VELTO_E2E_PATIENCE (3 by default) to hold on a loaded machine
# (each script's figures are what a quiet machine needs, with some room).
# until_ok_exact takes its limit as it stands, for the waits that are expected
# to run out (a check that something does not happen).
until_ok() {
  local limit=$1
  shift
  until_ok_exact $((limit * ${VELTO_E2E_PATIENCE:-3})) "$@"
}
until_ok_exact() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.05
  done
  return 0
}

velto_alive() { kill -0 "$velto_pid" 2>/dev/null; }
window_id() { xdotool search --onlyvisible --name '^Velto$' 2>/dev/null | head -n 1; }
no_window() { [ -z "$(window_id)" ]; }
window_shown() { velto_alive && [ -n "$(window_id)" ]; }
focus_window() {
  timeout 3 xdotool windowfocus --sync "$1" >/dev/null 2>&1
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]
}
type_line() {
  xdotool type --delay 12 -- "$1"
  xdotool key Return
}
tool() { wine "$tool_exe" "$@" 2>/dev/null | tr -d '\r'; }
file_has() { [ -s "$1" ] && grep -q -- "$2" "$1"; }
# The Windows PID of the velto.exe whose run log is $1.
windows_pid_of() { sed -n 's/.*starting (PID: \([0-9]*\)).*/\1/p' "$1" | head -n 1; }

# The run log drops a record rather than make its producer wait, and says so with
# "[Log] skipped K diagnostic records"; the checks below count such records as possible matches.
log_has() { grep -qF -- "$2" "$1" 2>/dev/null; }
log_count() { grep -cF -- "$2" "$1" 2>/dev/null; }
log_dropped() { sed -n 's/^\[Log\] skipped \([0-9]*\) .*/\1/p' "$1" 2>/dev/null | awk '{s += $1} END {print s + 0}'; }
# log_shows LOG TEXT: LOG holds TEXT, or reports dropped records, one of which may have been TEXT.
log_shows() { log_has "$1" "$2" || [ "$(log_dropped "$1")" -gt 0 ]; }
# count_at_least LOG TEXT N: N lines hold TEXT, dropped records counted as possible matches.
count_at_least() {
  local seen
  seen=$(log_count "$1" "$2")
  [ $((${seen:-0} + $(log_dropped "$1"))) -ge "$3" ]
}

# e2e_wine_reset: ends this prefix's wineserver and every Wine process in it, then holds a
# fresh desktop on this check's display again. A check that ran Wine without a display ends
# with it, so that the next check in the same prefix never meets a desktop made without one
# (a later window has failed to open, "cannot open the X display", right after such a check).
e2e_wine_reset() {
  timeout 60 wineserver -k >/dev/null 2>&1 || true
  velto_desktop_hold
}

# e2e_start_velto TAG [--dir WINDIR] [--wait LINE] [--shell SECONDS] [--utf8] [VELTO ARGUMENTS...]
# Starts velto.exe with this check's APPDATA and a run log of its own ($work/run-TAG.log;
# standard output in $work/stdout-TAG.txt), in WINDIR when given (the shells start there),
# under a UTF-8 locale with --utf8; waits for its window, for LINE in the run log (by
# default the first presented frame) and for the X input focus; with --shell, up to
# SECONDS for the first shell too (a loaded machine may take longer: not a failure).
# Sets run_log, velto_pid, win_pid, wid and the window's win_x, win_y, win_w, win_h.
e2e_start_velto() {
  local tag=$1 dir="" wait_line="first restored frame presented" shell_wait=0 locale=""
  shift
  while [ $# -gt 0 ]; do
    case $1 in
      --dir) dir=$2; shift 2 ;;
      --wait) wait_line=$2; shift 2 ;;
      --shell) shell_wait=$2; shift 2 ;;
      --utf8) locale=C.UTF-8; shift ;;
      *) break ;;
    esac
  done
  run_log=$work/run-$tag.log
  until_ok 10 no_window || fail "[$tag] a Velto window is already shown before the start"
  local cd_part=""
  [ -n "$dir" ] && cd_part="cd /d $dir&& "
  # Wine sets APPDATA from its prefix; cmd's "set" gives this check its own.
  launch_velto "$tag" "${cd_part}set APPDATA=$(winpath "$appdata")&& $velto_w --log_file=$(winpath "$run_log") $*" "$locale" ||
    fail "[$tag] the Velto window did not appear (stdout: $work/stdout-$tag.txt)"
  # A loaded machine starts Wine programs slowly: the ceilings only end a hang.
  until_ok 30 log_shows "$run_log" "$wait_line" || fail "[$tag] no '$wait_line' in $run_log"
  win_pid=$(windows_pid_of "$run_log")
  wid=$(window_id)
  until_ok 10 focus_window "$wid" || fail "[$tag] the Velto window does not take the X input focus"
  [ "$shell_wait" = 0 ] || until_ok "$shell_wait" count_at_least "$run_log" "shell started" 1 || true
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  win_x=$X win_y=$Y win_w=$WIDTH win_h=$HEIGHT
}

# launch_velto TAG COMMAND [LOCALE]: starts `wine cmd /c COMMAND` in the background (velto_pid),
# its output in $work/stdout-TAG.txt, and waits for the window; 1 when none came. Wine can hand
# a program started while its desktop is replaced no display driver: velto.exe then ends at once,
# saying that no window can be opened, while the display answers. That start is made once more
# and the log says so; a second such end, or any other, is the check's failure.
launch_velto() {
  local tag=$1 command=$2 locale=${3:-${LC_ALL:-}} out=$work/stdout-$1.txt attempt
  for attempt in 1 2; do
    LC_ALL=$locale wine cmd /c "$command" >"$out" 2>&1 &
    velto_pid=$!
    # A loaded machine starts Wine programs slowly: the ceiling only ends a hang.
    until_ok 60 window_or_end
    window_shown && return 0
    velto_alive && return 1
    wait "$velto_pid" 2>/dev/null
    velto_pid=""
    [ "$attempt" = 1 ] && grep -qF "no window can be opened" "$out" 2>/dev/null && xdpyinfo >/dev/null 2>&1 || return 1
    log "[$tag] Wine gave velto.exe no display driver although the display answers ($(tr -d '\r' <"$out" | tr '\n' ' ')); starting it again"
    mv "$out" "$work/stdout-$tag-no-display.txt"
    [ -f "$run_log" ] && mv "$run_log" "$work/run-$tag-no-display.log"
  done
  return 1
}
window_or_end() { window_shown || ! velto_alive; }

# velto_ended TAG SECONDS: waits for velto.exe to end by itself; its exit code in velto_rc.
velto_ended() {
  until_ok "$2" bash -c "! kill -0 $velto_pid 2>/dev/null" || fail "[$1] velto.exe did not end within $2 s"
  wait "$velto_pid"
  velto_rc=$?
  velto_pid=""
  win_pid=""
}

# until_log CEILING LOG TEXT [COUNT]: waits until COUNT lines of LOG hold TEXT (1 by default;
# dropped records count as possible matches); 1 on time-out. For a state reached again,
# take the count before the action: n=$(log_count "$log" "$line"); ...; until_log 10 "$log" "$line" $((n + 1)).
# The window logs "[overlay] NAME opened|settled|closed" for palette, settings, dropdown,
# finder, picker, about, launcher, menu, findbar, preview, viewer, sidebar and toast
# ("settled": drawn at rest).
until_log() { until_ok "$1" count_at_least "$2" "$3" "${4:-1}"; }
# log_mark LOG TEXT: the lines of LOG holding TEXT so far, dropped records counted, taken
# before an action so that the wait after it is for a new line: n=$(log_mark "$log" "$line");
# KEY; until_log 10 "$log" "$line" $((n + 1)).
log_mark() { echo $(($(log_count "$1" "$2") + $(log_dropped "$1"))); }

# shot_still NAME W H X Y: takes the screenshot $work/NAME.png until the part W x H at
# (X, Y) of the window (client coordinates from win_x, win_y) reads the same in two
# shots 0.3 s apart: what was drawing there has finished. 1 when it never held still.
shot_still() {
  local name=$1 w=$2 h=$3 x=$4 y=$5 last="" now end=$((SECONDS + 20 * ${VELTO_E2E_PATIENCE:-3}))
  while [ $SECONDS -lt $end ]; do
    import -window root "$work/$name.png" 2>/dev/null
    now=$(convert "$work/$name.png" -crop "${w}x${h}+$((win_x + x))+$((win_y + y))" +repage rgb:- 2>/dev/null | md5sum)
    [ "$now" = "$last" ] && return 0
    last=$now
    sleep 0.3
  done
  return 1
}

# linger_report LOG LAUNCHER_PID: when velto.exe seems not to end, says which part is still there:
# its window; whether its run log reached the shutdown's last line (if it did, the process is stuck
# in its exit, not in the shutdown); its own process (Wine shows a Windows process as its command
# line: the program's path first, so the `cmd /c` that started it, whose line names the same exe
# and LOG, is told apart) with its threads' states and kernel waits; that cmd.exe; the launching
# `wine cmd /c`; and the shells' console shims.
linger_report() {
  local log_name main cmdp shims tasks
  log_name=$(basename "$1")
  main=$(prefix_pids "^[A-Za-z]:[^ ]*velto\.exe .*${log_name}" | head -n 1)
  cmdp=$(prefix_pids "^[A-Za-z]:[^ ]*cmd\.exe .*${log_name}" | head -n 1)
  shims=$(prefix_pids 'velto-conpty-shim' | wc -l)
  log "linger: window $( [ -n "$(window_id)" ] && echo shown || echo gone);" \
    "run log $(log_has "$1" "[Velto] Shutdown finished." && echo 'has the shutdown finished' ||
      { log_has "$1" "[Velto] Exited main loop" && echo 'stops inside the shutdown' || echo 'shows no shutdown'; });" \
    "velto.exe $( [ -n "$main" ] && echo "still running (unix pid $main, $(awk '/^Threads/ {print $2}' "/proc/$main/status" 2>/dev/null) threads)" || echo ended);" \
    "its cmd /c $( [ -n "$cmdp" ] && echo "still running (unix pid $cmdp)" || echo ended);" \
    "launcher $(kill -0 "$2" 2>/dev/null && echo 'still running' || echo ended); console shims running: ${shims:-0}"
  [ -n "$main" ] || return 0
  # One line per kind of thread: state (R running, S sleeping, D disk) and the kernel wait.
  tasks=$(for t in /proc/"$main"/task/*; do
    echo "$(sed 's/.*) //' "$t/stat" 2>/dev/null | cut -d' ' -f1)/$(cat "$t/wchan" 2>/dev/null)"
  done | sort | uniq -c | awk '{printf " %s x%s", $2, $1}')
  log "linger: velto.exe threads (state/kernel wait):$tasks"
}

#!/usr/bin/env bash
# Builds both trees and runs every test: native tests (with ASan/UBSan), then
# the Windows test executables under Wine, with short fuzzing runs beside them.
#   scripts/test.sh            the suite (CI runs exactly this)
#   scripts/test.sh --loaded   the same suite beside a CPU burner on every core
#                              (stress-ng when installed, else a busy loop per
#                              core), to show that no check depends on a quiet
#                              machine. Do not run it on a machine others share.
set -uo pipefail
run_t0=$(date +%s)
root=$(cd "$(dirname "$0")/.." && pwd)
loaded=0
for arg in "$@"; do
  case "$arg" in
    --loaded) loaded=1 ;;
    *) echo "usage: scripts/test.sh [--loaded]" >&2; exit 2 ;;
  esac
done
"$root/scripts/setup.sh" || exit 1
# The run writes only into its own tree and temporary folders: a home folder of its own for
# whatever writes into one (fontconfig's and Mesa's caches under Wine, git, the tools the tests
# start), so nothing lands in the user's home and two runs on one machine share no file there.
# A developer's compiler cache stays where it was.
if [ -z "${CCACHE_DIR:-}" ] && command -v ccache >/dev/null 2>&1; then
  CCACHE_DIR=$(ccache -k cache_dir 2>/dev/null) && [ -n "$CCACHE_DIR" ] && export CCACHE_DIR || unset CCACHE_DIR
fi
if [ -z "${CCACHE_CONFIGPATH:-}" ] && [ -f "$HOME/.config/ccache/ccache.conf" ]; then
  export CCACHE_CONFIGPATH=$HOME/.config/ccache/ccache.conf
fi
run_home=$root/build/home
mkdir -p "$run_home"
export HOME=$run_home XDG_CONFIG_HOME=$run_home/.config XDG_CACHE_HOME=$run_home/.cache \
  XDG_DATA_HOME=$run_home/.local/share XDG_STATE_HOME=$run_home/.local/state
# Every job count follows the CPUs this process may use (nproc honours taskset and cgroup
# affinity), never the machine's: builds, native tests and fuzzing one a CPU; the Windows
# test executables at most four at once (they share one wineserver and one display); the
# end-to-end lanes are chosen in scripts/e2e-lanes.sh the same way.
jobs=$(nproc)
wine_jobs=$((jobs < 4 ? jobs : 4))
failed=0
log=$root/build/test-logs
mkdir -p "$log"

# The burner of --loaded: its processes are ended by their ids when the run ends.
burner_pids=()
burner_stop() {
  local pid
  for pid in "${burner_pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${burner_pids[@]}"; do wait "$pid" 2>/dev/null; done
  burner_pids=()
}
if [ $loaded = 1 ]; then
  trap burner_stop EXIT
  if command -v stress-ng >/dev/null 2>&1; then
    stress-ng --cpu "$jobs" --quiet >/dev/null 2>&1 &
    burner_pids+=($!)
    echo "== loaded run: stress-ng --cpu $jobs beside the suite"
  else
    for _ in $(seq "$jobs"); do
      bash -c 'while :; do :; done' &
      burner_pids+=($!)
    done
    echo "== loaded run: $jobs busy loops beside the suite (stress-ng is not installed)"
  fi
fi
# Time limits only end hangs; a loaded run gives every test twice as long.
timeout_scale=$((loaded + 1))
# The end-to-end scripts' own waits stretch the same way (their CTest limits are already generous).
export VELTO_E2E_PATIENCE=${VELTO_E2E_PATIENCE:-$((3 * timeout_scale))}

# Each phase's wall time and the CPU time of the processes it waited for (user and system; a
# wineserver and Xvfb run apart and are not counted), with the load beside it: the figures that
# compare runs on a shared machine. Written to build/test-logs/phases.txt as well.
phase_name=setup
phase_t0=$run_t0
phase_u0=0
phase_s0=0
phase() {  # phase NAME: ends the running phase, starts NAME ("" ends the last one)
  local now u s
  now=$(date +%s)
  times >"$log/.times"  # the builtin, in this shell: its second line is the children's user and system time
  read -r u s < <(awk 'NR == 2 { for (i = 1; i <= 2; i++) { split($i, a, /[ms]/); t[i] = a[1] * 60 + a[2] } printf "%.1f %.1f\n", t[1], t[2] }' "$log/.times")
  if [ -n "$phase_name" ]; then
    printf '== time: %s %d s wall, %s s user, %s s sys, load %s at its end\n' "$phase_name" $((now - phase_t0)) \
      "$(awk -v a="$u" -v b="$phase_u0" 'BEGIN { printf "%.0f", a - b }')" \
      "$(awk -v a="$s" -v b="$phase_s0" 'BEGIN { printf "%.0f", a - b }')" "$(cut -d' ' -f1-3 /proc/loadavg)" |
      tee -a "$log/phases.txt"
  fi
  phase_name=$1 phase_t0=$now phase_u0=$u phase_s0=$s
}
: >"$log/phases.txt"

ctest_counts() {  # prints "passed failed" from a ctest log
  python3 - "$1" <<'PY'
import re, sys
text = open(sys.argv[1], errors="replace").read()
m = re.findall(r"(\d+)% tests passed, (\d+) tests failed out of (\d+)", text)
if m:
    _, f, t = map(int, m[-1]); print(t - f, f)
else:
    print(0, 0)
PY
}

phase "native build"
echo "== native build"
if ! "$root/scripts/build.sh" native -k 0 -j"$jobs" > "$log/native-build.log" 2>&1; then
  tail -40 "$log/native-build.log"; echo "native build failed"; failed=1
fi
phase "native tests"
echo "== native tests"
(cd "$root/build/native" && ctest -j"$jobs" --output-on-failure --timeout $((300 * timeout_scale))) 2>&1 | tee "$log/native-tests.log"
[ "${PIPESTATUS[0]}" -eq 0 ] || failed=1

phase "windows build"
echo "== windows build"
if ! "$root/scripts/build.sh" windows -k 0 -j"$jobs" > "$log/windows-build.log" 2>&1; then
  tail -40 "$log/windows-build.log"; echo "windows build failed"; failed=1
fi
phase "windows tests"
# The fuzzers run beside the Windows tests at the lowest CPU priority: those tests spend much of
# their time waiting for Wine, its windows and their programs, and the fuzzers take the cycles
# they leave (beside a burner, which leaves none, they run after the tests as before).
# libFuzzer's time limit for one input is wall time, and at the lowest priority a fuzzer may wait
# long for a core while Wine's programs run: beside the tests an input may take 300 s (an input
# takes milliseconds, the slowest a fraction of a second; a hang never ends and still fails),
# after them the usual 10 s.
fuzz_line="== fuzzing the parsers of outside input, $jobs at a time (VT ${VELTO_FUZZ_SECONDS:-60} s, the others ${VELTO_APP_FUZZ_SECONDS:-30} s)"
fuzz_run() {  # fuzz_run INPUT-TIMEOUT-S [nice -n 19]
  local input_timeout=$1
  shift
  "$@" env FUZZ_SECONDS_vt="${VELTO_FUZZ_SECONDS:-60}" VELTO_FUZZ_TIMEOUT="$input_timeout" \
    "$root/scripts/fuzz.sh" "${VELTO_APP_FUZZ_SECONDS:-30}" > "$log/fuzz.log" 2>&1
}
fuzz_pid=
if [ $loaded = 0 ]; then
  echo "$fuzz_line, beside the Windows tests at the lowest priority"
  fuzz_run 300 nice -n 19 &
  fuzz_pid=$!
fi
echo "== windows tests (Wine)"
# Wine's desktop is held open for the run, as in each end-to-end lane: a program started in
# the second after the last one on it ended would get no display driver.
export VELTO_DESKTOP_HOLDER=$root/build/windows/tests/e2e/e2e_window_tool.exe
source "$root/scripts/wine-env.sh"
if velto_wine_up; then
  export VELTO_WINE_READY=1
  (cd "$root/build/windows" && ctest -j"$wine_jobs" -LE e2e --output-on-failure --timeout $((180 * timeout_scale))) 2>&1 | tee "$log/windows-tests.log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || failed=1
  # The end-to-end checks type into windows: each lane has a display and a Wine of its own.
  phase "end-to-end checks"
  echo "== windows end-to-end checks (Wine, in lanes)"
  "$root/scripts/e2e-lanes.sh" "$log/e2e" --timeout $((180 * timeout_scale)) 2>&1 | tee "$log/windows-e2e.log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || failed=1
else
  echo "windows tests: Wine or its display could not be brought up (see the lines above)" | tee "$log/windows-tests.log"
  failed=1
fi
velto_wine_down

phase fuzzing
if [ -n "$fuzz_pid" ]; then
  echo "== waiting for the fuzzers"
  wait "$fuzz_pid"
else
  echo "$fuzz_line"
  fuzz_run 10
fi
if [ $? -ne 0 ]; then
  tail -60 "$log/fuzz.log"; echo "fuzzing found a fault"; failed=1
else
  grep 'fuzzing clean' "$log/fuzz.log"
fi

phase ""
read np nf < <(ctest_counts "$log/native-tests.log")
read wp wf < <(ctest_counts "$log/windows-tests.log")
read ep ef < <(ctest_counts "$log/windows-e2e.log")
wp=$((wp + ep)); wf=$((wf + ef))
echo "== summary: native $np passed, $nf failed; windows $wp passed, $wf failed"
total_failed=$((nf + wf))
[ $failed -ne 0 ] && [ $total_failed -eq 0 ] && total_failed=1
echo "velto: $((np + wp)) passed, $total_failed failed$([ $loaded = 1 ] && echo " (beside a CPU burner)")"
[ $loaded = 1 ] && burner_stop
exit $failed

#!/usr/bin/env bash
# Runs the end-to-end checks of the Windows tree (CTest label e2e) in lanes side by side.
# Each check types into its window and takes screenshots, so it needs a display and a
# Wine of its own: every lane has its own Xvfb and its own Wine prefix (its own
# wineserver, so window pipes, focus and processes never meet), and takes the next
# check from one queue, longest first. One lane is the old one-at-a-time run.
#   scripts/e2e-lanes.sh LOG_DIR [CTEST_ARGS...]
#   VELTO_E2E_LANES=N   lanes (default: 3 with 6 or more CPUs, 2 with 2 to 5, 1 with one;
#                       the CPUs this process may use, as nproc counts them under taskset)
#   VELTO_E2E_ONLY=RE   only the checks whose names match RE
# Prints each check's result as it ends and, last, a CTest-style summary line
# ("N% tests passed, F tests failed out of T"); exits 1 when a check failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
logdir=${1:?usage: e2e-lanes.sh LOG_DIR [CTEST_ARGS...]}
shift
ctest_args=("$@")
build=$root/build/windows
cpus=$(nproc)
if [ "$cpus" -ge 6 ]; then lanes=${VELTO_E2E_LANES:-3}; elif [ "$cpus" -ge 2 ]; then lanes=${VELTO_E2E_LANES:-2}; else lanes=${VELTO_E2E_LANES:-1}; fi
mkdir -p "$logdir"
queue=$logdir/e2e-queue
results=$logdir/e2e-results
: >"$results"

# The checks, longest first: CTest's cost data from an earlier run where there is one,
# else each check's time limit (the long checks have the long limits).
only=(); [ -n "${VELTO_E2E_ONLY:-}" ] && only=(-R "$VELTO_E2E_ONLY")
(cd "$build" && ctest -L e2e "${only[@]}" --show-only=json-v1) | python3 -c '
import json, os, sys
tests = json.load(sys.stdin).get("tests", [])
cost = {}
path = os.path.join(sys.argv[1], "Testing", "Temporary", "CTestCostData.txt")
if os.path.exists(path):
    for line in open(path, errors="replace"):
        parts = line.split()
        if len(parts) == 3:
            try: cost[parts[0]] = float(parts[2])
            except ValueError: pass
def limit(t):
    for p in t.get("properties", []):
        if p.get("name") == "TIMEOUT": return float(p.get("value", 0))
    return 0.0
for t in sorted(tests, key=lambda t: -cost.get(t["name"], limit(t) / 10)):
    print(t["name"])
' "$build" >"$queue"
total=$(wc -l <"$queue")
[ "$total" -gt 0 ] || { echo "e2e lanes: no end-to-end checks found in $build"; echo "0% tests passed, 0 tests failed out of 0"; exit 1; }
echo "e2e lanes: $total checks in $lanes lanes"

next_check() {  # pops the queue's first name under a lock
  flock "$queue.lock" sh -c 'head -n 1 "$1"; sed -i 1d "$1"' _ "$queue"
}

lane() {
  local n=$1 name rc
  export VELTO_WINEPREFIX=$root/build/wineprefix-lane$n
  export VELTO_DESKTOP_HOLDER=$build/tests/e2e/e2e_window_tool.exe
  unset DISPLAY VELTO_XVFB_PID
  # shellcheck source=/dev/null
  source "$root/scripts/wine-env.sh"
  if ! velto_wine_up >"$logdir/e2e-lane$n-wine.log" 2>&1; then
    echo "e2e lane $n: Wine or its display could not be brought up ($logdir/e2e-lane$n-wine.log)"
    return 1
  fi
  export VELTO_WINE_READY=1
  # velto.exe started once in the new prefix before any check times a start: a lane's first
  # check once found that its start wrote no run log and ended. Wine's loader errors are kept.
  if ! WINEDEBUG=err+all timeout 300 wine "$build/velto_main/velto.exe" --version \
      >"$logdir/e2e-lane$n-first-start.log" 2>&1; then
    echo "e2e lane $n: velto.exe --version failed in the new prefix ($logdir/e2e-lane$n-first-start.log)"
  fi
  while name=$(next_check) && [ -n "$name" ]; do
    (cd "$build" && ctest -R "^${name}\$" --output-on-failure "${ctest_args[@]}") >"$logdir/e2e-$name.log" 2>&1
    rc=$?
    if grep -q "tests passed, 0 tests failed out of 1" "$logdir/e2e-$name.log"; then
      echo "pass $name" >>"$results"
      echo "e2e lane $n: $name passed ($(grep -o '[0-9.]* sec' "$logdir/e2e-$name.log" | tail -n 1))"
    else
      echo "fail $name" >>"$results"
      echo "e2e lane $n: $name FAILED (exit $rc); its output:"
      sed 's/^/    /' "$logdir/e2e-$name.log"
    fi
  done
  velto_wine_down
}

pids=()
for n in $(seq 1 "$lanes"); do
  lane "$n" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

passed=$(grep -c '^pass ' "$results")
failed=$((total - passed))
if [ "$failed" -gt 0 ]; then
  echo "e2e lanes: failed or not run:"
  grep -v -x -F -f <(sed -n 's/^pass //p' "$results") <(cd "$build" && ctest -L e2e "${only[@]}" -N | sed -n 's/^ *Test *#[0-9]*: //p') | sed 's/^/    /'
fi
echo "$((total ? passed * 100 / total : 0))% tests passed, $failed tests failed out of $total"
[ "$failed" -eq 0 ]

#!/usr/bin/env bash
# Builds the VT library's libFuzzer target with clang (ASan + UBSan) outside the CMake tree, into
# build/fuzz, replays the saved reproducers of vt/fuzz/crashes, then fuzzes for SECONDS seconds
# starting from the committed seed corpus vt/fuzz/corpus. Exits non-zero when any input crashes,
# leaks, hangs or trips a sanitizer; the failing input is left in build/fuzz/artifacts.
#   usage: vt/fuzz/run_fuzz.sh SECONDS   (VT_FUZZ_JOBS=N runs N fuzzing processes;
#          VT_FUZZ_CFLAGS adds compiler flags, e.g. -fno-sanitize=... to look past a known fault)
set -uo pipefail
seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
vt=$(cd "$here/.." && pwd)
root=$(cd "$vt/.." && pwd)
out=$root/build/fuzz
cxx=${CXX_FUZZ:-clang++}
mkdir -p "$out/obj" "$out/artifacts" "$out/corpus"

# The grapheme pool's limit is lowered so that inputs of a few kilobytes fill it.
flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined
       -fno-sanitize-recover=undefined -fno-exceptions -fno-rtti -I"$vt/include" -I"$vt/src"
       -DVT_GRAPHEME_POOL_LIMIT=2048 ${VT_FUZZ_CFLAGS:-})

# Compile every library source and the target in parallel (only what changed since the last
# build; any changed header rebuilds everything).
mapfile -t sources < <(find "$vt/src" -name '*.cpp' | sort; echo "$here/vt_fuzz.cpp")
export out vt cxx; export flags_str="${flags[*]}"
objs=()
fail=0
jobs=$(nproc)
while read -r line; do
  case "$line" in
    FAIL:*) fail=1; echo "$line" ;;
    *) objs+=("$line") ;;
  esac
done < <(printf '%s\n' "${sources[@]}" | xargs -P "$jobs" -I{} bash -c \
  'flags=($flags_str); src={}; obj=$out/obj/$(echo "${src#$vt/}" | tr "/" "_").o;
   if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ] || [ -n "$(find "$vt/src" "$vt/include" -name "*.h" -newer "$obj" -print -quit)" ]; then
     "$cxx" "${flags[@]}" -c "$src" -o "$obj" >&2 || { echo "FAIL: $src"; exit 0; }
   fi; echo "$obj"')
if [ $fail -ne 0 ]; then echo "fuzz build failed"; exit 2; fi
"$cxx" -fsanitize=fuzzer,address,undefined "${objs[@]}" -o "$out/vt_fuzz" || { echo "fuzz link failed"; exit 2; }

opts=(-max_len=8192 -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 -print_final_stats=1
      -dict="$here/vt.dict" -artifact_prefix="$out/artifacts/")

# Saved reproducers must no longer crash.
shopt -s nullglob
crashes=("$here"/crashes/*)
if [ ${#crashes[@]} -gt 0 ]; then
  echo "replaying ${#crashes[@]} saved reproducers"
  if ! "$out/vt_fuzz" "${opts[@]}" "${crashes[@]}" > "$out/replay.log" 2>&1; then
    tail -40 "$out/replay.log"
    echo "a saved reproducer still fails (see $out/replay.log)"
    exit 1
  fi
fi

echo "fuzzing for $seconds s"
if [ -n "${VT_FUZZ_JOBS:-}" ]; then
  opts+=(-fork="$VT_FUZZ_JOBS" -ignore_crashes=0)
fi
"$out/vt_fuzz" "${opts[@]}" -max_total_time="$seconds" "$out/corpus" "$here/corpus" 2>&1 | tee "$out/fuzz.log" | grep -av '^#[0-9]*.*\(NEW\|REDUCE\|pulse\)' | tail -60
rc=${PIPESTATUS[0]}
if [ "$rc" -ne 0 ]; then
  echo "fuzzing found a fault (exit $rc); inputs in $out/artifacts:"
  ls -la "$out/artifacts"
  exit 1
fi
runs=$(grep -ao 'stat::number_of_executed_units: [0-9]*' "$out/fuzz.log" | tail -1 | grep -o '[0-9]*$')
[ -n "$runs" ] || runs=$(grep -ao '^#[0-9]*' "$out/fuzz.log" | tail -1 | tr -d '#')
echo "fuzzing clean: $runs inputs run in $seconds s"

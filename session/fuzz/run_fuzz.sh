#!/usr/bin/env bash
# Builds the libFuzzer target of the session file readers with clang (ASan +
# UBSan) into build/fuzz-session, replays the saved reproducers of
# session/fuzz/crashes, then fuzzes for SECONDS seconds from the seed corpus
# session/fuzz/corpus. Exits non-zero when any input crashes, leaks, hangs or
# trips a sanitizer; the failing input is left in build/fuzz-session/artifacts.
#   usage: session/fuzz/run_fuzz.sh SECONDS
set -uo pipefail
seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=$root/build/fuzz-session
cxx=${CXX_FUZZ:-clang++}
mkdir -p "$out/obj" "$out/artifacts" "$out/corpus" "$out/deps"
cp /usr/include/xxhash.h "$out/deps/" 2>/dev/null

flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined
       -fno-sanitize-recover=undefined -fno-exceptions -fno-rtti -I"$root" -isystem "$out/deps")
sources=("$root"/session/session_files.cpp "$root"/session/session_files_json.cpp "$root"/session/session_files_pane.cpp
         "$root"/qor_core/base/*.cpp "$root"/qor_core/posix/base/posix_os.cpp "$here/session_files_fuzz.cpp")
objs=()
for src in "${sources[@]}"; do
  obj=$out/obj/$(echo "${src#$root/}" | tr "/" "_").o
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ] || [ -n "$(find "$root/session" "$root/qor_core/base" -name "*.h" -newer "$obj" -print -quit)" ]; then
    "$cxx" "${flags[@]}" -c "$src" -o "$obj" || { echo "fuzz build failed: $src"; exit 2; }
  fi
  objs+=("$obj")
done
"$cxx" -fsanitize=fuzzer,address,undefined "${objs[@]}" -lpthread -o "$out/session_files_fuzz" || { echo "fuzz link failed"; exit 2; }

opts=(-max_len=70000 -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 -print_final_stats=1
      -artifact_prefix="$out/artifacts/")
shopt -s nullglob
crashes=("$here"/crashes/*)
if [ ${#crashes[@]} -gt 0 ]; then
  echo "replaying ${#crashes[@]} saved reproducers"
  if ! "$out/session_files_fuzz" "${opts[@]}" "${crashes[@]}" > "$out/replay.log" 2>&1; then
    tail -40 "$out/replay.log"
    echo "a saved reproducer still fails (see $out/replay.log)"
    exit 1
  fi
fi

echo "fuzzing for $seconds s"
"$out/session_files_fuzz" "${opts[@]}" -max_total_time="$seconds" "$out/corpus" "$here/corpus" 2>&1 | tee "$out/fuzz.log" | grep -av '^#[0-9]*.*\(NEW\|REDUCE\|pulse\)' | tail -40
rc=${PIPESTATUS[0]}
if [ "$rc" -ne 0 ]; then
  echo "fuzzing found a fault (exit $rc); inputs in $out/artifacts:"
  ls -la "$out/artifacts"
  exit 1
fi
runs=$(grep -ao 'stat::number_of_executed_units: [0-9]*' "$out/fuzz.log" | tail -1 | grep -o '[0-9]*$')
echo "fuzzing clean: $runs inputs run in $seconds s"

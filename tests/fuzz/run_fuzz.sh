#!/usr/bin/env bash
# Builds the libFuzzer targets for parsers of outside input (below) with clang, ASan and UBSan,
# outside the CMake tree into build/fuzz-app, replays each target's saved reproducers
# (crashes/<target>), then fuzzes each for SECONDS seconds from its seed corpus
# (corpus/<target>) with its dictionary (<target>.dict). Exits non-zero when any input
# crashes, leaks, hangs or trips a sanitizer or a target's own check; the failing input is
# left in build/fuzz-app/<target>/artifacts.
#   usage: tests/fuzz/run_fuzz.sh SECONDS [target...]   (default: every target)
set -uo pipefail
seconds=${1:-30}
shift || true
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cxx=${CXX_FUZZ:-clang++}

# target: the sources it needs besides tests/fuzz/<target>_fuzz.cpp.
base_sources="$(cd "$root" && echo qor_core/base/*.cpp qor_core/posix/base/*.cpp)"
declare -A target_sources=(
  [bgshader]="appearance/bgshader_translate.cpp"
  [json]="$base_sources app/app_config.cpp app/app_config_json.cpp app/app_config_files.cpp"
  [git]="$base_sources agents/git_parse.cpp"
)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${!target_sources[@]}")

flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
       -fno-sanitize-recover=undefined -fno-exceptions -fno-rtti -I"$root")

failed=0
for t in "${targets[@]}"; do
  if [ -z "${target_sources[$t]+x}" ]; then echo "unknown fuzz target '$t'"; exit 2; fi
  out=$root/build/fuzz-app/$t
  mkdir -p "$out/artifacts" "$out/corpus"
  srcs=("$here/${t}_fuzz.cpp")
  for s in ${target_sources[$t]}; do srcs+=("$root/$s"); done
  if ! "$cxx" "${flags[@]}" "${srcs[@]}" -o "$out/${t}_fuzz"; then echo "$t: fuzz build failed"; exit 2; fi
  opts=(-max_len=65536 -len_control=200 -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024
        -print_final_stats=1 -artifact_prefix="$out/artifacts/")
  [ -f "$here/$t.dict" ] && opts+=(-dict="$here/$t.dict")

  shopt -s nullglob
  crashes=("$here/crashes/$t"/*)
  if [ ${#crashes[@]} -gt 0 ]; then
    echo "$t: replaying ${#crashes[@]} saved reproducers"
    if ! "$out/${t}_fuzz" "${opts[@]}" "${crashes[@]}" > "$out/replay.log" 2>&1; then
      tail -40 "$out/replay.log"; echo "$t: a saved reproducer still fails (see $out/replay.log)"
      failed=1; continue
    fi
  fi

  echo "$t: fuzzing for $seconds s"
  "$out/${t}_fuzz" "${opts[@]}" -max_total_time="$seconds" "$out/corpus" "$here/corpus/$t" > "$out/fuzz.log" 2>&1
  rc=$?
  if [ $rc -ne 0 ]; then
    grep -av '^#[0-9]*.*\(NEW\|REDUCE\|pulse\)' "$out/fuzz.log" | tail -40
    echo "$t: fuzzing found a fault (exit $rc); inputs in $out/artifacts:"
    ls -la "$out/artifacts"
    failed=1; continue
  fi
  runs=$(grep -ao 'stat::number_of_executed_units: [0-9]*' "$out/fuzz.log" | tail -1 | grep -o '[0-9]*$')
  echo "$t: fuzzing clean: ${runs:-?} inputs run in $seconds s"
done
exit $failed

#!/usr/bin/env bash
# Builds the libFuzzer targets of every parser of outside input with clang (ASan + UBSan)
# outside the CMake trees, into build/fuzz/<target>; replays each target's saved reproducers,
# then fuzzes each for SECONDS seconds from its committed seed corpus. The targets run side by
# side, one process each and at most one a CPU this process may use (VELTO_FUZZ_JOBS=N sets
# it). Exits non-zero when any input crashes, leaks, hangs or trips a sanitizer or a target's
# own check; the failing input is left in build/fuzz/<target>/artifacts.
#   usage: scripts/fuzz.sh SECONDS [target...]   (default: every target in the table below)
#   FUZZ_SECONDS_<target>=N overrides SECONDS for one target (e.g. FUZZ_SECONDS_vt=60).
#   VELTO_FUZZ_TIMEOUT=N: the seconds one input may take before it counts as a hang (10 by
#   default). libFuzzer measures it in wall time, so a run that shares its cores with other work
#   (scripts/test.sh beside the Windows tests) gives it room for the time spent waiting for a core.
set -uo pipefail
seconds=${1:-30}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
cxx=${CXX_FUZZ:-clang++}

base_sources="qor_core/base/*.cpp qor_core/posix/base/*.cpp"

# One row a target:  name | folder of its <name>_fuzz.cpp | seed corpus | saved reproducers |
#                    sources besides the target file (globs) | compiler flags | libFuzzer options
# A new parser of outside input adds its row here.
# icon: stb_image copies zero bytes to a buffer not yet allocated (a PNG data chunk of length 0),
# harmless but flagged by UBSan's nonnull check, which is therefore off for that target.
targets_table() {
  cat <<EOF
vt|vt/fuzz|vt/fuzz/corpus|vt/fuzz/crashes|vt/src/*.cpp vt/src/*/*.cpp|-Ivt/include -Ivt/src -DVT_GRAPHEME_POOL_LIMIT=2048 -DVT_STYLE_GC_MIN=64 -DVT_STYLE_RECENT_BITS=2|-max_len=8192 -dict=vt/fuzz/vt.dict
bgshader|tests/fuzz|tests/fuzz/corpus/bgshader|tests/fuzz/crashes/bgshader|appearance/bgshader_translate.cpp||-max_len=65536 -len_control=200 -dict=tests/fuzz/bgshader.dict
json|tests/fuzz|tests/fuzz/corpus/json|tests/fuzz/crashes/json|$base_sources app/app_config.cpp app/app_config_json.cpp app/app_config_files.cpp app/app_config_fields.cpp session/file_keep.cpp session/file_notices.cpp||-max_len=65536 -len_control=200 -dict=tests/fuzz/json.dict
veltod_frame|tests/fuzz|tests/fuzz/corpus/veltod_frame|tests/fuzz/crashes/veltod_frame|$base_sources server/veltod_frame.cpp server/veltod_frame_bodies.cpp||-max_len=65536 -len_control=200
veltod_assembler|tests/fuzz|tests/fuzz/corpus/veltod_assembler|tests/fuzz/crashes/veltod_assembler|$base_sources server/veltod_frame.cpp server/veltod_assembler.cpp||-max_len=300000 -len_control=200
remote|tests/fuzz|tests/fuzz/corpus/remote|tests/fuzz/crashes/remote|$base_sources remote/remote_wire.cpp remote/remote_wire_screen.cpp remote/remote_wire_history.cpp remote/remote_reply.cpp remote/remote_invite.cpp remote/remote_pane_*.cpp remote/remote_attach.cpp||-max_len=65536 -len_control=200
preview|tests/fuzz|tests/fuzz/corpus/preview|tests/fuzz/crashes/preview|$base_sources ui/filetype.cpp ui/filetype_os_posix.cpp ui/filetype_tokenize.cpp ui/folder_list_posix.cpp ui/preview_load_*.cpp||-max_len=65536 -len_control=200
image|tests/fuzz|tests/fuzz/corpus/image|tests/fuzz/crashes/image|$base_sources ui/image_decode.cpp ui/image_ico_posix.cpp ui/filetype.cpp ui/filetype_os_posix.cpp||-max_len=65536 -len_control=200
keybindings|tests/fuzz|tests/fuzz/corpus/keybindings|tests/fuzz/crashes/keybindings|$base_sources app/app_keybindings.cpp app/app_commands.cpp session/file_keep.cpp session/file_notices.cpp||-max_len=8192 -len_control=200 -dict=tests/fuzz/json.dict
guicmd_line|tests/fuzz|tests/fuzz/corpus/guicmd_line|tests/fuzz/crashes/guicmd_line|$base_sources server/guicmd_parse.cpp server/ctl_text.cpp server/ctl_line.cpp server/cmdarg.cpp server/ctl_daemon_table.cpp server/spawn_program.cpp||-max_len=2048
git|tests/fuzz|tests/fuzz/corpus/git|tests/fuzz/crashes/git|$base_sources agents/git_parse.cpp agents/diff_view_parse.cpp agents/diff_view_text.cpp ui/filetype_tokenize.cpp ui/preview_columns.cpp vt/src/unicode/vt_unicode.cpp vt/src/unicode/vt_unicode_tables.cpp||-max_len=65536 -len_control=200
resume|tests/fuzz|tests/fuzz/corpus/resume|tests/fuzz/crashes/resume|$base_sources agents/resume.cpp agents/resume_os_posix.cpp agents/agent_detect.cpp ui/folder_list_posix.cpp||-max_len=8192 -len_control=200
finder_text|tests/fuzz|tests/fuzz/corpus/finder_text|tests/fuzz/crashes/finder_text|$base_sources overlays/finder_text.cpp files/wslpath.cpp||-max_len=4096
icon|tests/fuzz|tests/fuzz/corpus/icon|tests/fuzz/crashes/icon|$base_sources session/profile_icon_decode.cpp|-fno-sanitize=nonnull-attribute|-max_len=65536 -len_control=200
erase_watch|tests/fuzz|tests/fuzz/corpus/erase_watch|tests/fuzz/crashes/erase_watch|$base_sources terminal/surface_erase_watch.cpp||-max_len=4096
session_files|session/fuzz|session/fuzz/corpus|session/fuzz/crashes|session/session_files.cpp session/session_files_json.cpp session/session_files_pane.cpp session/session_files_marks.cpp $base_sources||-max_len=70000
EOF
}

# The version as the CMake build defines it (one place: VELTO_VERSION in CMakeLists.txt).
version=$(sed -n 's/^set(VELTO_VERSION "\(.*\)")$/\1/p' "$root/CMakeLists.txt")
flags=(-std=c++20 -O1 -gline-tables-only -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined
       -fno-sanitize-recover=undefined -fno-exceptions -fno-rtti -I"$root" -DVELTO_VERSION_TEXT=\"v$version\")
common_opts=(-timeout="${VELTO_FUZZ_TIMEOUT:-10}" -rss_limit_mb=2048 -malloc_limit_mb=1024 -print_final_stats=1)

# Objects are shared between targets and rebuilt when their source or any header changed.
objdir=$root/build/fuzz/obj
mkdir -p "$objdir"
newest_header=$(cd "$root" && find . -path ./build -prune -o -name '*.h' -printf '%T@\n' | sort -n | tail -1)

compile() {  # compile SRC EXTRA_FLAGS -> prints the object path, or FAIL:
  local src=$1 extra=$2
  local key; key=$(echo "$src $extra" | md5sum | cut -c1-8)
  local obj=$objdir/$(echo "${src#$root/}" | tr '/' '_')_$key.o
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ] ||
     awk -v h="$newest_header" -v o="$(stat -c %Y "$obj")" 'BEGIN{exit !(h > o)}'; then
    # shellcheck disable=SC2086
    (cd "$root" && "$cxx" "${flags[@]}" $extra -c "$src" -o "$obj.part") >&2 && mv "$obj.part" "$obj" ||
      { echo "FAIL:$src"; return; }
  fi
  echo "$obj"
}
export -f compile
export root cxx objdir newest_header
export flags_str="${flags[*]}"

build_target() {  # build_target NAME -> build/fuzz/NAME/NAME_fuzz
  local name=$1 dir corpus crashes srcs extra opts
  IFS='|' read -r _ dir corpus crashes srcs extra opts < <(targets_table | grep "^$name|")
  local out=$root/build/fuzz/$name
  mkdir -p "$out"
  local files=("$root/$dir/${name}_fuzz.cpp")
  local g
  for g in $srcs; do
    for f in $root/$g; do [ -f "$f" ] && files+=("$f"); done
  done
  local objs=() line failed=0
  while read -r line; do
    case "$line" in FAIL:*) echo "$name: cannot compile ${line#FAIL:}"; failed=1 ;; *) objs+=("$line") ;; esac
  done < <(printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -I{} bash -c \
             'flags=($flags_str); compile "$1" "$2"' _ {} "$extra")
  [ $failed -eq 0 ] || return 2
  "$cxx" -fsanitize=fuzzer,address,undefined "${objs[@]}" -lpthread -o "$out/${name}_fuzz" ||
    { echo "$name: fuzz link failed"; return 2; }
}

run_target() {  # run_target NAME SECONDS -> log in build/fuzz/NAME/fuzz.log, result line on stdout
  local name=$1 secs=$2 dir corpus crashes srcs extra opts
  IFS='|' read -r _ dir corpus crashes srcs extra opts < <(targets_table | grep "^$name|")
  local out=$root/build/fuzz/$name
  mkdir -p "$out/artifacts" "$out/corpus"
  # shellcheck disable=SC2206
  local all_opts=("${common_opts[@]}" $opts -artifact_prefix="$out/artifacts/")
  shopt -s nullglob
  local saved=("$root/$crashes"/*)
  if [ ${#saved[@]} -gt 0 ]; then
    if ! (cd "$root" && "$out/${name}_fuzz" "${all_opts[@]}" "${saved[@]}") > "$out/replay.log" 2>&1; then
      tail -40 "$out/replay.log"
      echo "$name: a saved reproducer still fails (see $out/replay.log)"; return 1
    fi
  fi
  (cd "$root" && "$out/${name}_fuzz" "${all_opts[@]}" -max_total_time="$secs" "$out/corpus" "$root/$corpus") > "$out/fuzz.log" 2>&1
  local rc=$?
  if [ $rc -ne 0 ]; then
    grep -av '^#[0-9]*.*\(NEW\|REDUCE\|pulse\)' "$out/fuzz.log" | tail -40
    echo "$name: fuzzing found a fault (exit $rc); inputs in $out/artifacts:"
    ls -la "$out/artifacts"; return 1
  fi
  local runs
  runs=$(grep -ao 'stat::number_of_executed_units: [0-9]*' "$out/fuzz.log" | tail -1 | grep -o '[0-9]*$')
  echo "$name: fuzzing clean: ${runs:-?} inputs run in $secs s"
}

names=("$@")
[ ${#names[@]} -gt 0 ] || mapfile -t names < <(targets_table | cut -d'|' -f1)
for n in "${names[@]}"; do
  targets_table | grep -q "^$n|" || { echo "unknown fuzz target '$n'"; exit 2; }
done

for n in "${names[@]}"; do
  build_target "$n" || exit 2
done

# At most one target a CPU this process may use (nproc honours taskset), longest first: a
# fuzzer sharing its core with others would see its inputs' -timeout in wall time run out.
jobs=${VELTO_FUZZ_JOBS:-$(nproc)}
[ "$jobs" -ge 1 ] 2>/dev/null || jobs=1
mapfile -t order < <(for n in "${names[@]}"; do var=FUZZ_SECONDS_$n; echo "${!var:-$seconds} $n"; done |
                     sort -s -k1,1nr | cut -d' ' -f2)
echo "fuzzing ${#order[@]} targets, $jobs at a time"
failed=0
running=0
for n in "${order[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  var=FUZZ_SECONDS_$n
  run_target "$n" "${!var:-$seconds}" > "$root/build/fuzz/$n.result" 2>&1 &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
for n in "${names[@]}"; do cat "$root/build/fuzz/$n.result"; done
exit $failed

#!/usr/bin/env bash
# End-to-end check of the release zip under Wine and Xvfb.
#   tests/e2e/package_e2e.sh
# scripts/package.sh makes dist/velto-<version>-win64.zip (here into the work
# folder); the zip holds exactly velto.exe, veltoctl.exe, README.md, LICENSE.txt
# and THIRD-PARTY-NOTICES.txt, its licence is the repository's LICENSE and its
# notices are the About card's rows (the native about_notices tool's text).
# Unpacked into an empty folder of a fresh Wine prefix, veltoctl --version exits
# 0 with the build's version, and velto.exe opens its window there (screenshot
# kept in build/e2e-shots) and answers the unpacked veltoctl's ping.
# Exit codes: 0 passed, 1 failed, 77 skipped.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$here/e2e_lib.sh"
velto_exe=$root/build/windows/velto_main/velto.exe
e2e_begin package_e2e test wine xdotool Xvfb import zip unzip python3
fresh_prefix=""
e2e_cleanup_extra() {
  [ -n "$fresh_prefix" ] && WINEPREFIX=$fresh_prefix wineserver -k >/dev/null 2>&1
}

"$root/scripts/package.sh" "$work/dist" >"$work/package.log" 2>&1 || fail "scripts/package.sh failed: $(tail -5 "$work/package.log")"
version=$(tr -d '[:space:]' <"$root/build/windows/velto_version.txt")
zip_file=$work/dist/velto-$version-win64.zip
[ -f "$zip_file" ] || fail "no $zip_file ($(cat "$work/package.log"))"
listed=$(unzip -Z1 "$zip_file" | sort | tr '\n' ' ')
[ "$listed" = "LICENSE.txt README.md THIRD-PARTY-NOTICES.txt velto.exe veltoctl.exe " ] || fail "the zip holds: $listed"
log "scripts/package.sh made velto-$version-win64.zip with the five files"

# A fresh prefix: nothing of the build or of earlier runs is reachable.
fresh_prefix=$work/prefix
export WINEPREFIX=$fresh_prefix
velto_prepare_prefix >"$work/prefix.log" 2>&1 || fail "could not make a fresh Wine prefix: $(cat "$work/prefix.log")"
wineserver -p >/dev/null 2>&1 &
install=$WINEPREFIX/drive_c/Velto
mkdir -p "$install"
[ -z "$(ls -A "$install")" ] || fail "the install folder is not empty"
unzip -q "$zip_file" -d "$install" || fail "the zip does not unpack"
cmp -s "$install/LICENSE.txt" "$root/LICENSE" || fail "LICENSE.txt is not the repository's LICENSE"
ASAN_OPTIONS=detect_leaks=0 "$root/build/native/tools/about_notices" "$work/notices.txt" || fail "about_notices failed"
cmp -s "$install/THIRD-PARTY-NOTICES.txt" "$work/notices.txt" || fail "THIRD-PARTY-NOTICES.txt is not the About card's notices"
grep -q "^Copyright (c) [0-9]* The Velto authors$" "$install/LICENSE.txt" || fail "LICENSE.txt names no copyright holder"

(cd "$install" && wine 'C:\Velto\veltoctl.exe' --version >"$work/version.out" 2>"$work/version.err"); rc=$?
out=$(tr -d '\r' <"$work/version.out")
[ $rc -eq 0 ] || fail "veltoctl --version exit code $rc: $(cat "$work/version.err")"
[ "$out" = "Velto v$version (DirectX 11 & ConPTY)" ] || fail "veltoctl --version printed '$out'"
log "unpacked into an empty folder of a fresh prefix: veltoctl --version exits 0 with v$version"

run_log=$work/run.log
mkdir -p "$work/appdata"
wine cmd /c "cd /d C:\\Velto&& set APPDATA=$(winpath "$work/appdata")&& C:\\Velto\\velto.exe --log_file=$(winpath "$run_log")" >"$work/stdout.txt" 2>&1 &
velto_pid=$!
until_ok 60 window_shown || fail "the unpacked velto.exe opened no window ($(tail -5 "$work/stdout.txt"))"
until_ok 30 log_shows "$run_log" "gui ipc server ready" || fail "no 'gui ipc server ready' in the run log"
win_pid=$(windows_pid_of "$run_log")
ping_ok() { wine 'C:\Velto\veltoctl.exe' ping 2>/dev/null | tr -d '\r' | grep -q "^PONG Velto v2 GUI ready (pid=$win_pid,"; }
until_ok 30 ping_ok || fail "the unpacked veltoctl's ping was not answered by the unpacked window"
mkdir -p "$root/build/e2e-shots"
import -window root "$work/shot-package.png" && cp "$work/shot-package.png" "$root/build/e2e-shots/package_e2e.png"
log "the unpacked velto.exe opened its window and answered ping (build/e2e-shots/package_e2e.png)"
out=$(wine 'C:\Velto\veltoctl.exe' quit 2>"$work/quit.err" | tr -d '\r')
[ "$out" = "OK shutting down Velto" ] || fail "[quit] '$out'; veltoctl's errors: $(grep -v -e fixme -e '^err:' "$work/quit.err" | tail -5)"
velto_ended quit 30
status=0
log "PASS"

# Source this: a project-owned Wine prefix (Windows 10, Managed=N, Debian's
# monospace fonts in C:\windows\Fonts), one persistent wineserver, and a display:
# $DISPLAY when set and reachable, else a private Xvfb.
_velto_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${VELTO_WINEPREFIX:-$_velto_root/build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
# winemenubuilder off: it would write menu entries and icons into the Linux home folder.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml=;winemenubuilder.exe=d"}
# Direct3D calls run on the calling thread: with wined3d's command-stream thread, it and the
# thread that waits for it both spin between frames, and on a machine with two cores the
# spinning took a third of the CPU the end-to-end checks had (what is drawn is the same).
export WINE_D3D_CONFIG=${WINE_D3D_CONFIG:-csmt=0}

velto_start_xvfb() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  # Xvfb picks a free display itself and writes its number once it accepts
  # clients, however long that takes on a loaded machine.
  local numfile i n=""
  numfile=$(mktemp "${TMPDIR:-/tmp}/velto-xvfb.XXXXXX")
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$numfile" >/dev/null 2>&1 &
  export VELTO_XVFB_PID=$!
  for i in $(seq 1 600); do
    n=$(tr -dc '0-9' <"$numfile")
    [ -n "$n" ] && break
    kill -0 "$VELTO_XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$numfile"
  if [ -n "$n" ]; then
    export DISPLAY=:$n
    xdpyinfo >/dev/null 2>&1 && return 0
  fi
  kill "$VELTO_XVFB_PID" 2>/dev/null
  unset VELTO_XVFB_PID
  echo "wine-env: could not start Xvfb" >&2
  return 1
}

# A new prefix links its user's shell folders (Desktop, Documents, Downloads, Music, Pictures,
# Videos, Templates) to the Linux home folder: crash dumps and saved files of every prefix would
# land in the user's home, and two runs on one machine would write (and delete) the same files.
# Each link becomes a folder inside the prefix (Wine's own update of a prefix, after a Wine
# package update, leaves real folders as they are; every bring-up checks again all the same).
velto_keep_shell_folders() {
  local link
  [ -d "$WINEPREFIX/drive_c/users" ] || return 0
  while IFS= read -r -d '' link; do
    rm -f "$link" && mkdir -p "$link" || { echo "wine-env: cannot replace the link $link" >&2; return 1; }
  done < <(find "$WINEPREFIX/drive_c/users" -type l -print0)
}

velto_prepare_prefix() {
  local stamp=$WINEPREFIX/.velto-ready
  if [ ! -f "$stamp" ]; then
    # No stamp means the prefix was never finished (a failed or interrupted set-up): make it again
    # from nothing rather than build on a half-made one.
    wineserver -k >/dev/null 2>&1 || true
    if [ -f "$WINEPREFIX/system.reg" ] || [ -d "$WINEPREFIX/drive_c" ]; then rm -rf "$WINEPREFIX"; fi
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || { echo "wine-env: wineboot -i failed for $WINEPREFIX" >&2; return 1; }
    wineserver -w
    velto_keep_shell_folders || return 1
    wine winecfg -v win10 >/dev/null 2>&1 || { echo "wine-env: winecfg -v win10 failed" >&2; return 1; }
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 ||
      { echo "wine-env: setting X11 Driver Managed=N failed" >&2; return 1; }
    wineserver -w
    # Read both settings back before the prefix counts as ready.
    local version managed
    version=$(wine winecfg -v 2>/dev/null | tr -d '\r')
    managed=$(wine reg query 'HKCU\Software\Wine\X11 Driver' /v Managed 2>/dev/null | tr -d '\r' | awk '$1 == "Managed" {print $3}')
    if [ "$version" != "win10" ] || [ "$managed" != "N" ]; then
      echo "wine-env: prefix $WINEPREFIX not ready (version '$version', Managed '$managed')" >&2
      return 1
    fi
    touch "$stamp"
  fi
  # Also in a prefix made before this rule, or one Wine updated since.
  velto_keep_shell_folders || return 1
  # A crashing test program must end, not wait behind Wine's crash dialog: the dialog holds the
  # program until its time limit and takes the keyboard focus from the other checks on the display.
  local quiet_crash=$WINEPREFIX/.velto-no-crash-dialog
  if [ ! -f "$quiet_crash" ]; then
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 ||
      { echo "wine-env: turning off Wine's crash dialog failed" >&2; return 1; }
    touch "$quiet_crash"
  fi
  local fonts=$WINEPREFIX/drive_c/windows/Fonts f
  mkdir -p "$fonts"
  for f in /usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-*.ttf \
           /usr/share/fonts/truetype/firacode/FiraCode-*.ttf \
           /usr/share/fonts/truetype/hack/Hack-*.ttf \
           /usr/share/fonts/truetype/dejavu/DejaVuSansMono*.ttf \
           /usr/share/fonts/truetype/liberation2/LiberationMono-*.ttf; do
    [ -f "$f" ] && [ ! -f "$fonts/$(basename "$f")" ] && cp "$f" "$fonts/"
  done
  return 0
}

velto_wine_up() {
  velto_start_xvfb || return 1
  velto_prepare_prefix || return 1
  # One persistent server for the whole run; each exe start then costs little.
  wineserver -p >/dev/null 2>&1 &
  # Start one process first so that parallel test starts find a ready server.
  wine cmd /c exit >/dev/null 2>&1 || true
  velto_desktop_hold
}

# velto_desktop_hold: keeps Wine's desktop open until the server ends, when $VELTO_DESKTOP_HOLDER
# names the test tool whose "hold" does that. Wine closes its desktop about a second after the
# last program on it ends; a program started in that second gets no display driver (Direct3D
# fails with 887a0004 and no window opens), which checks that start a window right after ending
# one would otherwise meet now and then.
velto_desktop_hold() {
  [ -n "${VELTO_DESKTOP_HOLDER:-}" ] && [ -f "$VELTO_DESKTOP_HOLDER" ] || return 0
  # The holder itself can meet a closing desktop (exit 3): it starts again once that one is gone.
  (for _ in 1 2 3 4 5; do
     wine "$VELTO_DESKTOP_HOLDER" hold; [ $? = 3 ] || break
     sleep 2
   done) >/dev/null 2>&1 &
}

velto_wine_down() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "${VELTO_XVFB_PID:-}" ]; then kill "$VELTO_XVFB_PID" 2>/dev/null || true; unset VELTO_XVFB_PID; fi
}

#!/usr/bin/env bash
# Idle cost and key-to-screen latency of the Velto window under Wine and Xvfb
# (prints figures; not a test).
#   tests/e2e/idle_bench.sh VELTO_EXE TOOL_EXE
# 1. CPU time over VELTO_IDLE_SECONDS (default 20) of an idle window, read from
#    /proc/<pid>/stat (utime + stime) of the Linux processes, as a percentage of
#    one core, for: one cmd.exe pane at its prompt with the window focused; the
#    same with another X window (xmessage) holding the focus; four panes (2 x 2,
#    Ctrl+Shift+D / Ctrl+Shift+E / Alt+H / Ctrl+Shift+E), focused.
#    Columns: velto.exe (the window process), every velto.exe (with the console
#    shims), the Wine set (every process of this Wine prefix: wineserver,
#    services, explorer, conhost, cmd, the shims and velto.exe) and Xvfb.
# 2. Key-to-screen latency with one pane: a key sent through XTest ("x", then
#    BackSpace) until the echoed glyph shows (or is gone) on the X display;
#    VELTO_IDLE_SAMPLES (default 20) of each; then the same in Wine's own console
#    window (wineconsole cmd) in the same run, for comparison. The glyph's
#    pixels are those where the screen after "x" differs from the screen after a
#    space (the caret moves alike for both), less any pixel that changes while
#    the screen is idle (the caret's blink); it shows while those pixels stand
#    apart from the rest of their box, which a caret alone never makes them do.
#    Every process the bench starts (velto.exe and its shells, wineconsole, its
#    conhost and cmd) is ended when it ends.
# Settings: VELTO_IDLE_SECONDS, VELTO_IDLE_SAMPLES, VELTO_BENCH_KEEP=1 keeps the
# work folder (run logs, screenshots after each case).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: idle_bench.sh VELTO_EXE TOOL_EXE" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
seconds=${VELTO_IDLE_SECONDS:-20}
samples=${VELTO_IDLE_SAMPLES:-20}

source "$here/e2e_lib.sh"
e2e_begin idle_bench bench wine xdotool xmessage import python3
other_pid=""
# The Linux processes of this prefix (one per Windows process), "pid name" a line.
prefix_processes() {
  local f p
  grep -lzx -- "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ 2>/dev/null | while read -r f; do
    p=${f#/proc/}
    p=${p%/environ}
    printf '%s %s\n' "$p" "$({ tr '\0' ' ' <"/proc/$p/cmdline"; } 2>/dev/null)"
  done
}
# Processes of the prefix that the bench started: a console window's programs are
# not children of anything here (Wine starts them on their own), so they are told
# by being new since the bench began and by the program they run (the first word
# of their command line: this script's own shells name velto.exe only later).
started_processes() {
  prefix_processes | awk 'FILENAME == ARGV[1] { old[$1] = 1; next } !($1 in old)' "$work/prefix-before.txt" - |
    grep -iE '^[0-9]+ (start\.exe|[^ ]*wineconsole(\.exe)?|[^ ]*conhost\.exe|[^ ]*cmd(\.exe)?|[^ ]*velto\.exe)( |$)' | cut -d' ' -f1
}
end_started_processes() {
  local pids p
  pids=$(started_processes)
  [ -z "$pids" ] && return 0
  kill $pids 2>/dev/null
  for p in $(seq 1 50); do
    [ -z "$(started_processes)" ] && return 0
    sleep 0.1
  done
  kill -9 $(started_processes) 2>/dev/null
  return 0
}
e2e_cleanup_extra() {
  [ -n "$other_pid" ] && kill "$other_pid" 2>/dev/null
  [ -f "$work/prefix-before.txt" ] && end_started_processes
}
prefix_processes >"$work/prefix-before.txt"

# The Linux process of the window: the velto.exe started with our run log (its
# first argument is the program; the cmd.exe that started it names it later).
window_process() {
  local p args
  for p in /proc/[0-9]*; do
    args=$({ tr '\0' '\n' <"$p/cmdline"; } 2>/dev/null) || continue
    case "$(head -n 1 <<<"$args")" in *velto.exe) ;; *) continue ;; esac
    grep -qxF -- "--log_file=$(winpath "$log")" <<<"$args" && { echo "${p#/proc/}"; return 0; }
  done
  return 1
}

# cpu_case LABEL: CPU time of the process groups over $seconds, one table row.
cpu_case() {
  python3 - "$1" "$seconds" "$velto_linux_pid" "$WINEPREFIX" "${VELTO_XVFB_PID:-}" <<'PY'
import os, sys, time
label, seconds, main_pid, prefix, xvfb = sys.argv[1], float(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
tick = os.sysconf("SC_CLK_TCK")

def processes():
    found = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            env = open("/proc/%s/environ" % pid, "rb").read().split(b"\0")
            cmd = open("/proc/%s/cmdline" % pid, "rb").read().replace(b"\0", b" ").decode(errors="replace")
            stat = open("/proc/%s/stat" % pid).read()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        cpu = int(fields[11]) + int(fields[12])     # utime + stime
        if pid == xvfb:
            found[pid] = ("xvfb", cpu)
        elif ("WINEPREFIX=" + prefix).encode() in env:
            found[pid] = ("main" if pid == main_pid else "velto" if "velto.exe" in cmd else "wine", cpu)
    return found

before = processes()
t0 = time.monotonic()
time.sleep(seconds)
after = processes()
wall = time.monotonic() - t0
use = {"main": 0, "velto": 0, "wine": 0, "xvfb": 0}
for pid, (kind, cpu) in after.items():
    start = before.get(pid, (kind, 0))[1]
    use[kind] += cpu - start
pct = lambda ticks: 100.0 * ticks / tick / wall
velto_all = use["main"] + use["velto"]
wine_set = velto_all + use["wine"]
print("  %-30s %9.1f%% %11.1f%% %9.1f%% %7.1f%%" % (label, pct(use["main"]), pct(velto_all), pct(wine_set), pct(use["xvfb"])))
if main_pid not in after:
    print("  (velto.exe ended during the measurement)")
PY
}

# latency WINDOW: key-to-screen times of "x" and BackSpace in the focused window.
latency() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  python3 - "$X" "$Y" "$WIDTH" "$HEIGHT" "$samples" <<'PY'
import ctypes, random, sys, time
wx, wy, ww, wh, samples = (int(v) for v in sys.argv[1:6])
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          ctypes.c_ulong, ctypes.c_int]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong), ("obdata", ctypes.c_void_p),
                ("create_image", ctypes.c_void_p), ("destroy_image", ctypes.c_void_p)]
destroy_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("latency: cannot open the display")
root = x11.XDefaultRootWindow(display)

def grab(x, y, w, h):
    p = x11.XGetImage(display, root, x, y, w, h, ctypes.c_ulong(0xFFFFFFFF).value, 2)
    image = XImage.from_address(p)
    rows = [ctypes.string_at(image.data + r * image.bytes_per_line, w * 4) for r in range(h)]
    destroy_type(image.destroy_image)(p)
    return rows

def key(name):
    code = x11.XKeysymToKeycode(display, x11.XStringToKeysym(name.encode()))
    xtst.XTestFakeKeyEvent(display, code, 1, 0)
    xtst.XTestFakeKeyEvent(display, code, 0, 0)
    x11.XFlush(display)

def press_and_settle(name, wait=1.5):
    key(name)
    time.sleep(wait)

def idle_varying(shots):
    # Pixels that differ between grabs of an idle screen: the caret's blink.
    moving = set()
    for other in shots[1:]:
        for r in range(wh):
            if other[r] == shots[0][r]:
                continue
            for c in range(ww):
                if other[r][4 * c:4 * c + 4] != shots[0][r][4 * c:4 * c + 4]:
                    moving.add((r, c))
    return moving

def idle_shots():
    shots = []
    for i in range(8):
        shots.append(grab(wx, wy, ww, wh))
        time.sleep(0.17)
    return shots

# Where the echo lands: the screen after "x" against the screen after a space.
# Both move the caret by one cell, so what differs is the glyph alone.
time.sleep(1.0)
press_and_settle("space")
after_space = idle_shots()
press_and_settle("BackSpace")
press_and_settle("x")
after_x = idle_shots()
press_and_settle("BackSpace")
blink_x = idle_varying(after_x)
blink = blink_x | idle_varying(after_space)
glyph = [(r, c) for r in range(wh) if after_x[0][r] != after_space[0][r]
         for c in range(ww) if after_x[0][r][4 * c:4 * c + 4] != after_space[0][r][4 * c:4 * c + 4] and (r, c) not in blink]
if len(glyph) < 4:
    sys.exit("latency: typing 'x' drew no glyph the caret does not also touch (%d pixels)" % len(glyph))
top = min(r for r, _ in glyph); bottom = max(r for r, _ in glyph)
left = min(c for _, c in glyph); right = max(c for _, c in glyph)
box = (wx + left, wy + top, right - left + 1, bottom - top + 1)

def crop(shot):
    return [shot[r][4 * left:4 * (right + 1)] for r in range(top, bottom + 1)]

def light(rows, r, c):
    px = rows[r][4 * c:4 * c + 4]
    return px[0] + px[1] + px[2]

# The glyph shows when its pixels stand apart from the rest of the box, as
# they do after "x" (in either colour: the glyph may be drawn inverted under a
# caret still on its way); it is erased when they no longer do. A caret on an
# empty cell (block, bar or underline, in any blink or pulse phase) colours the
# glyph's pixels and the others alike.
glyph_in_box = [(r - top, c - left) for r, c in glyph]
glyph_set = set(glyph_in_box)
rest_in_box = [(r, c) for r in range(box[3]) for c in range(box[2])
               if (r, c) not in glyph_set and (r + top, c + left) not in blink_x]
if not rest_in_box:
    sys.exit("latency: the glyph fills its whole box; nothing to tell it from")

def contrast(rows):
    g = sum(light(rows, r, c) for r, c in glyph_in_box) / float(len(glyph_in_box))
    o = sum(light(rows, r, c) for r, c in rest_in_box) / float(len(rest_in_box))
    return abs(g - o)

full = contrast(crop(after_x[0]))
if full < 30:
    sys.exit("latency: the glyph of 'x' hardly stands out from its cell (contrast %.0f)" % full)

def is_shown(rows):
    return contrast(rows) >= 0.5 * full

def is_erased(rows):
    return contrast(rows) < 0.25 * full

def measure(name, shown):
    t0 = time.perf_counter()
    key(name)
    while time.perf_counter() - t0 < 3.0:
        rows = grab(*box)
        if is_shown(rows) if shown else is_erased(rows):
            return (time.perf_counter() - t0) * 1000.0
        time.sleep(0.0005)
    return None

def stats(v):
    v = sorted(v)
    if not v:
        return "no sample"
    q = lambda p: v[min(len(v) - 1, int(round(p * (len(v) - 1))))]
    return "median %.1f ms, p90 %.1f ms, min %.1f ms, max %.1f ms (%d samples)" % (q(0.5), q(0.9), v[0], v[-1], len(v))

typed, erased, lost = [], [], 0
if is_shown(grab(*box)) or not is_erased(grab(*box)):
    sys.exit("latency: the glyph's cell does not show its state before the first key")
for i in range(samples):
    time.sleep(random.uniform(0.4, 0.9))
    t = measure("x", True)
    if t is None:
        lost += 1
        key("BackSpace")
        time.sleep(1.0)
        continue
    typed.append(t)
    time.sleep(random.uniform(0.4, 0.9))
    t = measure("BackSpace", False)
    if t is None:
        lost += 1
    else:
        erased.append(t)
print("  glyph of 'x': %d pixels in a box %dx%d at (%d, %d); %d blinking pixels left out" %
      (len(glyph), box[2], box[3], box[0], box[1], len(blink)))
print("  'x' to its echo on screen:      " + stats(typed))
print("  BackSpace to the erased cell:   " + stats(erased))
if lost:
    print("  %d key presses showed no change within 3 s" % lost)
PY
}

echo "Velto idle benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) CPUs"
echo "velto.exe: $velto_exe"

appdata=$work/appdata
mkdir -p "$appdata/Velto"
# Closing must end the program here, not hide it in the tray.
printf '{\r\n  "background_on_close": 0\r\n}\r\n' >"$appdata/Velto/config.json"
log=$work/run.log
until_ok 10 no_window || fail "a Velto window from an earlier start is still shown"
wine cmd /c "set APPDATA=$(winpath "$appdata")&& $velto_w --log_file=$(winpath "$log")" >"$work/stdout.txt" 2>&1 &
velto_pid=$!
until_ok 30 window_shown || fail "the Velto window did not appear (log $log)"
until_ok 20 log_has "$log" "first restored frame presented" || fail "no first frame ($log)"
until_ok 20 count_at_least "$log" "shell started" 1 || log "note: the shell was not reported started"
win_pid=$(windows_pid_of "$log")
velto_linux_pid=$(window_process) || fail "no Linux process runs velto.exe with $log"
wid=$(window_id)
until_ok 10 focus_window "$wid" || fail "the Velto window does not take the X input focus"
sleep 3

echo
echo "CPU time over ${seconds} s, in % of one core:"
printf '  %-30s %10s %12s %10s %8s\n' "case" "velto.exe" "all velto" "Wine set" "Xvfb"
cpu_case "1 pane, focused"
import -window root "$work/one-focused.png"

# Another X window takes the focus; Velto sees it lose the focus.
xmessage -geometry 200x80+1300+900 "idle bench" 2>/dev/null &
other_pid=$!
other_wid=""
find_other() { other_wid=$(xdotool search --onlyvisible --classname xmessage 2>/dev/null | head -n 1); [ -n "$other_wid" ]; }
until_ok 10 find_other || fail "the xmessage window did not appear"
until_ok 10 focus_window "$other_wid" || fail "the xmessage window does not take the focus"
sleep 3
cpu_case "1 pane, unfocused"
import -window root "$work/one-unfocused.png"
kill "$other_pid" 2>/dev/null
wait "$other_pid" 2>/dev/null
other_pid=""
# Wine makes its window active again on a click, not on the X focus alone.
until_ok 10 focus_window "$wid" || fail "the Velto window does not take the focus back"
xdotool mousemove --window "$wid" 600 400 click 1
sleep 1

# Four panes, 2 x 2.
panes=1
split() {
  xdotool key "$1"
  panes=$((panes + 1))
  until_ok 10 count_at_least "$log" "shell started" "$panes" || log "note: shell $panes not reported started"
}
split ctrl+shift+d
split ctrl+shift+e
xdotool key alt+h
split ctrl+shift+e
sleep 4
cpu_case "4 panes (2 x 2), focused"
import -window root "$work/four-focused.png"

# Latency in a fresh single pane: close the three extra panes first.
for i in 1 2 3; do
  xdotool key ctrl+shift+w
  sleep 1
done
sleep 2
echo
echo "Key to screen with one pane (XTest key event until the echoed glyph shows or is erased):"
latency "$(window_id)"
import -window root "$work/after-typing.png"

wine "$tool_exe" close Velto >/dev/null 2>&1
velto_ended close 20

# The same keys into Wine's own console window (wineconsole running cmd), in the same run.
wine wineconsole cmd >/dev/null 2>&1 &
console_pid=$!
console_wid=""
find_console() { console_wid=$(xdotool search --onlyvisible --name 'cmd' 2>/dev/null | head -n 1); [ -n "$console_wid" ]; }
echo
if until_ok 30 find_console && until_ok 10 focus_window "$console_wid"; then
  xdotool mousemove --window "$console_wid" 100 60 click 1
  sleep 2
  echo "Key to screen in Wine's console (wineconsole cmd), same keys, same run:"
  latency "$console_wid"
  import -window root "$work/console-after-typing.png"
else
  echo "Wine's console window did not appear: no comparison"
fi
kill "$console_pid" 2>/dev/null
# wineconsole's conhost and its cmd outlive it: every process started here ends.
end_started_processes
left=$(started_processes | wc -l)
[ "$left" = 0 ] || echo "note: $left started processes could not be ended"
echo
echo "velto.exe = the window process; all velto = with the console shims that run each shell under Wine;"
echo "Wine set = every process of the prefix (wineserver, services, explorer, conhost, cmd, velto.exe)."
status=0

#!/usr/bin/env bash
# End-to-end check of the Files features under Wine and Xvfb, beside a fixture tree.
#   tests/e2e/files_e2e.sh VELTO_EXE TOOL_EXE
# The card: Ctrl over "src\main.c:42" in a pane shows main.c with line 42 fifth and
# highlighted (screenshot), "README.md," drops the comma, a missing name and
# "\\host\share\x" show nothing; PNG, JPEG and ICO cards show their image and size,
# a truncated PNG and a garbage ICO say "Not a valid image".
# The viewer: "é" typed into a .txt and Ctrl+S leave C3 A9 in the file and no
# temporary file; a UTF-8 file with a byte-order mark and CRLF lines keeps both when "X" is
# typed at its start and when Delete takes its first character, and its status names the mark
# (screenshot); a 2 MiB file opens read-only and stays byte-identical; a file without
# write permission and one with the read-only attribute open marked read-only, take no
# typing and stay unchanged; Esc after an edit asks first; CJK and emoji text shows in the
# card and the viewer (screenshots). Closing the window with an edit in the viewer asks
# first: Cancel keeps the window and the edit, Save writes it and the window goes.
# The pane's folder: a redirect typed at cmd's prompt that wraps right after its '>', above
# a prompt that shows no folder, leaves the pane titled after the shell's folder and the
# Files tab listing that folder.
# The Files tab: pressing 3 switches to it without typing "3"; node_modules is listed
# but not entered; a filter narrows; Enter opens a folder; Ctrl+Up goes up; 20001
# files give 20000; a picked .exe says "Preview unavailable for this file type."; the
# viewer's Open on a .bat shows it in Explorer ("select"), never "open".
# Screenshots are kept in the work folder (VELTO_E2E_KEEP=1 keeps it after a pass).
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: files_e2e.sh VELTO_EXE TOOL_EXE (both must exist)" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")

source "$here/e2e_lib.sh"
e2e_begin files_e2e test wine xdotool Xvfb import convert python3 setxkbmap
source "$here/hover_lib.sh"
e2e_cleanup_extra() { setxkbmap us 2>/dev/null; }
appdata=$work/appdata
mkdir -p "$appdata/Velto"
printf '{\r\n  "background_on_close": 0\r\n}\r\n' >"$appdata/Velto/config.json"

#- The fixture tree.
tree=$work/tree
python3 - "$tree" <<'PY' || fail "could not make the fixture tree"
import os, sys
t = sys.argv[1]
for d in ("src", "node_modules/pkg", "many", "docs"):
    os.makedirs(os.path.join(t, d), exist_ok=True)
with open(os.path.join(t, "src/main.c"), "w") as f:
    for i in range(1, 201):
        f.write("int line_%d = %d; // line %d\n" % (i, i, i))
open(os.path.join(t, "README.md"), "w").write("# Readme\nHello\n")
open(os.path.join(t, "notes.txt"), "wb").write(b"caf\n")
open(os.path.join(t, "bom.txt"), "wb").write(b"\xef\xbb\xbf" b"first line\r\nsecond line\r\n")
open(os.path.join(t, "locked.txt"), "wb").write(b"keep me\n")
open(os.path.join(t, "attrib.txt"), "wb").write(b"keep me too\r\n")
open(os.path.join(t, "wide.txt"), "wb").write("漢字 テスト 😀\nline two: 中文 한국어 ✓\n".encode("utf-8"))
open(os.path.join(t, "u16.txt"), "wb").write("\ufefffirst line\r\nsecond 中文 line\r\n".encode("utf-16-le"))
open(os.path.join(t, "people.csv"), "wb").write(b"name,age\r\nAda,36\r\n\"Lovelace, A\",7\r\n")
open(os.path.join(t, "run.bat"), "wb").write(b"@echo off\r\necho hi\r\n")
open(os.path.join(t, "node_modules/pkg/index.js"), "w").write("module.exports = 1\n")
with open(os.path.join(t, "docs/big.log"), "wb") as f:
    line = b"0123456789abcdef" * 7 + b"\n"
    f.write(line * ((2 << 20) // len(line) + 1))
for i in range(20001):
    open(os.path.join(t, "many/f%05d.txt" % i), "wb").close()
PY
cp "$tool_exe" "$tree/app.exe"
convert -size 48x32 gradient:red-blue "$tree/image.png" && convert -size 40x30 gradient:green-yellow "$tree/image.jpg" &&
  convert -size 32x32 gradient:blue-white "$tree/image.ico" || fail "ImageMagick could not make the images"
head -c 120 "$tree/image.png" >"$tree/truncated.png"
python3 -c "import sys; open(sys.argv[1], 'wb').write(bytes((i * 97 + 13) & 255 for i in range(700)))" "$tree/garbage.ico"
chmod a-w "$tree/locked.txt"
# The read-only attribute set as Windows sets it (SetFileAttributesW through attrib).
wine cmd /c "attrib +r $(winpath "$tree/attrib.txt")" >/dev/null 2>&1
# (Wine keeps the attribute as the file's mode: no write bit left.)
case $(stat -c %A "$tree/attrib.txt") in *w*) fail "attrib +r left attrib.txt writable: $(stat -c %A "$tree/attrib.txt")" ;; esac
big_sum=$(md5sum <"$tree/docs/big.log")
tree_w=$(winpath "$tree")

# wrapped_redirect PROMPT_LEN COLS BODY: BODY (a command line up to its redirect's '>') led by
# ".\" steps (and a blank when needed), so that after a prompt of PROMPT_LEN characters the
# '>' is the last cell of a row COLS wide and what follows wraps to the next row.
wrapped_redirect() {
  python3 - "$@" <<'PY'
import sys
p, cols, body = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
pad = -(-(p + len(body)) // cols) * cols - p - len(body)
print(' ' * (pad % 2) + '.\\' * (pad // 2) + body)
PY
}
ctl() { wine "$velto_exe" ctl "$@" 2>"$work/ctl.err" | tr -d '\r'; }
# The focused pane's title as `ctl pane list` gives it.
pane_title() { ctl pane list | sed -n "s/^  \[[0-9]*\] \* .* title='\(.*\)'.*/\1/p" | head -n 1; }
pane_title_is() { [ "$(pane_title)" = "$1" ]; }
pane_title_left() { t=$(pane_title); [ -n "$t" ] && [ "$t" != "$1" ]; }
start_velto() {
  local tag=$1 t
  e2e_start_velto "$tag" --dir "$tree_w" --shell 10
  # The grid's geometry from the console's size and the client size (no title bar inset beyond 32 px).
  # The size tool runs as the tree's copy: the typed line is as long from a clone in any folder.
  local out=$work/size-$tag.txt
  type_line "app.exe size > $(winpath "$out")"
  until_ok 10 file_has "$out" "Lines:" || fail "[$tag] the shell did not run the size tool"
  cols=$(tr -d '\r' <"$out" | sed -n 's/^Columns: *\([0-9]*\).*/\1/p')
  lines=$(tr -d '\r' <"$out" | sed -n 's/^Lines: *\([0-9]*\).*/\1/p')
  set -- $(wine "$tool_exe" rect Velto 2>/dev/null | tr -d '\r')
  client_w=$1 client_h=$2
  [ -n "$cols" ] && [ -n "$lines" ] && [ -n "$client_w" ] || fail "[$tag] no grid geometry"
  # At cmd's folder prompt, a redirect whose '>' ends the row ("Z:\...\tree>.\app.exe wait ... >",
  # the file name on the next row), and in the same line a short prompt that keeps every
  # echoed line on one row: from then on the wrapped row is the only one that looks like a
  # folder prompt, and it names none. The tool waits for a file; while it runs the pane is
  # titled after it, and the title it has once the tool ended comes from the reading that
  # also took the pane's folder: the shell's folder, tree.
  local go=$work/go-$tag
  type_line "$(wrapped_redirect $((${#tree_w} + 1)) "$cols" "app.exe wait $(winpath "$go") >") $(winpath "$work/wrapped-$tag.txt") & prompt \$g"
  until_ok 10 pane_title_is app || fail "[$tag] the waiting tool never gave the pane its title ('$(pane_title)')"
  touch "$go"
  until_ok 10 pane_title_left app || fail "[$tag] the pane kept the ended tool's title"
  t=$(pane_title)
  [ "$t" = tree ] || fail "[$tag] after a redirect that wrapped at its '>' the pane is titled '$t', not after the shell's folder tree"
}
stop_velto() {
  xdotool key ctrl+shift+q
  velto_ended "$1" 15
  [ $velto_rc -eq 0 ] || fail "[$1] velto.exe ended with exit code $velto_rc"
}
# card_settled MARK: the preview card has come to rest since MARK (log_mark of "settled").
card_settled() { until_log 10 "$run_log" "[overlay] preview settled" $(($1 + 1)); }
viewer_closed() {  # viewer_closed MARK: the viewer is no longer drawn (it takes every event until then)
  until_log 10 "$run_log" "[overlay] viewer closed" $(($1 + 1)) || fail "the viewer did not fade out"
}
screenshot() { import -window root "$work/shot-$1.png"; }

#- The card.
start_velto card
show_tokens 'src\main.c:42 README.md, missing.txt \\host\share\x image.png image.jpg image.ico truncated.png garbage.ico'
settled=$(log_mark "$run_log" "[overlay] preview settled")
peek 2 3 "src\\main.c (kind 1, 200 rows, line 42, first row 37)" ||
  fail "Ctrl over src\\main.c:42 showed no card scrolled to line 42 (run log $run_log)"
card_settled "$settled" || fail "the card of src\\main.c did not come to rest"
screenshot card-main
release_ctrl
log "card: src\\main.c:42 shows main.c with line 42 as the fifth row (screenshot $work/shot-card-main.png)"

peek 2 16 "README.md (kind 3," || fail "Ctrl over 'README.md,' showed no README.md card"
release_ctrl
peek 2 27 "[files] no card for missing.txt" || fail "Ctrl over missing.txt did not look for it"
release_ctrl
hover_ctrl 2 41
release_ctrl

check_image() {  # check_image COL NAME EXPECT
  local settled
  settled=$(log_mark "$run_log" "[overlay] preview settled")
  peek 2 "$1" "$2: $3" || fail "Ctrl over $2 did not give '$3' ($(grep -F "$2" "$run_log" | tail -n 1))"
  card_settled "$settled" || fail "the card of $2 did not come to rest"
  screenshot "card-$2"
  release_ctrl
}
check_image 57 image.png "48x32 px"
# Pointer moves are taken in order: the hover over \\host\share\x came before image.png's card.
grep -F "[preview]" "$run_log" | grep -qiE 'missing\.txt|share' &&
  fail "a missing name or \\\\host\\share\\x showed a card: $(grep -F '[preview]' "$run_log" | grep -iE 'missing|share')"
log "card: 'README.md,' drops the comma; missing.txt and \\\\host\\share\\x show nothing"
check_image 67 image.jpg "40x30 px"
check_image 77 image.ico "32x32 px"
check_image 87 truncated.png "Not a valid image: "
check_image 101 garbage.ico "Not a valid image: "
log "card: PNG, JPEG and ICO show their image and size; a truncated PNG and a garbage ICO are not valid images"

#- The viewer, opened by Ctrl+click on the path.
open_by_ctrl_click() {  # ROW COL NAME
  local settled
  settled=$(log_mark "$run_log" "[overlay] viewer settled")
  peek "$1" "$2" "$3 (kind" || fail "no card for $3"
  xdotool click 1
  release_ctrl
  until_ok 10 log_has "$run_log" "[viewer] open $tree_w\\$3" || fail "Ctrl+click on $3 did not open the viewer"
  until_log 10 "$run_log" "[overlay] viewer settled" $((settled + 1)) || fail "the viewer of $3 did not come to rest"
  viewer_mark=$(log_mark "$run_log" "[overlay] viewer closed")
}
show_tokens 'notes.txt docs\big.log locked.txt attrib.txt'
open_by_ctrl_click 2 3 notes.txt
xdotool key End
# "é" comes from a French layout set for the one key: xdotool's own mapping of
# a spare keycode is undone before Wine reads the key, a layout change is not.
for attempt in 1 2 3; do
  setxkbmap fr
  sleep 0.5
  xdotool key eacute
  sleep 0.3
  setxkbmap us
  sleep 0.5
  xdotool key ctrl+s
  until_ok 10 log_has "$run_log" "[viewer] saved $tree_w\\notes.txt (" || fail "Ctrl+S did not save notes.txt"
  log_has "$run_log" "[viewer] saved $tree_w\\notes.txt (6 bytes)" && break
done
[ "$(xxd -p "$tree/notes.txt")" = "636166c3a90a" ] || fail "notes.txt holds $(xxd -p "$tree/notes.txt"), not caf C3 A9 LF"
[ -z "$(ls -A "$tree" | grep -i '\.tmp$')" ] || fail "a temporary file was left: $(ls -A "$tree" | grep -i '\.tmp$')"
screenshot viewer-saved
xdotool key Escape
until_ok 5 log_has "$run_log" "[viewer] closed $tree_w\\notes.txt" || fail "Esc did not close the saved viewer"
log "viewer: é typed and saved as C3 A9, no temporary file left (screenshot of 'Saved ✓': $work/shot-viewer-saved.png)"
viewer_closed "$viewer_mark"

# The byte-order mark is the file's: "X" typed at the start goes after it, Delete at the
# start takes the first character, and both saves keep the mark and the CRLF lines.
show_tokens 'bom.txt'
open_by_ctrl_click 2 3 bom.txt
log_has "$run_log" "bom.txt (kind 1, 25 bytes, read-only 0)" || fail "bom.txt did not open as 25 bytes of editable text without its mark ($run_log)"
bom_saved="[viewer] saved $tree_w\\bom.txt ("
xdotool key ctrl+Home
xdotool type --delay 50 'X'
xdotool key ctrl+s
until_log 10 "$run_log" "$bom_saved" 1 || fail "Ctrl+S did not save bom.txt"
want=efbbbf58$(printf 'first line\r\nsecond line\r\n' | xxd -p | tr -d '\n')
[ "$(xxd -p "$tree/bom.txt" | tr -d '\n')" = "$want" ] || fail "bom.txt holds $(xxd -p "$tree/bom.txt" | tr -d '\n'), not $want"
xdotool key ctrl+Home Delete ctrl+s
until_log 10 "$run_log" "$bom_saved" 2 || fail "the second Ctrl+S did not save bom.txt"
want=efbbbf$(printf 'first line\r\nsecond line\r\n' | xxd -p | tr -d '\n')
[ "$(xxd -p "$tree/bom.txt" | tr -d '\n')" = "$want" ] || fail "after Delete bom.txt holds $(xxd -p "$tree/bom.txt" | tr -d '\n'), not $want"
screenshot viewer-bom
xdotool key Escape
until_ok 5 log_has "$run_log" "[viewer] closed $tree_w\\bom.txt" || fail "Esc did not close the saved bom.txt"
log "viewer: bom.txt keeps its mark and CRLF lines through typing and Delete at its start (status: $work/shot-viewer-bom.png)"
viewer_closed "$viewer_mark"

# A table opens as its aligned table, read-only: typing and Ctrl+S leave the file; Ctrl+E turns it into text.
csv_sum=$(md5sum <"$tree/people.csv")
show_tokens 'people.csv'
open_by_ctrl_click 2 3 people.csv
xdotool type --delay 50 'xyz'
xdotool key ctrl+s
screenshot viewer-table
xdotool key ctrl+e
until_ok 5 log_has "$run_log" "[viewer] $tree_w\\people.csv: table view left for the text editor" || fail "Ctrl+E did not leave the table view"
# Keys are taken in order: the typing and Ctrl+S before Ctrl+E are done by now.
[ "$(md5sum <"$tree/people.csv")" = "$csv_sum" ] || fail "people.csv changed from the table view"
screenshot viewer-table-as-text
xdotool key Escape
until_ok 5 log_has "$run_log" "[viewer] closed $tree_w\\people.csv" || fail "Esc did not close the table"
log "viewer: people.csv shows its table read-only and unchanged; Ctrl+E shows the text ($work/shot-viewer-table.png)"
viewer_closed "$viewer_mark"
# UTF-16 text shows its characters read-only, as the card reads it (its 32 bytes as
# UTF-8): typing and Ctrl+S leave the file as it was.
u16_sum=$(md5sum <"$tree/u16.txt")
show_tokens 'u16.txt'
open_by_ctrl_click 2 3 u16.txt
log_has "$run_log" "u16.txt (kind 1, 32 bytes, read-only 5)" || fail "u16.txt did not open as UTF-16 text shown read-only ($run_log)"
xdotool type --delay 50 'xyz'
xdotool key ctrl+s
until_ok 5 log_has "$run_log" "could not save $tree_w\\u16.txt" || fail "saving the UTF-16 u16.txt was not refused"
[ "$(md5sum <"$tree/u16.txt")" = "$u16_sum" ] || fail "u16.txt changed"
screenshot viewer-utf16
xdotool key Escape
until_ok 5 log_has "$run_log" "[viewer] closed $tree_w\\u16.txt" || fail "Esc did not close u16.txt at once (typing made an edit?)"
log "viewer: UTF-16 u16.txt shows its text read-only and stays byte-identical ($work/shot-viewer-utf16.png)"
viewer_closed "$viewer_mark"
show_tokens 'notes.txt docs\big.log locked.txt attrib.txt'

open_by_ctrl_click 2 13 'docs\big.log'
log_has "$run_log" "big.log (kind 1, 1048575 bytes, read-only 2)" || fail "the 2 MiB file did not open read-only"
xdotool type --delay 50 'xyz'
xdotool key ctrl+s
until_ok 5 log_has "$run_log" "could not save $tree_w\\docs\\big.log" || fail "the read-only 2 MiB file was not refused"
[ "$(md5sum <"$tree/docs/big.log")" = "$big_sum" ] || fail "the 2 MiB file changed"
screenshot viewer-read-only
xdotool key Escape
log "viewer: a 2 MiB file opens read-only and stays byte-identical"
viewer_closed "$viewer_mark"

open_by_ctrl_click 2 26 locked.txt
log_has "$run_log" "locked.txt (kind 1, 8 bytes, read-only 4)" || fail "locked.txt (no write permission) did not open marked read-only"
xdotool type --delay 50 'x'
xdotool key ctrl+s
until_ok 5 log_has "$run_log" "could not save $tree_w\\locked.txt" || fail "saving the read-only locked.txt did not fail"
[ "$(cat "$tree/locked.txt")" = "keep me" ] || fail "locked.txt changed"
[ -z "$(ls -A "$tree" | grep -i '\.tmp$')" ] || fail "a temporary file was left beside locked.txt"
screenshot viewer-marked-read-only
xdotool key Escape
until_ok 5 log_has "$run_log" "[viewer] closed $tree_w\\locked.txt" || fail "Esc did not close locked.txt at once (typing made an edit?)"
log_has "$run_log" "[viewer] unsaved changes in $tree_w\\locked.txt" && fail "typing into the read-only locked.txt made an edit"
viewer_closed "$viewer_mark"
open_by_ctrl_click 2 37 attrib.txt
log_has "$run_log" "attrib.txt (kind 1, 13 bytes, read-only 4)" || fail "attrib.txt (read-only attribute) did not open marked read-only"
xdotool key Escape
until_ok 5 log_has "$run_log" "[viewer] closed $tree_w\\attrib.txt" || fail "Esc did not close attrib.txt"
log "viewer: files without write permission or with the read-only attribute open marked read-only and stay ($work/shot-viewer-marked-read-only.png)"
viewer_closed "$viewer_mark"

open_by_ctrl_click 2 3 notes.txt
xdotool type --delay 50 'x'
xdotool key Escape
until_ok 5 log_has "$run_log" "[viewer] unsaved changes in $tree_w\\notes.txt" || fail "Esc after an edit did not ask"
screenshot viewer-unsaved-prompt
xdotool key Escape
until_ok 5 log_has "$run_log" "[viewer] closed $tree_w\\notes.txt (edits dropped)" || fail "a second Esc did not close the viewer"
[ "$(xxd -p "$tree/notes.txt")" = "636166c3a90a" ] || fail "dropped edits reached notes.txt"
log "viewer: Esc after an edit asks, a second Esc drops the edit"
viewer_closed "$viewer_mark"

# CJK and emoji in the card and the viewer, drawn with the terminal's fallback fonts.
show_tokens 'wide.txt'
settled=$(log_mark "$run_log" "[overlay] preview settled")
peek 2 3 "wide.txt (kind 1," || fail "no card for wide.txt"
card_settled "$settled" || fail "the card of wide.txt did not come to rest"
screenshot card-wide
settled=$(log_mark "$run_log" "[overlay] viewer settled")
viewer_mark=$(log_mark "$run_log" "[overlay] viewer closed")
xdotool click 1
release_ctrl
until_ok 10 log_has "$run_log" "[viewer] open $tree_w\\wide.txt" || fail "Ctrl+click on wide.txt did not open the viewer"
until_log 10 "$run_log" "[overlay] viewer settled" $((settled + 1)) || fail "the viewer of wide.txt did not come to rest"
xdotool key End
xdotool type --delay 50 ' ok'
sleep 1
screenshot viewer-wide
xdotool key Escape Escape
until_ok 5 log_has "$run_log" "[viewer] closed $tree_w\\wide.txt" || fail "Esc did not close wide.txt"
log "card and viewer with CJK and emoji: $work/shot-card-wide.png, $work/shot-viewer-wide.png"
viewer_closed "$viewer_mark"

# Quitting with an edit in the viewer (run in background is off here) asks first: Alt+F4 (a key,
# so it comes after the typed one) shows the question; Cancel keeps the window and the edit; the
# close button's message asks again, and Save writes the file before the window goes.
show_tokens 'notes.txt'
open_by_ctrl_click 2 3 notes.txt
question="[quit] asking: Save the changes to notes.txt?"
xdotool type --delay 50 'q'
xdotool key alt+F4
until_log 10 "$run_log" "$question" || fail "Alt+F4 with an edit in the viewer did not ask ($(grep -F '[quit]' "$run_log"))"
dialog_shown() { dialog=$(xdotool search --onlyvisible --name '^Quit Velto$' 2>/dev/null | head -n 1); [ -n "$dialog" ]; }
until_ok 10 dialog_shown || fail "no window titled 'Quit Velto' is shown"
until_ok 10 focus_window "$dialog" || fail "the question does not take the focus"
screenshot quit-question
xdotool key Escape
until_ok 10 log_has "$run_log" "[quit] cancelled: the window stays" || fail "Esc on the question did not cancel the quit"
window_shown || fail "the window went although the quit was cancelled"
[ "$(xxd -p "$tree/notes.txt")" = "636166c3a90a" ] || fail "the cancelled quit changed notes.txt: $(xxd -p "$tree/notes.txt")"
until_ok 10 bash -c '! xdotool search --onlyvisible --name "^Quit Velto$" >/dev/null 2>&1' || fail "the question stayed after Esc"
screenshot quit-cancelled
tool close Velto
until_log 10 "$run_log" "$question" 2 || fail "closing the window again did not ask again"
until_ok 10 dialog_shown || fail "the second question is not shown"
until_ok 10 focus_window "$dialog" || fail "the second question does not take the focus"
xdotool key Return
velto_ended card 20
[ $velto_rc -eq 0 ] || fail "[card] velto.exe ended with exit code $velto_rc"
log_has "$run_log" "[viewer] saved $tree_w\\notes.txt (7 bytes)" || fail "Save on the question did not save notes.txt"
[ "$(xxd -p "$tree/notes.txt")" = "71636166c3a90a" ] || fail "notes.txt holds $(xxd -p "$tree/notes.txt"), not the edit q caf C3 A9 LF"
log "quit: a window close with an edit in the viewer asks ($work/shot-quit-question.png); Cancel keeps the window and the edit ($work/shot-quit-cancelled.png); Save writes it, then the window goes"

#- The Files tab.
start_velto files
xdotool mousemove $((win_x + client_w - 4 * 40 + 20)) $((win_y + 15)) click 1
until_log 10 "$run_log" "[overlay] sidebar opened" || fail "the title-bar button opened no sidebar"
xdotool key 3
until_ok 20 log_has "$run_log" "[files] listed $tree_w: 20000 entries" ||
  fail "pressing 3 on the open sidebar listed no Files tab, or not the first 20000 entries ($run_log)"
grep -F "[files] listed $tree_w: " "$run_log" | grep -q "truncated" || fail "a tree of more than 20000 entries was not marked as cut"
# The key was handled before the listing it started was logged: a filter it typed would show by now.
log_has "$run_log" "[files] filter of" && fail "the 3 that switched to the Files tab was typed into the filter"
screenshot files-root
log "files: the title-bar button and 3 show the Files tab of the pane's folder; the 3 was not typed; 20000 of its entries listed"

filter() {  # filter TEXT: a new filter text (Ctrl+L selects the old one); each character refilters once
  local before
  before=$(($(log_count "$run_log" "[files] filter of") + $(log_dropped "$run_log")))
  xdotool key ctrl+l
  xdotool type --delay 40 "$1"
  until_ok 5 count_at_least "$run_log" "[files] filter of" $((before + ${#1})) || fail "typing '$1' did not filter the list"
  last_filter | grep -qF "filter of ${#1} bytes" || fail "the filter is not '$1': $(last_filter)"
}
last_filter() { grep -F "[files] filter of" "$run_log" | tail -n 1 | tr -d '\r'; }
filter node
last_filter | grep -q ": 1 results" || fail "the filter 'node' did not find node_modules: $(last_filter)"
filter index
last_filter | grep -q ": 0 results" || fail "node_modules was entered: 'index' found $(last_filter)"
xdotool key ctrl+l BackSpace
until_ok 5 bash -c "grep -F '[files] filter of' '$run_log' | tail -n 1 | grep -q 'of 0 bytes'" || fail "the filter was not cleared"
items=$(last_filter | sed -n 's/.*: \([0-9]*\) items/\1/p')
filter READ
narrowed=$(last_filter | sed -n 's/.*: \([0-9]*\) results/\1/p')
[ -n "$items" ] && [ -n "$narrowed" ] && [ "$narrowed" -ge 1 ] && [ "$narrowed" -lt "$items" ] ||
  fail "the filter did not narrow the list ($items items, then $narrowed results)"
log "files: node_modules listed but not entered; a filter narrows $items items to $narrowed results"

# root_listings: the root's listings so far, each dropped log record counted as a possible one.
# A wait for the next listing starts from the count taken before the key, so that a record
# dropped earlier does not pass for it (a key typed during a scan would reach the old list).
root_listings() { echo $(($(log_count "$run_log" "[files] listed $tree_w: ") + $(log_dropped "$run_log"))); }
filter src
xdotool key Return
until_ok 10 log_has "$run_log" "[files] listed $tree_w/src: " || fail "Enter on the folder src did not open it"
before=$(root_listings)
xdotool key ctrl+Up
until_ok 10 count_at_least "$run_log" "[files] listed $tree_w: " $((before + 1)) || fail "Ctrl+Up did not go back up"
filter many
xdotool key Return
until_ok 30 log_has "$run_log" "[files] listed $tree_w/many: 20000 entries" || fail "the folder of 20001 files did not list 20000"
grep -F "[files] listed $tree_w/many: " "$run_log" | grep -q "truncated" || fail "20001 files were not marked as cut"
screenshot files-limited
scan_line=$(grep -F "[files] listed $tree_w/many: " "$run_log" | tail -n 1 | tr -d '\r')
before=$(root_listings)
xdotool key alt+Left
until_ok 10 count_at_least "$run_log" "[files] listed $tree_w: " $((before + 1)) || fail "Alt+Left did not go back up"
log "files: Enter opens a folder, Ctrl+Up and Alt+Left go up; ${scan_line#*\[files\] }"

filter app.exe
xdotool key Return
until_ok 5 log_has "$run_log" "[files] picked $tree_w/app.exe (kind 6)" || fail "picking app.exe did nothing"
log_has "$run_log" "[viewer] open $tree_w/app.exe" && fail "the viewer opened app.exe"
screenshot files-exe
log "files: a picked .exe stays closed (footer 'Preview unavailable for this file type.': $work/shot-files-exe.png)"

filter run.bat
settled=$(log_mark "$run_log" "[overlay] viewer settled")
xdotool key Return
until_ok 5 log_has "$run_log" "[viewer] open $tree_w/run.bat (kind 1" || fail "run.bat did not open in the viewer"
until_log 10 "$run_log" "[overlay] viewer settled" $((settled + 1)) || fail "the viewer of run.bat did not come to rest"
viewer_mark=$(log_mark "$run_log" "[overlay] viewer closed")
# The viewer's Open button: the panel is centred, at most 1140 x 780; Open is the second button from the right.
ox=$(python3 -c "w = min($client_w - 48, 1140); print(int($win_x + ($client_w + w) / 2 - 16 - 28 - 8 - 37))")
oy=$(python3 -c "h = min($client_h - 64, 780); print(int($win_y + ($client_h - h) / 2 + 8 + 14))")
xdotool mousemove "$ox" "$oy" click 1
until_ok 10 log_has "$run_log" "[files] select $tree_w/run.bat" || fail "Open on run.bat did not show it in Explorer"
log_has "$run_log" "[files] open $tree_w/run.bat" && fail "Open on run.bat asked the shell to open (run) it"
log "files: Open on a .bat shows it in Explorer and never runs it"
# Explorer's window for the folder, once it is there; closed so that it takes no later check's focus.
until_ok 20 bash -c "wine '$tool_exe' close tree >/dev/null 2>&1" || log "note: no Explorer window titled 'tree' to close"
# Wine hands the focus back to Velto some time after Explorer's window goes; an Esc sent
# before that is lost, so it is sent again (with the focus asked again) until the viewer closes.
esc_closed_viewer() {
  focus_window "$wid" || true
  xdotool key Escape
  until_ok_exact 3 log_has "$run_log" "[viewer] closed $tree_w/run.bat"   # one try; the caller sends Esc again
}
until_ok 20 esc_closed_viewer || fail "Esc did not close the viewer"
viewer_closed "$viewer_mark"
# The Files tab takes every key while it shows (Ctrl+Shift+Q too): Esc closes the sidebar first.
xdotool key Escape
until_log 10 "$run_log" "[overlay] sidebar closed" || fail "Esc did not close the sidebar"
stop_velto files
status=0
log "PASS"

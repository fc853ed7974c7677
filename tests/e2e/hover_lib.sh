# A cmd pane's cells under the pointer with Ctrl held, for the checks of the card of a
# path under the pointer (files_e2e.sh, shell_folder_e2e.sh). Sourced after e2e_lib.sh's
# e2e_begin; needs work, run_log, the window's win_x, win_y, client_w, client_h and the
# grid's cols and lines.

# cell_xy ROW COL: the window point in the middle of a cell (rows of the visible grid).
cell_xy() {
  python3 -c "
w, h, cols, lines = $client_w, $client_h, $cols, $lines
cw, ch = (w - 12) / cols, (h - 40) / lines
print(int($win_x + 6 + ($2 + 0.5) * cw), int($win_y + 36 + ($1 + 0.5) * ch))"
}
# show_tokens TEXT: a cleared screen with TEXT echoed on row 2 (cmd leaves row 0 empty after cls);
# a file the next command line makes says the shell has printed it.
shown=0
show_tokens() {
  shown=$((shown + 1))
  type_line "cls"
  type_line "echo $1"
  type_line "type nul > $(winpath "$work/shown-$shown")"
  until_ok 10 test -e "$work/shown-$shown" || fail "the shell did not echo '$1'"
}
# hover_ctrl ROW COL: the pointer over a cell with Ctrl held (pressed first, then a move).
hover_ctrl() {
  local xy
  xy=$(cell_xy "$1" "$2")
  xdotool mousemove ${xy% *} ${xy#* }
  xdotool keydown ctrl
  sleep 0.2
  xdotool mousemove $((${xy% *} + 1)) ${xy#* }
}
release_ctrl() { xdotool keyup ctrl; xdotool mousemove 5 $((win_y + client_h - 20)); }
# peek ROW COL TEXT: Ctrl over a cell until the run log gains a line holding TEXT (the card of
# the token there); the hover is made again while the pane may still be drawing its text.
peek() {
  local n end=$((SECONDS + 10 * ${VELTO_E2E_PATIENCE:-3}))
  n=$(log_mark "$run_log" "$3")
  while :; do
    hover_ctrl "$1" "$2"
    until_ok_exact 2 count_at_least "$run_log" "$3" $((n + 1)) && return 0
    [ $SECONDS -ge $end ] && return 1
    release_ctrl
  done
}

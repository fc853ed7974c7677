// bench_vterm.cpp: libvterm runner for the benchmark.
#include "bench_vterm.h"

#include <vterm.h>

#include "bench_time.h"

// Feeds the data to a new terminal and times only the writes and cell reads, leaving setup and
// teardown outside the clock.
double bench_vterm_run(const char *data, size_t len, int cols, int rows, bool walk_cells) {
  VTerm *vt = vterm_new(rows, cols);
  vterm_set_utf8(vt, 1);
  VTermScreen *screen = vterm_obtain_screen(vt);
  vterm_screen_enable_altscreen(screen, 1);
  vterm_screen_reset(screen, 1);
  uint32_t sink = 0;
  double start = bench_now();
  const size_t chunk = 64 * 1024;
  for (size_t off = 0; off < len; off += chunk) {
    size_t n = len - off < chunk ? len - off : chunk;
    vterm_input_write(vt, data + off, n);
    if (walk_cells) {
      VTermScreenCell cell;
      for (int r = 0; r < rows; r++) {
        for (int c = 0; c < cols; c++) {
          VTermPos pos = {r, c};
          vterm_screen_get_cell(screen, pos, &cell);
          // The sum has no meaning; together with the volatile store at the end it keeps the cell
          // reads from being optimised away.
          sink += cell.chars[0] + cell.attrs.bold + cell.fg.type;
        }
      }
    }
  }
  double elapsed = bench_now() - start;
  vterm_free(vt);
  static volatile uint32_t keep;
  keep = sink;
  return elapsed;
}

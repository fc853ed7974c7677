// Prints what saving and loading sessions costs with 8 panes of 10,000
// scrollback rows each: building the save job (on the UI thread: it captures
// what changed in every terminal; the first save encodes them whole), writing
// the files (the save thread's work: joining the snapshots), and loading them
// back at start-up. Fake processes, real terminals.
//   session_bench [FOLDER]   (default: session_bench_data in the current folder)
#include "tests/workspace/workspace_fake_host.h"
#include "session/session_store.h"
#include "terminal/surface.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

static double now_ms(void) {
  // A steady clock has no meaningful epoch but cannot be set back, so only the difference between
  // two of these readings is used.
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Used both for the manager that writes the folder and for the fresh managers that load it back,
// so they share the same cell size and data folder.
static SessionManager *bench_manager(Arena *arena, String8 folder) {
  Theme theme = {};
  TerminalFont font = {};
  font.ui_scale = 1;
  font.cell_width = 9;
  font.cell_height = 18;
  return session_manager_create(arena, &theme, &font, FontTag{}, folder);
}

// Must run before another manager loads from the same folder, and before the arena of a loading
// manager is destroyed.
static void release_writer(SessionManager *mgr) { session_store_shutdown(mgr); }

// Takes its samples by value, so the sort leaves the caller's order alone. The list must not be
// empty. Five samples give index 2, the true middle; an even count would give the upper of the two
// middle values.
static double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int main(int argc, char **argv) {
  tctx_set(tctx_create());
  fake_host_reset();
  fake_host_install();
  conpty_default_shell_set(str8_lit("cmd.exe"));
  std::string folder = argc > 1 ? argv[1] : "session_bench_data";
  // Points into the characters of folder without copying them, so folder has to stay alive and
  // unchanged while managers use the path.
  String8 dir = str8((const u8 *)folder.data(), folder.size());
  Arena *arena = arena_alloc();

  SessionManager *mgr = bench_manager(arena, dir);
  session_create(mgr, str8_lit("Bench"), str8_lit("cmd.exe"), str8_empty());
  Workspace *ws = mgr->sessions[0].workspace;
  // The session's first pane plus seven splits makes eight, alternating from vertical. The "all 8
  // changed" case below indexes panes 0 to 7 on that basis.
  for (int i = 0; i < 7; i += 1) workspace_split(ws, i % 2 ? Split_Horizontal : Split_Vertical, str8_lit("cmd.exe"), str8_empty(), 0, str8_empty());
  std::string line;
  for (int c = 0; c < 100; c += 1) line.push_back((char)('a' + c % 26));
  line += "\r\n";
  std::string block;
  for (int i = 0; i < 100; i += 1) block += line;
  u64 rows = 0;
  for (u32 p = 0; p < ws->pane_count; p += 1) {
    TerminalSurface *s = ws->panes[p].surface;
    // Set before the feeding starts, so the limit already holds while rows scroll off the screen.
    size_t lines = 10000;
    ghostty_terminal_set(s->vt->terminal, GHOSTTY_TERMINAL_OPT_SCROLLBACK_MAX_LINES, &lines);
    // A block is 100 lines, so 102 feeds print 10,200 lines into a pane: enough to pass the
    // 10,000-line limit with some left over for the visible screen.
    for (int i = 0; i < 102; i += 1) fake_feed(&ws->panes[p], block.c_str());
    rows += s->scrollback_rows;
  }
  printf("session_bench: %u panes, %llu scrollback rows in all (%llu per pane), %u x %u cells each\n", ws->pane_count,
         (unsigned long long)rows, (unsigned long long)(rows / ws->pane_count), ws->panes[0].surface->cols,
         ws->panes[0].surface->rows);

  // The first save after start-up encodes every terminal whole.
  double cold0 = now_ms();
  SessionSaveJob *cold = session_save_job_create(mgr);
  double cold1 = now_ms();
  if (!session_save_job_write(cold)) {
    printf("session_bench: the save failed (folder %s)\n", folder.c_str());
    return 1;
  }
  double cold2 = now_ms();
  session_save_job_free(cold);

  // Job building in three cases: every terminal changed since the last save,
  // one changed (a build printing in one pane), none changed (an idle save).
  struct Case { const char *name; u32 changed; std::vector<double> build, write; };
  Case cases[] = {{"all 8 changed", 8, {}, {}}, {"1 changed", 1, {}, {}}, {"none changed", 0, {}, {}}};
  u64 bytes = 0;
  for (Case &c : cases) {
    for (int round = 0; round < 5; round += 1) {
      // Feeds the first panes of the workspace: eight, one or none, depending on the case. It
      // happens before t0, so the terminal's own parsing is not counted as job building.
      for (u32 p = 0; p < c.changed; p += 1) fake_feed(&ws->panes[p], "one more line\r\n");
      double t0 = now_ms();
      SessionSaveJob *job = session_save_job_create(mgr);
      double t1 = now_ms();
      if (!session_save_job_write(job)) {
        printf("session_bench: the save failed (folder %s)\n", folder.c_str());
        return 1;
      }
      double t2 = now_ms();
      // The snapshot sizes are summed once, from the first job that has any, and before that job
      // is freed. Slot row 0 is the only session here.
      if (!bytes) {
        for (u32 t = 0; t < SESSIONS_FILE_MAX_TABS; t += 1) bytes += job->slots[0][t].snapshot_len;
      }
      session_save_job_free(job);
      c.build.push_back(t1 - t0);
      c.write.push_back(t2 - t1);
    }
  }
  std::vector<double> load;
  u32 prepare_slices = 0;
  double prepare_slowest = 0, prepared_build = 0;
  // The first manager stops storing here, so the loads below read the files that the last timed
  // round left behind.
  release_writer(mgr);
  for (int round = 0; round < 5; round += 1) {
    Arena *load_arena = arena_alloc();
    SessionManager *again = bench_manager(load_arena, dir);
    double t0 = now_ms();
    session_load(again);
    double t1 = now_ms();
    load.push_back(t1 - t0);
    // Comparing the pane count as well makes a partial restore fail instead of passing as a fast
    // load.
    if (!session_load_restored_any(again) || again->sessions[0].workspace->pane_count != ws->pane_count) {
      printf("session_bench: the load did not restore the panes\n");
      return 1;
    }
    if (round == 0) {
      // The restored scrollbacks encoded ahead in idle frames' slices, then the first save.
      for (u32 rows_done = 1; rows_done;) {
        double s0 = now_ms();
        // Called until it reports zero rows. The loop variable starts at 1 just to enter the loop,
        // and the closing call that returns zero is left out of the slice count and the slowest
        // time.
        rows_done = session_store_prepare(again, 2000);
        double s1 = now_ms();
        if (rows_done) {
          prepare_slices += 1;
          prepare_slowest = std::max(prepare_slowest, s1 - s0);
        }
      }
      double j0 = now_ms();
      // Built to be timed and then freed unwritten, so the remaining rounds load the same files as
      // this one.
      SessionSaveJob *job = session_save_job_create(again);
      prepared_build = now_ms() - j0;
      session_save_job_free(job);
    }
    while (again->count) session_close(again, 0);
    release_writer(again);
    arena_destroy(load_arena);
  }
  while (mgr->count) session_close(mgr, 0);
  fake_host_reset();
  printf("session_bench: snapshots %.1f MiB in all\n", (double)bytes / (1024.0 * 1024.0));
  printf("session_bench: first save after start-up: job building (UI thread) %8.2f ms, writing %8.2f ms\n", cold1 - cold0,
         cold2 - cold1);
  printf("session_bench: after a restart, %u idle-frame slices of 2000 rows (slowest %.2f ms), then job building %.2f ms\n",
         prepare_slices, prepare_slowest, prepared_build);
  for (Case &c : cases) {
    printf("session_bench: job building (UI thread), %-13s median %8.2f ms  min %8.2f ms  (target < 16 ms)\n", c.name,
           median(c.build), *std::min_element(c.build.begin(), c.build.end()));
  }
  for (Case &c : cases) {
    printf("session_bench: writing the files (save thread), %-13s median %8.2f ms  min %8.2f ms\n", c.name, median(c.write),
           *std::min_element(c.write.begin(), c.write.end()));
  }
  printf("session_bench: loading at start-up                         median %8.2f ms  min %8.2f ms\n", median(load),
         *std::min_element(load.begin(), load.end()));
  return 0;
}

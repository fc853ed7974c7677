// The split benchmark (--bench): four splits and four closes on painted frames,
// then a report of the paint intervals on standard output and in the run log.
#include "velto_main/app_state.h"
#include "velto_main/app_services.h"
#include <stdio.h>

// Called after each frame; returns 0 when the report ended the program.
b32 app_bench_step(AppState *app) {
  // The step advances only when last_paint_us has changed, so calls that come without a new paint
  // do not move the schedule. Returning 1 means the run goes on.
  if (!app->bench_mode || !app->first_frame_presented || app->last_paint_us == app->bench_last_paint_us) return 1;
  app->bench_last_paint_us = app->last_paint_us;
  app->bench_step += 1;
  Workspace *ws = app->workspace;
  struct BenchAction { u32 step; const char *line; u32 kind; };
  // Steps are counted in painted frames. The splits come two frames apart, then 22 frames pass
  // between the last split at step 8 and the first close at step 30. Kind 0 closes the focused
  // pane; any other value is passed on as the kind of split.
  static const BenchAction actions[] = {
    {2, "[bench.step 1/8] Rapid Split 1: Vertical (Ctrl+Shift+D)...\n", 1},
    {4, "[bench.step 2/8] Rapid Split 2: Horizontal (Ctrl+Shift+E)...\n", 2},
    {6, "[bench.step 3/8] Rapid Split 3: Vertical (Ctrl+Shift+D)...\n", 1},
    {8, "[bench.step 4/8] Rapid Split 4: Horizontal (Ctrl+Shift+E)...\n", 2},
    {30, "[bench.step 5/8] Rapid Close 1 (Ctrl+W)...\n", 0},
    {32, "[bench.step 6/8] Rapid Close 2 (Ctrl+W)...\n", 0},
    {34, "[bench.step 7/8] Rapid Close 3 (Ctrl+W)...\n", 0},
    {36, "[bench.step 8/8] Rapid Close 4 (Ctrl+W)...\n", 0},
  };
  for (const BenchAction &a : actions) {
    // Without a workspace the action is skipped but the count goes on, so the report still comes
    // at step 60.
    if (a.step != app->bench_step || !ws) continue;
    log_printf("%s", a.line);
    if (a.kind) workspace_split_with_shell(ws, &app->profiles, &app->default_shell, a.kind);
    else workspace_close_focused_pane(ws);
  }
  if (app->bench_step < 60) return 1;
  // The two counters overlap: a 22 ms interval counts in both over_17 and over_21.
  u32 n = app->bench_sample_count, over_17 = 0, over_21 = 0;
  f32 lo = 999, hi = 0, sum = 0;
  for (u32 i = 0; i < n; i += 1) {
    f32 v = app->bench_samples[i];
    lo = min_of(lo, v);
    hi = max_of(hi, v);
    sum += v;
    over_17 += v > 17.5f;
    over_21 += v > 21.0f;
  }
  char report[1024];
  const char *rule = "============================================================";
  // With no samples the average and both percentages print as 0 instead of dividing by zero. With
  // 60 samples, 3 of them over 17.5 ms, the share prints as 5.0%.
  snprintf(report, sizeof(report),
           "\n%s\n           VELTO SPLIT PERFORMANCE BENCHMARK REPORT         \n%s\n"
           "Total Animation Frames: %u\nFrame Time:             Min: %.2f ms | Avg: %.2f ms | Max: %.2f ms\n"
           "Frame Intervals >17.5ms: %u (%.1f%% of frames)\nFrame Intervals >21ms: %u (%.1f%% of frames)\n"
           "Final Live Panes:       %u (Panels: %u)\n%s\n\n",
           rule, rule, n, lo, n ? sum / (f32)n : 0.0f, hi, over_17, n ? over_17 * 100.0f / (f32)n : 0.0f, over_21,
           n ? over_21 * 100.0f / (f32)n : 0.0f, ws ? ws->pane_count : 0, ws ? ws->panel_count : 0, rule);
  fputs(report, stdout);
  fflush(stdout);
  log_printf("%s", report);
  app->running = 0;
  return 0;
}

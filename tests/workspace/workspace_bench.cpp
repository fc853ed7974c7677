// Prints what the per-frame work of a full workspace costs: the pump with 32
// panes each receiving 64 KiB, the layout solve and frame of 16 panels, a run
// of the pane monitor (titles, folders, one process reading) and the chrome
// (title-bar hit regions, tab strips and borders, window buttons).
// Sessions are the test fakes; the surfaces are real, so the pump figure
// includes the VT library's parsing and the grid synchronisation.
#include "workspace_fake_host.h"
#include "workspace/chrome.h"
#include "qor_core/draw/draw.h"
#include <chrono>
#include <cstdio>
#include <string>

struct BenchFixture : WorkspaceFixture {
  void TestBody() override {}
};

static double now_ms(void) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int main(void) {
  tctx_set(tctx_create());
  BenchFixture f;
  f.SetUp();
  Workspace *ws = f.ws;
  RectF32 client = {0, 0, 1380, 850};
  f.first_pane();
  for (int i = 0; i < 15; i += 1) workspace_split(ws, i % 2 ? Split_Horizontal : Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  while (ws->pane_count < 32) workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty());
  f.settle(client);
  fake.read_chunk = 1u << 20;
  for (u32 i = 0; i < ws->pane_count; i += 1) {
    fake_session(&ws->panes[i])->starting = 0;
    fake_session(&ws->panes[i])->running = 1;
  }
  const int frames = 100;
  std::string chunk;
  while (chunk.size() < 65536) chunk += "\x1b[32mok\x1b[0m build/step " + std::to_string(chunk.size()) + ": compiling src/file.cpp\r\n";
  chunk.resize(65536);
  double pump = 0;
  for (int k = 0; k < frames; k += 1) {
    for (u32 i = 0; i < ws->pane_count; i += 1) fake_session(&ws->panes[i])->output = chunk;
    double t0 = now_ms();
    workspace_tick(ws, 1);
    pump += now_ms() - t0;
  }
  printf("pump: %u panes x 64 KiB: %.3f ms per frame (%.1f MB/s through the engine)\n", ws->pane_count, pump / frames,
         ws->pane_count * 65536.0 * frames / (pump / 1000.0) / 1e6);

  WorkspaceLayout *l = push_struct(f.arena, WorkspaceLayout);
  const int solves = 20000;
  double t0 = now_ms();
  for (int k = 0; k < solves; k += 1) workspace_layout_solve(ws, client, l);
  double solve = (now_ms() - t0) / solves;
  printf("layout solve: %u panels, %u columns, %u panes: %.2f us per solve\n", ws->panel_count, ws->column_count,
         ws->pane_count, solve * 1000.0);
  ws->panel_animations = 1;
  double frame = 0;
  for (int k = 0; k < frames; k += 1) {
    workspace_scroll_columns(ws, k % 2 ? -300.f : 300.f);
    fake.now += 16667;
    double a = now_ms();
    workspace_pump(ws);
    workspace_layout_frame(ws, client, 1.f / 60);
    frame += now_ms() - a;
  }
  const int solve_frames = 200;
  (void)solve_frames;
  printf("layout frame while scrolling (pump of idle panes included): %.2f us per frame\n", frame / frames * 1000.0);

  // The monitor: every pane has a title, a prompt and a reading; one pane is probed per run.
  for (u32 i = 0; i < ws->pane_count; i += 1) {
    Pane *p = &ws->panes[i];
    fake_feed(p, "\x1b]0;C:\\Windows\\system32\\cmd.exe\x07C:\\src\\project>");
    FakeSession *s = fake_session(p);
    s->rest = 2;
    s->program = "cmd";
  }
  const int runs = 2000;
  double monitor = 0;
  for (int k = 0; k < runs; k += 1) {
    fake.now += 100000;
    double a = now_ms();
    workspace_monitor_panes(ws, 0);
    monitor += now_ms() - a;
  }
  printf("pane monitor: %u panes, one process reading per run: %.2f us per run\n", ws->pane_count,
         monitor / runs * 1000.0);

  // The chrome of the 16 panels; text is measured by the stand-in table (the
  // window shapes it through the font cache, which this figure leaves out).
  f.settle(client);
  ChromeStyle style = {};
  theme_init_gruvbox_dark(&style.theme);
  style.scale = 1;
  style.background_opacity = 1;
  style.show_tabs = 1;
  style.show_window_controls = 1;
  style.pointer = Vec2F32{700, 15};
  ChromeHitRegions *regions = push_struct(f.arena, ChromeHitRegions);
  const int chrome_frames = 2000;
  double chrome = 0;
  for (int k = 0; k < chrome_frames; k += 1) {
    draw_frame_start_tag(0, 0);
    DrawBucket *bucket = draw_bucket_new();
    draw_bucket_push(bucket);
    double a = now_ms();
    chrome_collect_hit_regions(regions, ws, client, 1, 32, 1, 1);
    chrome_draw_panel_tabs(ws, &style, Vec4F32{client.x0, client.y0, client.x1, client.y1}, 0);
    chrome_draw_title_bar(&style, client, 32, 0, 0);
    chrome += now_ms() - a;
    draw_bucket_pop();
  }
  printf("chrome: %u panels, %u tabs: %.2f us per frame (hit regions %u, strips, borders, window buttons)\n",
         ws->panel_count, ws->pane_count, chrome / chrome_frames * 1000.0, regions->count);
  f.TearDown();
  return 0;
}

// Benchmark (prints figures, asserts nothing): what the chrome adds to building a
// frame's draw lists, with the window's own text path (font cache runs and
// metrics) and shell pictures drawn from their downscaled copies. 16 panels of
// 2 tabs at 1380 x 850, scale 1: the title-bar hit regions, every panel's tab
// strip and borders, and the window buttons, timed per frame.
#include "workspace_fake_host.h"
#include "workspace/chrome.h"
#include "session/profile_icon.h"
#include "qor_core/font_cache/font_cache.h"
#include "qor_core/render/d3d11/render_d3d11.h"
#include "qor_core/draw/draw.h"
#include "font/font_cell_draw.h"
#include "font/font_symbols.h"
#include "tests/font/font_test_window_win32.h"
#include <algorithm>
#include <stdio.h>
#include <vector>

struct BenchFixture : WorkspaceFixture {
  void TestBody() override {}
};

static RenderTexture *bench_texture_create(u32 w, u32 h, const u8 *rgba) {
  RenderTexture *t = r_texture_create(RTextureKind_Immutable, RTextureSize{w, h}, (void *)rgba);
  return r_texture_is_nil(t) ? 0 : t;
}

static ShellProfile bench_profile;
static ChromeIcon bench_icon(void *, Pane *) {
  if (!bench_profile.icon) return ChromeIcon{};
  return ChromeIcon{(RenderTexture *)(uintptr_t)bench_profile.icon, bench_profile.icon_w, bench_profile.icon_h};
}
static void bench_icon_draw(RectF32 d, ChromeIcon icon, Vec4F32 tint) {
  profile_icon_draw((u64)(uintptr_t)icon.texture, icon.width, icon.height, Vec4F32{d.x0, d.y0, d.x1, d.y1}, tint.w);
}

int main(int argc, char **argv) {
  tctx_set(tctx_create());
  FontTestWindow w = font_test_window_open(1380, 850, str8_lit("Velto chrome bench"));
  WmWindow *window = w.window;
  RWindowEquip *equip = w.equip;
  FontTag text_font = fc_font_tag_for_path(str8_lit("C:/windows/Fonts/JetBrainsMono-Regular.ttf"));
  String8 *icons = font_icons_data();
  FontTag icon_font = icons ? fc_font_tag_for_memory(icons) : text_font;
  IconTextureOps ops = {bench_texture_create, r_texture_release};
  icon_texture_ops_install(&ops);
  // The Command Prompt picture (32 x 32), drawn at 16 x 16 from its cached copy.
  if (argc > 1) icon_load_file(0, &bench_profile, str8_cstring(argv[1]));
  printf("text font %s, icon font %s, picture %s\n", font_tag_is_zero(text_font) ? "missing" : "JetBrains Mono",
         icons ? "embedded" : "missing", bench_profile.icon ? "loaded" : "none (badges)");

  BenchFixture f;
  f.SetUp();
  Workspace *ws = f.ws;
  RectF32 client = {0, 0, 1380, 850};
  ws->top_inset = 32;
  f.first_pane();
  static const char *titles[] = {"build", "server", "C:\\src\\velto", "npm run watch", "logs", "git", "cargo test",
                                 "a very long title that does not fit into its tab"};
  for (int i = 0; i < 15; i += 1) workspace_split(ws, i % 2 ? Split_Horizontal : Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  while (ws->pane_count < 32) workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty());
  for (u32 i = 0; i < ws->pane_count; i += 1) pane_rename(ws, ws->panes[i].id, str8_cstring(titles[i % 8]));
  f.settle(client);

  ChromeStyle style = {};
  theme_init_gruvbox_dark(&style.theme);
  style.scale = 1;
  style.background_opacity = 1;
  style.show_tabs = 1;
  style.show_window_controls = 1;
  style.text_font = text_font;
  style.icon_font = icon_font;
  style.pointer = Vec2F32{700, 15};
  style.icon_lookup = bench_icon;
  style.icon_draw = bench_icon_draw;
  chrome_text_install_font_cache();
  ChromeHitRegions *regions = push_struct(f.arena, ChromeHitRegions);
  const int frames = 400;
  std::vector<double> us;
  for (int k = 0; k < frames; k += 1) {
    fc_frame_start();
    draw_frame_start(text_font);
    DrawBucket *bucket = draw_bucket_new();
    draw_bucket_push(bucket);
    u64 t0 = os_now_us();
    chrome_collect_hit_regions(regions, ws, client, 1, 32, 1, 1);
    chrome_draw_panel_tabs(ws, &style, Vec4F32{client.x0, client.y0, client.x1, client.y1}, 0);
    chrome_draw_title_bar(&style, client, 32, 0, 0);
    u64 t1 = os_now_us();
    us.push_back((double)(t1 - t0));
    draw_bucket_pop();
    // Submitting now and then keeps the glyph atlas and the device as the window has them.
    if (k % 50 == 0) {
      r_frame_start();
      r_window_frame_start(window, equip);
      r_window_run_passes(window, equip, &bucket->passes);
      r_window_present(window, equip);
      r_frame_finish();
    }
  }
  double first = us[0];
  std::sort(us.begin(), us.end());
  printf("chrome of %u panels, %u tabs: first frame %.3f ms; then median %.3f ms, p90 %.3f ms, max %.3f ms per frame (%d frames)\n",
         ws->panel_count, ws->pane_count, first / 1000.0, us[us.size() / 2] / 1000.0, us[us.size() * 9 / 10] / 1000.0,
         us.back() / 1000.0, frames);
  f.TearDown();
  return 0;
}

// A window with the renderer, the font provider and the font cache started as
// velto.exe starts them (no arguments): what the font tests and the benchmarks
// that shape and draw text stand on.
#pragma once
#include "qor_core/font_cache/font_cache.h"
#include "qor_core/render/d3d11/render_d3d11.h"

struct FontTestWindow {
  WmWindow *window;
  RWindowEquip *equip;
};

inline FontTestWindow font_test_window_open(f32 width, f32 height, String8 title) {
  Arena *arena = arena_alloc();
  String8Chain args = {};
  str8_chain_append(arena, &args, str8_lit("velto"));
  CommandLine cmdline = cmdline_parse(arena, args);
  FontTestWindow w = {};
  wm_startup();
  w.window = wm_window_open(Rng2F32{{0, 0}, {width, height}}, title);
  r_startup(&cmdline);
  w.equip = r_window_equip(w.window);
  fp_startup();
  fc_startup();
  return w;
}

// The Spawning card of a starting pane (see pane_start_card.h).
#include "workspace/pane_start_card.h"
#include "workspace/chrome.h"
#include "qor_core/draw/draw.h"
#include <math.h>

// Draws a centred card with a title line and a dot whose brightness follows the clock; it keeps no
// state, so the pulse moves only if the caller repaints with a new clock value.
void pane_draw_spawning_card(Pane *pane, RectF32 r, f32 s, f32 opacity, f32 clock, FontTag ui_font) {
  f32 cx = floorf((r.x0 + r.x1) / 2), cy = floorf((r.y0 + r.y1) / 2);
  f32 w = floorf(280 * s), h = floorf(36 * s);
  Vec4F32 card = {cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
  draw_rect(card, Vec4F32{0.1f, 0.1f, 0.12f, 0.92f * opacity}, 6 * s, 0, 1);
  draw_rect(card, Vec4F32{0.24f, 0.26f, 0.3f, 0.8f * opacity}, 6 * s, 1, 1);
  // The comparison treats a position at or beyond the title's size as not found.
  b32 wsl = str8_find(pane->display_title, 0, str8_lit("WSL"), 0) < pane->display_title.size;
  Vec4F32 dot = wsl ? Vec4F32{23 / 255.0f, 147 / 255.0f, 209 / 255.0f, 1} : Vec4F32{250 / 255.0f, 189 / 255.0f, 47 / 255.0f, 1};
  // The sine is mapped to 0..1 and then to 0.4..1, so the dot never vanishes by itself; one pulse
  // takes about 1.05 seconds.
  dot.w = ((sinf(6 * clock) * 0.5f + 0.5f) * 0.6f + 0.4f) * opacity;
  draw_rect(Vec4F32{card.x + 16 * s, cy - 3.5f * s, card.x + 23 * s, cy + 3.5f * s}, dot, 3.5f * s, 0, 0);
  f32 size = floorf(11 * s);
  ChromeFontMetrics m = chrome_text()->metrics(ui_font, size);
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 text = str8_printf(scope.arena, "Spawning %.*s...", str8_varg(pane->display_title));
  chrome_text()->draw(ui_font, size, Vec2F32{card.x + 32 * s, floorf(cy + (m.ascent - m.descent) / 2)},
                      Vec4F32{235 / 255.0f, 219 / 255.0f, 178 / 255.0f, opacity}, text);
  arena_scope_end(scope);
}

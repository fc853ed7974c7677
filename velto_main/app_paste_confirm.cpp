// The question before a paste of several lines: outside bracketed paste each
// line break is an Enter, so the lines would run one by one as they arrive. One
// small row over the pane asks first; Enter pastes, Esc (or a click) cancels.
#include "velto_main/app_state.h"
#include "velto_main/app_pane.h"
#include "app/app_key_encoding.h"
#include "terminal/conpty_session.h"
#include "terminal/surface.h"
#include "qor_core/draw/draw.h"
#include "qor_core/font_cache/font_cache.h"
#include <math.h>

static void paste_confirm_clear(PasteConfirm *pc) {
  if (pc->arena) arena_destroy(pc->arena);
  *pc = PasteConfirm{};
}

void app_paste_offer(AppState *app, Pane *pane, String8 text) {
  if (!pane || !pane->session || text.size == 0) return;
  b32 bracketed = pane->surface && surface_bracketed_paste_on(pane->surface);
  if (bracketed || !app->config.paste_confirm_multiline || !paste_is_multiline(text)) {
    app_paste_text(pane, text);
    return;
  }
  PasteConfirm *pc = &app->paste_confirm;
  paste_confirm_clear(pc);
  ArenaConfig config = {};
  config.flags = arena_default_flags;
  config.reserve_size = max_of((u64)MB(1), text.size * 2 + KB(64));
  config.commit_size = KB(64);
  config.alloc_site_file = "velto_main/app_paste_confirm";
  config.alloc_site_line = __LINE__;
  pc->arena = arena_create(&config);
  if (!pc->arena) return;
  pc->text = str8_copy(pc->arena, text);
  pc->pane_id = pane->id;
  pc->lines = paste_line_count(text);
  pc->open = 1;
  log_printf("[paste] asking before pasting %u lines into pane %u\n", pc->lines, pane->id);
}

// Takes the events meant for the question while it is open: 1 when consumed.
b32 app_paste_confirm_event(AppState *app, WindowEvent *e) {
  PasteConfirm *pc = &app->paste_confirm;
  if (!pc->open) return 0;
  Pane *pane = app->workspace ? workspace_find_pane(app->workspace, pc->pane_id) : 0;
  if (!pane || pane->closing || !pane->session) {
    paste_confirm_clear(pc);
    return 0;
  }
  if (e->kind == WindowEventKind_Press) {
    if (e->key == Key_Enter) {
      log_printf("[paste] %u lines pasted into pane %u\n", pc->lines, pane->id);
      app_pane_to_live_screen(pane);
      app_paste_text(pane, pc->text);
      paste_confirm_clear(pc);
      return 1;
    }
    if (e->key == Key_Esc) {
      log_printf("[paste] paste of %u lines cancelled\n", pc->lines);
      paste_confirm_clear(pc);
      return 1;
    }
    // A click elsewhere cancels and goes on to what it clicked; other keys wait.
    if (e->key == Key_LeftMouseButton || e->key == Key_RightMouseButton || e->key == Key_MiddleMouseButton) {
      log_printf("[paste] paste of %u lines cancelled\n", pc->lines);
      paste_confirm_clear(pc);
      return 0;
    }
    return 1;
  }
  return e->kind == WindowEventKind_Text;
}

void app_paste_confirm_draw(AppState *app, Pane *pane, RectF32 r, f32 s) {
  PasteConfirm *pc = &app->paste_confirm;
  if (!pc->open || pc->pane_id != pane->id) return;
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 text = str8_printf(scope.arena, "Paste %u lines?  Enter to paste, Esc to cancel", pc->lines);
  f32 size = floorf(11 * s);
  FontTag font = app->ui_font_tag;
  FontMetrics m = fc_font_metrics(font, size);
  f32 w = fc_text_size(font, size, 0, 4, text).x + 28 * s;
  f32 h = floorf(28 * s);
  f32 x0 = floorf(max_of(r.x0 + 8 * s, r.x1 - 8 * s - w));
  f32 y0 = floorf(r.y0 + 8 * s);
  Vec4F32 row = {x0, y0, min_of(x0 + w, r.x1 - 4 * s), y0 + h};
  draw_rect(row, Vec4F32{0.06f, 0.06f, 0.075f, 0.95f}, 6 * s, 0, 1);
  draw_rect(row, Vec4F32{0.984f, 0.749f, 0.141f, 0.8f}, 6 * s, s, 1);
  draw_text(font, size, 0, 4, 0, Vec2F32{x0 + 14 * s, floorf(y0 + h / 2 + (m.ascent - m.descent) / 2)}, app->theme.fg, text);
  arena_scope_end(scope);
}

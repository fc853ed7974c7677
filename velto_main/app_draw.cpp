// Painting of the frame below the overlays: background, background effect,
// the workspace's panels and the terminal content of every pane.
#include "velto_main/app_draw.h"
#include "velto_main/app_pane.h"
#include "workspace/pane_backgrounds.h"
#include "workspace/pane_start_card.h"
#include "app/app_frame_idle.h"
#include "qor_core/draw/draw.h"
#include "qor_core/font_cache/font_cache.h"
#include "font/font_cell_draw.h"
#include "terminal/surface.h"
#include "terminal/conpty_session.h"
#include <windows.h>
#include <math.h>

static const f32 app_tau = 6.2831853f;

static Vec4F32 mix4(Vec4F32 a, Vec4F32 b, f32 s) {
  return Vec4F32{a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s, a.w + (b.w - a.w) * s};
}
static Vec4F32 with_alpha(Vec4F32 c, f32 a) { return Vec4F32{c.x, c.y, c.z, a}; }

void app_draw_background_effect(AppState *app, f32 paint_dt, Rng2F32 client) {
  AppConfig *c = &app->config;
  if (!c->bg_effect || c->bg_effect_opacity <= 0.001f || app->hidden) return;
  app->bg_clock += paint_dt * c->bg_effect_speed;
  f32 w = client.p1.x - client.p0.x, h = client.p1.y - client.p0.y;
  if (w <= 0 || h <= 0) return;
  Vec4F32 rect = {client.p0.x, client.p0.y, client.p1.x, client.p1.y};
  bgshader_hot_reload(app->frame_counter);
  RenderTexture *tex = bgshader_render(rect, paint_dt * c->bg_effect_speed, app->bg_clock, c->bg_effect_opacity, app->theme,
                                       app->pointer.position, app->frame_counter);
  if (tex) {
    s32 tw = 0, th = 0;
    bgshader_target_size(&tw, &th);
    draw_image(rect, Vec4F32{0, 0, (f32)tw, (f32)th}, tex, Vec4F32{1, 1, 1, 1}, 0, 0, 0);
    return;
  }
  f32 t = app->bg_clock, op = c->bg_effect_opacity;
  Vec4F32 g = app->theme.ansi[2], b = app->theme.ansi[4];
  if (c->bg_effect == 1) {
    f32 a = (sinf(app_tau * 0.7f * t) + 1) / 2, bb = (sinf(app_tau * (0.5f * t + 1.4f)) + 1) / 2;
    RectInstance *r = draw_rect(rect, Vec4F32{1, 1, 1, 1}, 0, 0, 0);
    r->color00 = with_alpha(mix4(g, b, a), op);
    r->color01 = with_alpha(mix4(b, g, bb), op);
    r->color10 = with_alpha(mix4(b, g, a), op);
    r->color11 = with_alpha(mix4(g, b, bb), op);
  } else if (c->bg_effect == 2) {
    static const f32 speed[5] = {0.31f, 0.47f, 0.23f, 0.38f, 0.19f};
    static const f32 px[5] = {0, 1.1f, 2.3f, 3.5f, 4.8f};
    static const f32 py[5] = {0.7f, 1.8f, 0.4f, 2.6f, 1.2f};
    static const f32 size[5] = {0.35f, 0.45f, 0.28f, 0.40f, 0.32f};
    for (u32 k = 0; k < 5; k += 1) {
      f32 s = t * speed[k];
      f32 cx = client.p0.x + (sinf(app_tau * (1.3f * s + px[k])) * 0.5f + 0.5f) * w;
      f32 cy = client.p0.y + (cosf(app_tau * (0.9f * s + py[k])) * 0.5f + 0.5f) * h;
      f32 radius = 0.5f * min_of(w, h) * size[k];
      f32 alpha = (0.6f + 0.4f * (sinf(app_tau * (0.7f * s + (f32)k)) * 0.5f + 0.5f)) * op;
      draw_rect(Vec4F32{cx - radius, cy - radius, cx + radius, cy + radius}, with_alpha((k & 1) ? g : b, alpha), radius, 0, 0.9f * radius);
    }
  }
}

//- Pane drawing

b32 app_link_strong(AppState *app) { return (GetKeyState(VK_CONTROL) & 0x8000) || app->config.link_plain_click; }

static Vec4F32 cell_fg(const SurfaceCell *c) { return Vec4F32{c->fg[0], c->fg[1], c->fg[2], c->fg[3]}; }
static Vec4F32 cell_bg(const SurfaceCell *c) { return Vec4F32{c->bg[0], c->bg[1], c->bg[2], c->bg[3]}; }

struct PaneGrid {
  TerminalSurface *surface;
  f32 ox, oy, cw, ch;
  u32 cols, rows;
  s32 scrolled;
  u32 scrollback;
  b32 sel_active;
  u64 sel_lo, sel_hi;
  SurfaceSearchSpan *spans;
  u32 span_count;
};

// The search span of this viewport row that holds the column, or null.
static SurfaceSearchSpan *grid_span_at(PaneGrid *g, u32 vrow, u32 col) {
  for (u32 i = 0; i < g->span_count; i += 1) {
    SurfaceSearchSpan *s = &g->spans[i];
    if (s->row == vrow && col >= s->start_col && col <= s->end_col) return s;
  }
  return 0;
}

static b32 cell_colours_equal(const SurfaceCell *a, const SurfaceCell *b) {
  for (u32 i = 0; i < 4; i += 1) {
    if (fabsf(a->fg[i] - b->fg[i]) >= 0.001f || fabsf(a->bg[i] - b->bg[i]) >= 0.001f) return 0;
  }
  return 1;
}

static f32 grid_x(PaneGrid *g, u32 col) { return floorf((f32)col * g->cw + g->ox); }

static b32 grid_selected(PaneGrid *g, u32 col, u64 abs_row) {
  if (!g->sel_active) return 0;
  u64 pos = abs_row * g->cols + col;
  return pos >= g->sel_lo && pos <= g->sel_hi;
}

static void pane_draw_backgrounds(AppState *app, PaneGrid *g, s32 srow, f32 top, f32 x1) {
  PaneBackgroundPaint paint = {};
  paint.theme_bg = app->theme.bg;
  paint.background_opacity = app->config.background_opacity;
  paint.see_through = app->config.see_through_colors;
  paint.see_through_count = app->config.see_through_count;
  pane_draw_cell_backgrounds(g->surface, &paint, g->ox, g->cw, g->ch, srow, top, x1);
}

static b32 cell_ligature_candidate(const SurfaceCell *c) {
  return c && !(c->flags & (0x100 | 0x200 | 0x400)) && c->extra_count == 0 && c->codepoint >= 33 && c->codepoint <= 126;
}

// A run of 2..4 cells drawn as one shaped ligature; returns its length, or 0.
static u32 pane_try_ligature(AppState *app, PaneGrid *g, s32 srow, u32 vrow, u32 col, const SurfaceCell *first, b32 cursor_on_row,
                             u32 cursor_col, Vec4F32 color, f32 top) {
  const u32 style_mask = 0x1 | 0x2 | 0x4 | 0x8 | 0x20 | 0x40 | 0x800;
  u64 abs_row = (u64)((s64)srow + g->scrollback);
  for (u32 n = 4; n >= 2; n -= 1) {
    if (col + n > g->cols) continue;
    if (cursor_on_row && cursor_col >= col && cursor_col < col + n) continue;
    if (grid_selected(g, col, abs_row) != grid_selected(g, col + n - 1, abs_row)) continue;
    if (grid_span_at(g, vrow, col) != grid_span_at(g, vrow, col + n - 1)) continue;
    u32 cps[4] = {first->codepoint};
    b32 ok = 1;
    for (u32 k = 1; k < n && ok; k += 1) {
      const SurfaceCell *c = surface_cell_at(g->surface, col + k, srow);
      ok = cell_ligature_candidate(c) && (c->flags & style_mask) == (first->flags & style_mask) && cell_colours_equal(c, first);
      if (ok) cps[k] = c->codepoint;
    }
    if (!ok) continue;
    b32 bold = (first->flags & 0x1) && !font_tag_is_zero(app->font_tag_bold);
    FontTag face = bold ? app->font_tag_bold : app->font_tag;
    if (first->flags & 0x4) {
      FontTag italic = bold ? app->font_tag_bold_italic : app->font_tag_italic;
      if (!font_tag_is_zero(italic)) face = italic;
    }
    if (!glyph_is_ligature(face, cps, n)) continue;
    u32 style = (first->flags & 0x1 ? 1u : 0u) | (first->flags & 0x4 ? 4u : 0u);
    glyph_draw_codepoints(cps, n, style, Vec2F32{grid_x(g, col), top}, color);
    return n;
  }
  return 0;
}

static void pane_draw_decorations(PaneGrid *g, u32 flags, f32 x0, f32 x1, f32 top, Vec4F32 color) {
  if (flags & 0x800) draw_rect(Vec4F32{x0, top, x1, top + 1}, color, 0, 0, 0);
  if (flags & 0x8) draw_rect(Vec4F32{x0, top + g->ch - 2, x1, top + g->ch - 1}, color, 0, 0, 0);
  if (flags & 0x40) draw_rect(Vec4F32{x0, top + 0.52f * g->ch, x1, top + 0.52f * g->ch + 1}, color, 0, 0, 0);
}

static void pane_draw_glyphs(AppState *app, PaneGrid *g, s32 srow, u32 vrow, f32 top, f32 x1, f32 opacity, b32 cursor_on_row,
                             u32 cursor_col) {
  u64 abs_row = (u64)((s64)srow + g->scrollback);
  for (u32 col = 0; col < g->cols && grid_x(g, col) < x1; col += 1) {
    const SurfaceCell *cell = surface_cell_at(g->surface, col, srow);
    if (!cell || (cell->flags & (0x200 | 0x400))) continue;
    b32 decorated = (cell->flags & (0x8 | 0x40 | 0x800)) != 0;
    if (cell->codepoint <= 32 && !decorated) continue;
    Vec4F32 color = (cell->flags & 0x20) ? cell_bg(cell) : cell_fg(cell);
    if (cell->flags & 0x2) color.w *= 0.55f;
    if (cell->flags & 0x10) {
      app->painted_blink = 1;
      if (frame_blink_phase(app->anim_clock)) color.w = 0;
    }
    if (grid_selected(g, col, abs_row)) color = Vec4F32{1, 1, 1, 1};
    if (SurfaceSearchSpan *span = grid_span_at(g, vrow, col)) {
      color = span->selected ? Vec4F32{0.08f, 0.08f, 0.08f, 1} : Vec4F32{1, 1, 1, 1};
    }
    color.w *= opacity;
    f32 x0 = grid_x(g, col);
    f32 right = grid_x(g, col + ((cell->flags & 0x100) ? 2 : 1));
    if (cell->codepoint > 32 && glyph_draw_box_char(cell->codepoint, x0, top, right - x0, g->ch, color)) continue;
    if (app->config.ligatures && cell_ligature_candidate(cell)) {
      u32 run = pane_try_ligature(app, g, srow, vrow, col, cell, cursor_on_row, cursor_col, color, top);
      if (run) {
        pane_draw_decorations(g, cell->flags, x0, grid_x(g, col + run), top, color);
        col += run - 1;
        continue;
      }
    }
    if (cell->codepoint > 32) {
      GlyphCell gc = {};
      gc.codepoint = cell->codepoint;
      gc.extra_count = cell->extra_count;
      for (u32 i = 0; i < 3; i += 1) gc.extra[i] = cell->extra[i];
      gc.flags = cell->flags & (GlyphCellFlag_Bold | GlyphCellFlag_Italic);
      const SurfaceCell *next = col + 1 < g->cols ? surface_cell_at(g->surface, col + 1, srow) : 0;
      b32 next_blank = next && next->codepoint == 32 && next->extra_count == 0 && !(next->flags & 0x200);
      glyph_draw_cell(&gc, Vec4F32{x0, top, right, top + g->ch}, color, next_blank);
    }
    pane_draw_decorations(g, cell->flags, x0, right, top, color);
  }
}

static void pane_draw_search_spans(PaneGrid *g, u32 vrow, f32 top, f32 x1, f32 opacity, f32 scale) {
  for (u32 i = 0; i < g->span_count; i += 1) {
    SurfaceSearchSpan *s = &g->spans[i];
    if (s->row != vrow) continue;
    f32 left = floorf((f32)s->start_col * g->cw + g->ox);
    if (left >= x1) continue;
    f32 right = min_of(floorf((f32)(s->end_col + 1) * g->cw + g->ox), x1);
    Vec4F32 r = {left, top, right, top + g->ch};
    if (s->selected) {
      draw_rect(r, Vec4F32{1, 0.55f, 0.05f, 0.72f * opacity}, 2 * scale, 0, 0);
      draw_rect(r, Vec4F32{1, 0.9f, 0.3f, 0.95f * opacity}, 2 * scale, 1.2f * scale, 0);
    } else {
      draw_rect(r, Vec4F32{0.95f, 0.75f, 0.15f, 0.38f * opacity}, 2 * scale, 0, 0);
      draw_rect(r, Vec4F32{1, 0.85f, 0.25f, 0.55f * opacity}, 2 * scale, 1 * scale, 0);
    }
  }
}

static void pane_draw_failure_card(AppState *app, Pane *pane, RectF32 r, f32 s) {
  f32 L = floorf(r.x0 + 24 * s), T = floorf(r.y0 + 36 * s);
  FontTag f = app->font_tag;
  draw_text(f, 14 * s, 0, 4, 2, Vec2F32{L, T}, Vec4F32{0.95f, 0.42f, 0.38f, 1}, str8_lit("Terminal failed to start"));
  draw_text(f, 10 * s, 0, 4, 2, Vec2F32{L, T + 24 * s}, app->theme.fg_dim, str8_cstring(pane->error_text));
  draw_rect(Vec4F32{L, T + 48 * s, L + 72 * s, T + 76 * s}, Vec4F32{0.2f, 0.48f, 0.82f, 1}, 5 * s, 0, 1);
  draw_text(f, 10 * s, 0, 4, 2, Vec2F32{L + 13 * s, T + 66 * s}, Vec4F32{1, 1, 1, 1}, str8_lit("Retry"));
  draw_rect(Vec4F32{L + 80 * s, T + 48 * s, L + 214 * s, T + 76 * s}, Vec4F32{0.18f, 0.2f, 0.24f, 1}, 5 * s, 0, 1);
  draw_text(f, 10 * s, 0, 4, 2, Vec2F32{L + 90 * s, T + 66 * s}, Vec4F32{1, 1, 1, 1}, str8_lit("Open base shell"));
}

// A remote pane whose server went away keeps its last screen, with this
// banner over its bottom edge, while it reconnects: the lost line with the
// attempt count, and under it why the last attempt failed.
static void pane_draw_lost_banner(AppState *app, Pane *pane, RectF32 r, f32 s, f32 opacity) {
  String8 name = str8_lit("the remote server");
  RemoteServer *server = remote_server_find(&app->remote, pane->remote_server_id);
  if (server && server->name_length) name = str8((u8 *)server->name, server->name_length);
  else if (server && server->host_length) name = str8((u8 *)server->host, server->host_length);
  String8 why = str8_cstring(pane->error_text);
  // A changed identity is a security event, not an outage: no more attempts are made.
  b32 identity_changed = server && server->state == RemoteState_AuthorizationRequired;
  if (identity_changed) {
    why = str8_lit("Its certificate differs from the pin: remove it in Settings and add a new invitation");
  }
  f32 line = floorf(18 * s);
  Vec4F32 band = {r.x0, r.y1 - floorf(8 * s) - line * (why.size ? 2 : 1), r.x1, r.y1};
  draw_rect(band, Vec4F32{0.32f, 0.2f, 0.06f, 0.94f * opacity}, 0, 0, 0);
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 text = identity_changed
                    ? str8_printf(scope.arena, "The identity of %.*s changed; not reconnecting", str8_varg(name))
                    : str8_printf(scope.arena, "Connection to %.*s lost; reconnecting\xE2\x80\xA6 (attempt %u)",
                                  str8_varg(name), pane->remote_lost_attempts + 1);
  f32 size = floorf(11 * s);
  FontMetrics m = fc_font_metrics(app->ui_font_tag, size);
  f32 baseline = floorf(band.y + 4 * s + line / 2 + (m.ascent - m.descent) / 2);
  draw_text(app->ui_font_tag, size, 0, 4, 0, Vec2F32{r.x0 + 10 * s, baseline}, Vec4F32{1, 0.85f, 0.55f, opacity}, text);
  if (why.size) {
    draw_text(app->ui_font_tag, floorf(10 * s), 0, 4, 0, Vec2F32{r.x0 + 10 * s, baseline + line},
              Vec4F32{0.95f, 0.8f, 0.65f, 0.85f * opacity}, why);
  }
  arena_scope_end(scope);
}

// The keys of a pane whose process ended, in a small row at its bottom edge.
static void pane_draw_exit_hint(AppState *app, RectF32 r, f32 s) {
  String8 text = str8_lit("Enter: restart   Esc: close");
  f32 size = floorf(10.5f * s);
  FontMetrics m = fc_font_metrics(app->ui_font_tag, size);
  f32 w = fc_text_size(app->ui_font_tag, size, 0, 4, text).x + 24 * s, h = floorf(24 * s);
  f32 x0 = floorf(max_of(r.x0 + 6 * s, r.x1 - 10 * s - w)), y0 = floorf(r.y1 - 8 * s - h);
  Vec4F32 row = {x0, y0, min_of(x0 + w, r.x1 - 4 * s), y0 + h};
  draw_rect(row, Vec4F32{0.06f, 0.06f, 0.075f, 0.92f}, 6 * s, 0, 1);
  draw_rect(row, Vec4F32{0.35f, 0.37f, 0.42f, 0.8f}, 6 * s, s, 1);
  draw_text(app->ui_font_tag, size, 0, 4, 0, Vec2F32{x0 + 12 * s, floorf(y0 + h / 2 + (m.ascent - m.descent) / 2)},
            app->theme.fg_dim, text);
}

void workspace_draw_panes(AppState *app, Workspace *ws, Vec4F32 clip, f32 scale, f32 dt, u32 only_panel_id) {
  if (!ws || ws->layout.pane_count == 0) return;
  for (u32 i = 0; i < ws->layout.pane_count; i += 1) {
    LayoutPaneEntry *entry = &ws->layout.panes[i];
    if (!entry->visible || (only_panel_id && entry->panel_id != only_panel_id)) continue;
    Panel *panel = workspace_find_panel(ws, entry->panel_id);
    Pane *pane = workspace_find_pane(ws, entry->pane_id);
    if (!panel || !pane) continue;
    f32 opacity = pane->opacity.value * (only_panel_id ? 1.0f : panel->visibility.value);
    RectF32 r = entry->rect;
    if (opacity <= 0.01f || r.x1 < clip.x - 20 || r.x0 > clip.z + 20) continue;
    Vec4F32 inter = {max_of(r.x0, clip.x), max_of(r.y0, clip.y), min_of(r.x1, clip.z), min_of(r.y1, clip.w)};
    if (inter.x >= inter.z || inter.y >= inter.w) continue;
    draw_push_clip(inter);
    draw_rect(Vec4F32{r.x0, r.y0, r.x1, r.y1}, with_alpha(app->theme.bg, app->config.background_opacity), 0, 0, 0);
    if (pane->start_state == PaneStart_Failed && !pane->remote_lost) {
      pane_draw_failure_card(app, pane, r, scale);
      draw_pop_clip();
      continue;
    }
    TerminalSurface *surface = pane->surface;
    PaneGrid g = {};
    g.ox = floorf(r.x0 + 6 * scale);
    g.oy = floorf(r.y0 + 4 * scale);
    g.cw = app->font.cell_width;
    g.ch = app->font.cell_height;
    if (surface) {
      g.surface = surface;
      g.cols = (surface)->cols;
      g.rows = (surface)->rows;
      g.scrolled = (surface)->rows_scrolled_back;
      g.scrollback = (surface)->scrollback_rows;
      if (surface->selection_active && g.cols) {
        u64 anchor = (u64)surface->selection_anchor_row * g.cols + surface->selection_anchor_col;
        u64 end = (u64)surface->selection_end_row * g.cols + surface->selection_end_col;
        g.sel_active = 1;
        g.sel_lo = min_of(anchor, end);
        g.sel_hi = max_of(anchor, end);
      }
      ArenaScope span_scope = arena_scope_begin(tctx_scratch_pick(0, 0));
      g.spans = push_array_no_zero(span_scope.arena, SurfaceSearchSpan, 1024);
      i32 total = 0, selected = 0;
      g.span_count = surface_search_spans(surface, g.spans, 1024, &total, &selected);
      b32 cursor_visible = pane->id == ws->focused_pane_id && surface->cursor_visible && g.scrolled == 0;
      // The text scrolls over the opaque pane background: the renderer may keep the
      // pixels of lines that only moved (whole-pixel rows only).
      b32 scrolls = app->config.background_opacity >= 1.f && app->theme.bg.w >= 1.f && g.ch == floorf(g.ch) && g.ch >= 1;
      if (scrolls) {
        surface_scroll_follow_update(&pane->scroll_follow, surface);
        RScrollLayer layer = {};
        layer.key = ((u64)0x5C011 << 32) | pane->id;
        layer.x0 = (s32)ceilf(inter.x);
        layer.y0 = (s32)ceilf(max_of(inter.y, g.oy));
        layer.x1 = (s32)floorf(inter.z);
        layer.y1 = (s32)floorf(min_of(inter.w, g.oy + (f32)g.rows * g.ch));
        layer.offset_px = pane->scroll_follow.offset_rows * (s64)g.ch;
        draw_push_scroll(&layer);
      }
      for (u32 vrow = 0; vrow < g.rows; vrow += 1) {
        f32 top = floorf((f32)vrow * g.ch + g.oy);
        if (top + g.ch < r.y0 || top > r.y1 + 1) continue;
        s32 srow = (s32)vrow - g.scrolled;
        pane_draw_backgrounds(app, &g, srow, top, r.x1);
        if (g.sel_active) {
          u64 abs_row = (u64)((s64)srow + g.scrollback);
          u64 first = g.sel_lo / g.cols, last = g.sel_hi / g.cols;
          if (abs_row >= first && abs_row <= last) {
            u32 c0 = abs_row == first ? (u32)(g.sel_lo % g.cols) : 0;
            u32 c1 = abs_row == last ? (u32)(g.sel_hi % g.cols) : g.cols - 1;
            draw_rect(Vec4F32{grid_x(&g, c0), top, grid_x(&g, c1 + 1), top + g.ch}, with_alpha(app->theme.selection, app->theme.selection.w * opacity), 0, 0, 0);
          }
        }
        pane_draw_search_spans(&g, vrow, top, r.x1, opacity, scale);
        b32 cursor_on_row = cursor_visible && surface->cursor_y == (i32)vrow;
        pane_draw_glyphs(app, &g, srow, vrow, top, r.x1, opacity, cursor_on_row, (u32)max_of(surface->cursor_x, 0));
        AppPointerState *ptr = &app->pointer;
        if (ptr->link_active && ptr->link_pane_id == pane->id && ptr->link_row == vrow && ptr->link_length &&
            ptr->link_start_col < ptr->link_end_col) {
          b32 strong = app_link_strong(app);
          f32 thick = strong ? 1.8f : 1.0f;
          Vec4F32 color = with_alpha(app->theme.cursor, strong ? 1.0f : 0.85f * opacity);
          draw_rect(Vec4F32{grid_x(&g, ptr->link_start_col), top + g.ch - thick, grid_x(&g, ptr->link_end_col), top + g.ch}, color, 0, 0, 0);
        }
      }
      if (scrolls) draw_pop_scroll();
      arena_scope_end(span_scope);
    }
    // The Spawning card while the process starts; then the animated cursor of
    // the current workspace's focused pane: its sparks here, above the card,
    // its quad after the workspace.
    PaneStartOverlay start = {};
    if (pane->session && !pane->remote_lost) {
      PaneSessionStatus status = {};
      if (workspace_host()->conpty_status) workspace_host()->conpty_status(pane->session, &status);
      start.starting = status.starting;
    }
    start.scale = scale;
    start.opacity = opacity;
    start.clock = app->anim_clock;
    start.ui_font = app->ui_font_tag;
    CursorTrailInput in = {};
    if (surface && pane->id == ws->focused_pane_id && ws == app->workspace) {
      in.pane = pane;
      in.origin = Vec2F32{g.ox, g.oy};
      in.cell_width = g.cw;
      in.cell_height = g.ch;
      in.opacity = opacity;
      in.panel_opacity = panel->visibility.value;
      in.dt = dt;
      in.now_us = os_now_us();
      in.shape_setting = app->config.cursor_shape;
      in.animation_length = app->config.cursor_animation_length;
      in.short_animation_length = app->config.cursor_short_animation_length;
      in.trail_size = app->config.cursor_trail_size;
      in.color = app->theme.cursor;
      in.clock = &app->anim_clock;
      start.trail = &app->cursor_trail;
      start.trail_input = &in;
    }
    if (start.starting) app->painted_animation = 1;  // the card's dot pulses
    pane_draw_start_overlay(pane, r, &start);
    if (pane->remote_lost) pane_draw_lost_banner(app, pane, r, scale, opacity);
    FindBarState *bar = &app->findbar;
    if (bar->pane_id == pane->id && (bar->open || bar->appear.position > 0.005f)) {
      findbar_draw(bar, pane, r, scale, dt, app->pointer.position, &app->theme, app->ui_font_tag, app->icon_font_tag);
    }
    app_paste_confirm_draw(app, pane, r, scale);
    if (pane->exit_shown) pane_draw_exit_hint(app, r, scale);
    // Scroll-back indicator.
    if (surface && (pane->id == ws->focused_pane_id || pane->panel_id == ws->active_panel_id) && g.scrollback > 0) {
      f32 track = r.y1 - r.y0;
      f32 thumb = max_of(16 * scale, (f32)g.rows / (f32)(g.scrollback + g.rows) * track);
      f32 f = clamp_of(0.0f, (f32)((s64)g.scrollback - g.scrolled) / (f32)g.scrollback, 1.0f);
      f32 ty = r.y0 + (track - thumb) * f;
      f32 alpha = opacity * (g.scrolled > 0 ? 0.65f : 0.25f);
      draw_rect(Vec4F32{r.x1 - 3.5f * scale, ty, r.x1 - 1.5f * scale, ty + thumb}, with_alpha(app->theme.cursor, alpha), 1 * scale, 0, 1);
    }
    draw_pop_clip();
  }
}

// The application's side of the chrome: the frame's chrome style (its text
// through the font cache), the title bar's client areas, and the drawing of the
// workspaces (two during a session slide), the title bar and the session label.
#include "velto_main/app_chrome.h"
#include "velto_main/app_draw.h"
#include "velto_main/app_agents.h"
#include "velto_main/app_views.h"
#include "agents/diff_view.h"
#include "qor_core/draw/draw.h"
#include "workspace/workspace_draw.h"
#include "workspace/pane_thumbnail.h"
#include "workspace/cursor_trail.h"
#include "font/font_cell_draw.h"
#include "session/profile_icon.h"
#include <math.h>

static RenderTexture *app_icon_texture_create(u32 width, u32 height, const u8 *rgba) {
  RenderTexture *t = r_texture_create(RTextureKind_Immutable, RTextureSize{width, height}, (void *)rgba);
  return r_texture_is_nil(t) ? 0 : t;
}

void app_profile_icons_install(void) {
  IconTextureOps ops = {app_icon_texture_create, r_texture_release};
  icon_texture_ops_install(&ops);
  profile_icons_install();
}

// The picture of the profile that runs the pane's command; none shows the badge.
static ChromeIcon app_pane_icon(void *context, Pane *pane) {
  AppState *app = (AppState *)context;
  ShellProfile *profile = profile_match_command(&app->profiles, pane->command);
  if (!profile || !profile->icon) return ChromeIcon{};
  return ChromeIcon{(RenderTexture *)(uintptr_t)profile->icon, profile->icon_w, profile->icon_h};
}

static void app_icon_draw(RectF32 dest, ChromeIcon icon, Vec4F32 tint) {
  profile_icon_draw((u64)(uintptr_t)icon.texture, icon.width, icon.height, Vec4F32{dest.x0, dest.y0, dest.x1, dest.y1}, tint.w);
}

ChromeStyle app_chrome_style(AppState *app, f32 scale) {
  chrome_text_install_font_cache();
  ChromeStyle style = {};
  style.theme = app->theme;
  style.scale = scale;
  style.background_opacity = app->config.background_opacity;
  style.show_tabs = app->config.show_tabs;
  style.show_window_controls = app->config.show_window_controls;
  style.text_font = app->ui_font_tag;
  style.icon_font = app->icon_font_tag;
  style.pointer = app->pointer.position;
  style.icon_lookup = app_pane_icon;
  style.icon_draw = app_icon_draw;
  style.icon_context = app;
  return style;
}

static void app_thumbnail_glyph(const PaneGridCell *cell, Vec4F32 rect, Vec4F32 color, b32 next_blank) {
  GlyphCell gc = {};
  gc.codepoint = cell->codepoint;
  gc.extra_count = min_of((u32)cell->extra_count, 3u);
  for (u32 i = 0; i < 3; i += 1) gc.extra[i] = cell->extra[i];
  gc.flags = cell->flags & (GlyphCellFlag_Bold | GlyphCellFlag_Italic);
  glyph_draw_cell(&gc, rect, color, next_blank);
}

void app_cell_painter_refresh(AppState *app) {
  PaneCellPainter painter = {app->font.cell_width, app->font.cell_height, app->theme.bg, glyph_draw_box_char,
                             app_thumbnail_glyph, glyph_is_ligature, glyph_draw_codepoints};
  pane_cell_painter_install(&painter);
}

void app_chrome_hit_regions(AppState *app, Rng2F32 client, f32 scale, f32 title_h) {
  ArenaScope scratch = scratch_begin(0, 0);
  ChromeHitRegions *regions = push_array_no_zero(scratch.arena, ChromeHitRegions, 1);
  RectF32 c = rect_make(client.p0.x, client.p0.y, client.p1.x, client.p1.y);
  chrome_collect_hit_regions(regions, app->workspace, c, scale, title_h, app->config.show_tabs, app->config.show_window_controls);
  for (u32 i = 0; i < regions->count; i += 1) {
    RectF32 r = regions->rects[i];
    wm_window_push_title_bar_client_area(app->window, Rng2F32{{r.x0, r.y0}, {r.x1, r.y1}});
  }
  // The band next to the left edge stays client area too.
  wm_window_push_title_bar_client_area(app->window, Rng2F32{{client.p0.x + 80 * scale, client.p0.y},
                                                           {client.p0.x + 260 * scale, client.p0.y + title_h}});
  // Clicks on the sidebar and the toast are theirs, not a drag of the window.
  SidebarState *sb = &app->sidebar;
  if (sb->open || sb->slide.position > 0.01f) {
    RectF32 r = sidebar_rect(sb, c, scale);
    wm_window_push_title_bar_client_area(app->window, Rng2F32{{r.x0, r.y0}, {r.x1, r.y1}});
  }
  if (toast_is_showing(sb)) {
    RectF32 r = toast_card_rect(sb, c, scale);
    wm_window_push_title_bar_client_area(app->window, Rng2F32{{r.x0, r.y0}, {r.x1, r.y1}});
  }
  PreviewState *pv = &app->preview;
  if (pv->kind == FileKind_GitDiff && (pv->open || pv->opacity.position > 0.01f)) {
    diff_view_layout(pv, c, scale, app_sidebar_rect_open(app, client, scale));
    wm_window_push_title_bar_client_area(app->window, pv->diff.panel);
  }
  // The finder and the About card cover the title bar: clicks there are theirs.
  if (app_views_shown(app)) wm_window_push_title_bar_client_area(app->window, client);
  // A popup drawn over the title band takes its clicks there: a click on one of
  // its rows must choose the row, never start dragging the window.
  PopupMenu *popups[] = {&app->context_menu, &app->launcher, &app->settings.dropdown};
  for (PopupMenu *p : popups) {
    if (!popup_is_visible(p) || p->rect.w <= p->rect.y || p->rect.y >= title_h) continue;
    wm_window_push_title_bar_client_area(app->window, Rng2F32{{p->rect.x, p->rect.y}, {p->rect.z, p->rect.w}});
  }
  scratch_end(scratch);
}

// The pane drawer of one painted frame: the style is read once for all its workspaces.
struct AppPaneDrawer {
  AppState *app;
  PaneDrawStyle style;
};

static void app_draw_panes_hook(void *context, Workspace *ws, Vec4F32 clip, f32, f32, u32 only_panel_id) {
  AppPaneDrawer *drawer = (AppPaneDrawer *)context;
  workspace_draw_panes(drawer->app, ws, &drawer->style, clip, only_panel_id);
}

// The previous session of a running slide, or null.
static Workspace *app_slide_previous(AppState *app) {
  SessionManager *mgr = app->sessions;
  if (!mgr->sliding || mgr->prev_index == mgr->active || mgr->prev_index >= mgr->count) return 0;
  return mgr->sessions[mgr->prev_index].workspace;
}

void app_layout_slide_previous(AppState *app, Rng2F32 client, f32 dt, f32 title_h) {
  Workspace *prev = app_slide_previous(app);
  if (!prev || prev == app->workspace) return;
  prev->top_inset = title_h;
  prev->show_tab_bar = app->config.show_tabs;
  workspace_pump(prev);
  workspace_layout_frame(prev, rect_make(client.p0.x, client.p0.y, client.p1.x, client.p1.y), dt);
}

f32 app_cursor_pulse_clock(AppState *app) { return app->pulse_resting ? 0.0f : app->anim_clock; }

void app_draw_workspaces(AppState *app, f32 dt, Rng2F32 client, f32 scale) {
  app->cursor_trail.drawn = 0;
  if (!app->workspace) return;
  Vec4F32 clip = {client.p0.x, client.p0.y, client.p1.x, client.p1.y};
  SessionManager *mgr = app->sessions;
  Workspace *prev = app_slide_previous(app);
  b32 sliding = prev && prev != app->workspace;
  f32 dir = fabsf(mgr->slide_dir) < 0.01f ? 1.f : mgr->slide_dir;
  f32 d = (client.p1.y - client.p0.y + 24 * scale) * dir;
  f32 p = mgr->slide.position;
  // The trail moves first, so the panes draw what it holds for this frame.
  app_step_cursor_trail(app, dt, clip, scale, sliding ? p * d : 0);
  ChromeStyle style = app_chrome_style(app, scale);
  AppPaneDrawer drawer = {app, app_pane_draw_style(app, scale, dt)};
  WorkspaceDrawArgs args = {&style, app_draw_panes_hook, &drawer, dt};
  if (sliding) {
    workspace_draw_at(prev, clip, &args, (p - 1) * d);
    workspace_draw_at(app->workspace, clip, &args, p * d);
    workspace_draw_cursor_at(&app->cursor_trail, app->workspace, app->theme.cursor, app_cursor_pulse_clock(app), p * d);
    return;
  }
  workspace_draw_at(app->workspace, clip, &args, 0);
  workspace_draw_cursor_at(&app->cursor_trail, app->workspace, app->theme.cursor, app_cursor_pulse_clock(app), 0);
  chrome_draw_column_edge_marks(app->workspace, &style);
}

void app_draw_title_bar(AppState *app, Rng2F32 client, f32 scale, f32 title_h) {
  if (wm_window_is_fullscreen(app->window)) return;
  ChromeStyle style = app_chrome_style(app, scale);
  RectF32 c = rect_make(client.p0.x, client.p0.y, client.p1.x, client.p1.y);
  chrome_draw_title_bar(&style, c, title_h, app->alerts.unread, wm_window_is_maximized(app->window));
  // The active session's name stays on screen, not only during a switch.
  SessionManager *mgr = app->sessions;
  if (mgr && mgr->count > 0) {
    Session *s = &mgr->sessions[mgr->active < mgr->count ? mgr->active : 0];
    chrome_draw_session_name(app->workspace, &style, c, title_h, str8((const u8 *)s->name, s->name_len), s->colour);
  }
}

void app_draw_drag_overlay(AppState *app, f32 scale) {
  if (!app->workspace || app->workspace->tab_drag.state != 1) return;
  ChromeStyle style = app_chrome_style(app, scale);
  workspace_draw_drag_overlay(app->workspace, &style);
}

void app_draw_session_label(AppState *app, Rng2F32 client, f32 scale) {
  SessionManager *mgr = app->sessions;
  if (mgr->count < 2) return;
  ChromeStyle style = app_chrome_style(app, scale);
  u32 index = mgr->active < mgr->count ? mgr->active : 0;
  Session *s = &mgr->sessions[index];
  ChromeLabelInput label = {mgr->count, index, str8((const u8 *)s->name, s->name_len), s->colour, mgr->label.position};
  chrome_draw_workspace_label(&label, rect_make(client.p0.x, client.p0.y, client.p1.x, client.p1.y), &style);
}

// A digest of what the chrome shows under the pointer: the hovered window
// button, tab part and pane, the column edge mark, and the maximised state. It joins the frame's
// view key, so a pointer move repaints only when a hover changes.
u64 app_chrome_hover_key(AppState *app, Rng2F32 client, f32 scale, f32 title_h) {
  Vec2F32 p = app->pointer.position;
  RectF32 b[4];
  chrome_button_rects(rect_make(client.p0.x, client.p0.y, client.p1.x, client.p1.y), scale, title_h, b);
  u64 key[6] = {};
  for (u32 i = 0; i < 4; i += 1) {
    if (p.x >= b[i].x0 && p.x < b[i].x1 && p.y >= b[i].y0 && p.y < b[i].y1) key[0] = i + 1;
  }
  u32 panel = 0, pane = 0, index = 0;
  key[1] = app->workspace ? tabs_hit_test(app->workspace, p, &panel, &pane, &index) : 0;
  key[2] = panel;
  key[3] = pane;
  key[4] = wm_window_is_maximized(app->window);
  key[5] = (u64)(chrome_column_edge_hit(app->workspace, scale, p) + 2);
  return frame_key_bytes(0, key, sizeof(key));
}

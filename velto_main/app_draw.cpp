// Painting of the frame below the overlays: background, background effect,
// the workspace's panels and the terminal content of every pane.
#include "velto_main/app_draw.h"
#include "velto_main/app_pane.h"
#include "workspace/pane_draw.h"
#include "app/app_frame_idle.h"
#include "qor_core/draw/draw.h"
#include "qor_core/font_cache/font_cache.h"
#include <windows.h>
#include <math.h>

// Paints the animated background and draws the terminal panes. The background comes from a
// rendered shader texture when there is one, otherwise from one of two effects built from theme
// colours. For the panes, app_pane_draw_style gathers one style from AppState, and
// workspace_draw_panes pairs it with each pane's own input and hands both to pane_draw. What
// pane_draw reports back is collected in AppState, and the notices over a pane are drawn through a
// callback that the style carries.
static const f32 app_tau = 6.2831853f;

// Linear and unclamped: s = 0 gives a and s = 1 gives b, so callers keep s within 0..1.
static Vec4F32 mix4(Vec4F32 a, Vec4F32 b, f32 s) {
  return Vec4F32{a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s, a.w + (b.w - a.w) * s};
}
static Vec4F32 with_alpha(Vec4F32 c, f32 a) { return Vec4F32{c.x, c.y, c.z, a}; }

void app_draw_background_effect(AppState *app, f32 paint_dt, Rng2F32 client) {
  AppConfig *c = &app->config;
  // Returning before the clock advances freezes the effect while the window is hidden, so it
  // resumes at the same phase.
  if (!c->bg_effect || c->bg_effect_opacity <= 0.001f || app->hidden) return;
  // Speed scales each step, not the total, so changing it alters the pace without a jump: 0.016 s
  // at speed 0.5 adds 0.008.
  app->bg_clock += paint_dt * c->bg_effect_speed;
  f32 w = client.p1.x - client.p0.x, h = client.p1.y - client.p0.y;
  if (w <= 0 || h <= 0) return;
  Vec4F32 rect = {client.p0.x, client.p0.y, client.p1.x, client.p1.y};
  bgshader_hot_reload(app->frame_counter);
  RenderTexture *tex = bgshader_render(rect, paint_dt * c->bg_effect_speed, app->bg_clock, c->bg_effect_opacity, app->theme,
                                       app->pointer.position, app->frame_counter);
  // Opacity already went into the shader call, so the image gets a plain white tint. Without a
  // texture, the effects below are drawn instead.
  if (tex) {
    s32 tw = 0, th = 0;
    bgshader_target_size(&tw, &th);
    draw_image(rect, Vec4F32{0, 0, (f32)tw, (f32)th}, tex, Vec4F32{1, 1, 1, 1}, 0, 0, 0);
    return;
  }
  f32 t = app->bg_clock, op = c->bg_effect_opacity;
  Vec4F32 g = app->theme.ansi[2], b = app->theme.ansi[4];
  if (c->bg_effect == 1) {
    // Both waves are shifted from -1..1 to 0..1 to serve as mix factors. With a = 0, color00 is g
    // and color10 is b; with a = 1 they have traded places.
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
    // Each disc's centre stays inside the client area, though its edge can pass outside. In a 1000
    // by 600 area the first disc has a radius of 0.5 * 600 * 0.35 = 105. Its alpha swings between
    // 0.6 and 1 times the opacity.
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

// The keys of a pane whose process ended, in a small row at its bottom edge.
static void pane_draw_exit_hint(AppState *app, RectF32 r, f32 s) {
  String8 text = str8_lit("Enter: restart   Esc: close");
  f32 size = floorf(10.5f * s);
  FontMetrics m = fc_font_metrics(app->ui_font_tag, size);
  f32 w = fc_text_size(app->ui_font_tag, size, 0, 4, text).x + 24 * s, h = floorf(24 * s);
  // Right-aligned, except in a narrow pane, where the left margin wins and the row's right end is
  // cut. At scale 1, a pane from 0 to 400 and w = 194 give x0 = max(6, 196) = 196.
  f32 x0 = floorf(max_of(r.x0 + 6 * s, r.x1 - 10 * s - w)), y0 = floorf(r.y1 - 8 * s - h);
  Vec4F32 row = {x0, y0, min_of(x0 + w, r.x1 - 4 * s), y0 + h};
  draw_rect(row, Vec4F32{0.06f, 0.06f, 0.075f, 0.92f}, 6 * s, 0, 1);
  draw_rect(row, Vec4F32{0.35f, 0.37f, 0.42f, 0.8f}, 6 * s, s, 1);
  draw_text(app->ui_font_tag, size, 0, 4, 0, Vec2F32{x0 + 12 * s, floorf(y0 + h / 2 + (m.ascent - m.descent) / 2)},
            app->theme.fg_dim, text);
}

// The application's notices over a pane: the paste question and the exit keys.
static void app_pane_notices(void *context, Pane *pane, RectF32 r, f32 scale) {
  AppState *app = (AppState *)context;
  app_paste_confirm_draw(app, pane, r, scale);
  if (pane->exit_shown) pane_draw_exit_hint(app, r, scale);
}

// Theme, find bar and trail are passed as addresses inside AppState, so the style must not outlive
// app.
PaneDrawStyle app_pane_draw_style(AppState *app, f32 scale, f32 dt) {
  PaneDrawStyle style = {};
  style.theme = &app->theme;
  style.scale = scale;
  style.cell_width = app->font.cell_width;
  style.cell_height = app->font.cell_height;
  style.font_regular = app->font_tag;
  style.font_bold = app->font_tag_bold;
  style.font_italic = app->font_tag_italic;
  style.font_bold_italic = app->font_tag_bold_italic;
  style.ui_font = app->ui_font_tag;
  style.icon_font = app->icon_font_tag;
  style.background_opacity = app->config.background_opacity;
  style.see_through = app->config.see_through_colors;
  style.see_through_count = app->config.see_through_count;
  style.ligatures = app->config.ligatures;
  style.links_without_ctrl = app->config.link_plain_click;
  style.modifiers = (GetKeyState(VK_CONTROL) & 0x8000) ? (u32)PaneDrawModifier_Ctrl : 0u;
  style.clock = app->anim_clock;
  style.blink_off = frame_blink_phase(app->anim_clock);
  style.dt = dt;
  style.pointer = app->pointer.position;
  AppPointerState *p = &app->pointer;
  style.link = PaneLinkHover{p->link_active != 0, p->link_pane_id, p->link_row, p->link_start_col, p->link_end_col, p->link_length};
  style.findbar = &app->findbar;
  style.trail = &app->cursor_trail;
  style.overlay = app_pane_notices;
  style.overlay_context = app;
  return style;
}

void app_step_cursor_trail(AppState *app, f32 dt, Vec4F32 clip, f32 scale, f32 offset_y) {
  CursorTrailFrame frame = {};
  frame.clip = clip;
  frame.offset_y = offset_y;
  frame.scale = scale;
  CursorTrailInput *step = &frame.step;
  step->cell_width = app->font.cell_width;
  step->cell_height = app->font.cell_height;
  step->dt = dt;
  step->now_us = os_now_us();
  step->shape_setting = app->config.cursor_shape;
  step->animation_length = app->config.cursor_animation_length;
  step->short_animation_length = app->config.cursor_short_animation_length;
  step->trail_size = app->config.cursor_trail_size;
  // The clock goes in by address, unlike the settings around it, which are copied into the step.
  step->clock = &app->anim_clock;
  cursor_trail_frame_step(&app->cursor_trail, app->workspace, &frame);
}

// The server a lost remote pane names in its banner, and whether its identity changed.
static void app_pane_lost_server(AppState *app, Pane *pane, PaneDrawInput *in) {
  RemoteServer *server = remote_server_find(&app->remote, pane->remote_server_id);
  if (server && server->name_length) in->lost_server_name = str8((u8 *)server->name, server->name_length);
  else if (server && server->host_length) in->lost_server_name = str8((u8 *)server->host, server->host_length);
  // A server that is no longer found counts as unchanged, and the name is then left as the input
  // had it.
  in->lost_identity_changed = server && server->state == RemoteState_AuthorizationRequired;
}

void workspace_draw_panes(AppState *app, Workspace *ws, const PaneDrawStyle *style, Vec4F32 clip, u32 only_panel_id) {
  if (!ws) return;
  for (u32 i = 0; i < ws->layout.pane_count; i += 1) {
    PaneDrawInput in = {};
    if (!pane_draw_input_for(ws, &ws->layout.panes[i], clip, only_panel_id, &in)) continue;
    // Only the current workspace owns the trail, so a second workspace drawn in the same frame
    // does not show it too.
    in.trail_owner = in.focused && ws == app->workspace;
    if (in.pane->remote_lost) app_pane_lost_server(app, in.pane, &in);
    u32 drawn = pane_draw(&in, style);
    // The flags are only raised here, so one blinking or animated pane is enough to set them for
    // the frame.
    if (drawn & PaneDrawn_Blink) app->painted_blink = 1;
    if (drawn & PaneDrawn_Animated) app->painted_animation = 1;
  }
}

// Drawing of the popup: panel, filter field, rows and scrollbar.
#include "overlays/popup_menu.h"
#include "overlays/settings_widgets.h"
#include "workspace/chrome.h"
#include <math.h>

// Draws a shell picture; the chrome provides it. 0 when nothing was drawn.
#include "session/profile_icon.h"

// `f` is the popup's fade and scales every alpha, so the field appears and disappears with the
// panel. The rectangle is the one popup_left_press tests for clicks.
static void popup_draw_filter(PopupMenu *p, const Theme *t, OverlayFonts fonts, f32 f, f32 s) {
  Vec4F32 field = {p->rect.x + 8 * s, p->rect.y + 6 * s, p->rect.z - 8 * s, p->rect.y + 32 * s};
  op_rect(field, col_fade(t->bg_dark, f), 4 * s, 0);
  Vec4F32 line = p->filter_length ? col_alpha(t->border_active, 0.75f * f) : col_alpha(col_mix(t->border_inactive, t->fg, 0.18f), 0.7f * f);
  op_rect(field, line, 4 * s, 1);
  f32 cy = (field.y + field.w) / 2;
  op_icon(fonts.icon, 10.5f * s, Vec2F32{field.x + 8 * s, op_baseline(fonts.icon, 10.5f * s, cy)}, col_alpha(t->fg_dim, f), Icon_MagnifyingGlass);
  Vec2F32 at = {field.x + 26 * s, op_baseline(fonts.text, 10.5f * s, cy)};
  if (p->filter_length) {
    TextField tf = {p->filter, sizeof(p->filter), &p->filter_length, &p->filter_edit};
    op_text_field(tf, fonts.text, 10.5f * s, at, t, f, p->age);
  } else {
    op_text(fonts.text, 10.5f * s, at, col_alpha(col_mix(t->fg_dim, t->fg, 0.35f), f), str8_lit("Type to filter..."));
  }
  // The line's lower edge lies 38 s below the popup's top, exactly where `list_rect` begins.
  op_rect(rect4(p->rect.x + 6 * s, field.w + 6 * s - 1, p->rect.z - 6 * s, field.w + 6 * s), col_alpha(t->fg, 0.07f * f), 0, 0);
}

// `x` moves right past each part that is present, and the label gets what remains before the
// shortcut. popup_row_width adds up the same insets, so a change to one here must be made there
// too, or labels get cut.
static void popup_draw_row(PopupMenu *p, MenuItem *row, s32 index, Vec4F32 box, f32 right, const Theme *t, OverlayFonts fonts,
                           f32 f, f32 s) {
  f32 cy = (box.y + box.w) / 2;
  if (row->kind == MenuKind_Separator) {
    op_rect(rect4(box.x + 8 * s, floorf(cy), right, floorf(cy) + 1), col_alpha(t->fg, 0.12f * f), 0, 0);
    return;
  }
  if (row->kind == MenuKind_Header) {
    op_text(fonts.text, 9 * s, Vec2F32{box.x + 10 * s, op_baseline(fonts.text, 9 * s, cy)}, col_alpha(t->fg_dim, 0.7f * f), row->label);
    return;
  }
  b32 selected = index == p->selected, hovered = index == p->hovered;
  b32 lit = (selected || hovered) && !row->disabled;
  if (lit) {
    Vec4F32 hl = rect4(box.x + 2 * s, box.y, right, box.w);
    if (row->danger) {
      op_rect(hl, Vec4F32{0.85f, 0.2f, 0.2f, 0.85f * f}, 5 * s, 0);
    } else if (selected) {
      op_rect(hl, col_alpha(col_mix(t->bg_light, t->border_active, 0.16f), 0.85f * f), 5 * s, 0);
      op_rect(hl, col_alpha(t->border_active, 0.65f * f), 5 * s, 1);
    } else {
      op_rect(hl, col_alpha(t->bg_light, 0.65f * f), 5 * s, 0);
      op_rect(hl, col_alpha(t->border_active, 0.25f * f), 5 * s, 1);
    }
  }
  f32 x = box.x + 10 * s;
  Vec4F32 icon_colour = row->icon_colour.w > 0 ? row->icon_colour : (lit ? t->fg : t->fg_dim);
  icon_colour = col_fade(icon_colour, f);
  f32 text_cy = row->description.size ? box.y + 13 * s : cy;
  if (row->checked) {
    op_icon(fonts.icon, 10 * s, Vec2F32{x, op_baseline(fonts.icon, 10 * s, text_cy)}, col_alpha(t->border_active, f), Icon_Check);
    x += 18 * s;
  } else if (row->kind == MenuKind_CheckItem) {
    // An unchecked check item keeps the mark's space, so its label does not shift when it is
    // checked.
    x += 18 * s;
  }
  if (row->icon_texture || row->badge) {
    Vec4F32 icon_box = rect4(x, text_cy - 8.5f * s, x + 17 * s, text_cy + 8.5f * s);
    b32 drawn = row->icon_texture && profile_icon_draw(row->icon_texture, (u32)row->icon_width, (u32)row->icon_height,
                                                        rect4(x, text_cy - 10 * s, x + 20 * s, text_cy + 10 * s), f);
    // The badge stands in when there is no picture or the picture could not be drawn, so the space
    // reserved below is not left blank.
    if (!drawn) settings_draw_badge(RectF32{icon_box.x, icon_box.y, icon_box.z, icon_box.w}, row->icon, row->icon_colour.w > 0 ? row->icon_colour : t->fg_dim, fonts.text, s, f);
    x += 22 * s;
  } else if (row->icon.size) {
    // A first byte of 0xE0 or more starts a UTF-8 sequence of three or four bytes, as for the
    // private-use code points of icon fonts: U+E000 is EE 80 80. Shorter sequences, such as a
    // plain letter, are drawn with the text font.
    b32 glyph = row->icon.str[0] >= 0xE0;
    FontTag font = glyph ? fonts.icon : fonts.text;
    op_text(font, 11 * s, Vec2F32{x, op_baseline(font, 11 * s, text_cy)}, icon_colour, row->icon);
    x += 20 * s;
  }
  f32 shortcut_w = 0;
  if (row->kind == MenuKind_Submenu) {
    op_icon(fonts.icon, 10 * s, Vec2F32{right - 16 * s, op_baseline(fonts.icon, 10 * s, cy)}, col_fade(lit ? t->fg : t->fg_dim, f), Icon_CaretRight);
    shortcut_w = 20 * s;
  } else if (row->shortcut.size) {
    shortcut_w = op_measure(fonts.text, 9.5f * s, row->shortcut);
    // Right-aligned by its measured width, ending 6 s before `right`.
    op_text(fonts.text, 9.5f * s, Vec2F32{right - 6 * s - shortcut_w, op_baseline(fonts.text, 9.5f * s, cy)},
            col_fade(lit ? t->fg : t->fg_dim, f), row->shortcut);
    shortcut_w += 12 * s;
  }
  Vec4F32 ink = row->disabled ? col_alpha(col_mix(t->fg_dim, t->fg, 0.35f), 0.6f * f)
                : (lit && row->danger) ? Vec4F32{1, 1, 1, f} : col_fade(t->fg, f);
  u32 mode = row->label_mode ? row->label_mode : p->default_label_mode;
  f32 base;
  if (row->description.size) {
    FontMetrics m = overlay_paint.metrics ? overlay_paint.metrics(fonts.text, 11 * s) : FontMetrics{};
    // At s = 1, a row top of 100, ascent 10 and descent 3 give floor(100 + 13 + 2.94) = 115; the
    // description's baseline is 14 s lower, at 129, inside the row's 36.
    base = floorf(box.y + 13 * s + 0.42f * (m.ascent - m.descent));
  } else {
    base = op_baseline(fonts.text, 11 * s, cy);
  }
  f32 max_w = right - shortcut_w - 6 * s - x;
  settings_draw_text_fit(0, fonts.text, 11 * s, Vec2F32{x, base}, max_w, ink, row->label, mode, hovered, p->hover_time);
  if (row->description.size) {
    settings_draw_text_fit(0, fonts.text, 9 * s, Vec2F32{x, base + 14 * s}, max_w, col_alpha(col_mix(t->fg_dim, t->fg, 0.35f), f),
                           row->description, TextFit_Ellipsis, 0, 0);
  }
}

// The order matters: the springs advance first, then layout uses the current font, and scrolling
// is clamped against the `max_scroll` which that layout produced. It runs while the popup is
// closed too, because the fade-out advances only here.
void popup_draw(PopupMenu *p, Vec4F32 area, const Theme *t, OverlayFonts fonts, f32 dt, f32 s) {
  if (p->fade.stiffness == 0) {
    u32 open = p->open;
    popup_init(p);
    // popup_init zeroes the whole struct, so the open flag is carried across it.
    p->open = open;
  }
  spring_step(&p->fade, dt);
  spring_step(&p->scale, dt);
  p->age += dt;
  if (!p->open && p->fade.position <= 0.005f) return;
  f32 f = clamp01(p->fade.position);
  p->text_font = fonts.text;
  popup_layout(p, area, s);
  MenuItem *rows[POPUP_ROW_MAX];
  u32 n = popup_filter(p, rows);
  // Restarts the clock whenever the hovered row changes, so a scrolling label begins from its
  // start on each new row.
  if (p->hovered != p->hover_time_row) {
    p->hover_time_row = p->hovered;
    p->hover_time = 0;
  } else {
    p->hover_time += dt;
  }
  // Scroll: keep the selection in view, clamp, follow with the spring.
  f32 visible = p->list_rect.w - p->list_rect.y;
  // Done once per request, so later wheel scrolling is not undone. With the selected row's top at
  // 300 and 200 visible, a target of 0 becomes 300 + 28 - 200 = 128, just enough to show the row
  // at the bottom.
  if (p->ensure_visible && p->selected >= 0 && p->selected < (s32)n) {
    p->ensure_visible = 0;
    f32 top = 0;
    for (s32 i = 0; i < p->selected; i += 1) top += popup_row_height(rows[i], s);
    if (top < p->scroll_target) p->scroll_target = top;
    else if (top + 28 * s > p->scroll_target + visible) p->scroll_target = top + 28 * s - visible;
  }
  p->scroll_target = fminf(fmaxf(p->scroll_target, 0), p->max_scroll);
  p->scroll.target = p->scroll_target;
  spring_step(&p->scroll, dt);
  // The drawn rectangle grows from its anchored side.
  Vec4F32 r = p->rect;
  // Only the panel's background and border are scaled. Rows, filter and clip keep the full layout
  // rectangle, so what is drawn matches what input tests during the animation.
  f32 g = p->scale.position, cx = (r.x + r.z) / 2, half = (r.z - r.x) / 2 * g, h = (r.w - r.y) * g;
  Vec4F32 drawn = p->opened_upward ? rect4(cx - half, r.w - h, cx + half, r.w) : rect4(cx - half, r.y, cx + half, r.y + h);
  op_blur(drawn, 16 * f, 8 * s);
  op_rect(drawn, col_fade(t->bg, 0.96f * f), 8 * s, 0);
  op_rect(drawn, col_alpha(col_mix(t->border_inactive, t->fg, 0.18f), f), 8 * s, 1);
  if (popup_shows_filter(p)) popup_draw_filter(p, t, fonts, f, s);
  b32 scrollbar = p->max_scroll > 0;
  // Leaves 14 s for the scrollbar, otherwise 4 s; highlights and shortcuts end at this edge.
  f32 right = p->list_rect.z - (scrollbar ? 14 : 4) * s;
  op_push_clip(p->list_rect);
  f32 y = p->list_rect.y - p->scroll.position;
  for (u32 i = 0; i < n; i += 1) {
    f32 rh = popup_row_height(rows[i], s);
    // Rows wholly outside the list are skipped but still advance `y`; the clip trims those that
    // are partly visible.
    if (y + rh >= p->list_rect.y && y <= p->list_rect.w) {
      popup_draw_row(p, rows[i], (s32)i, rect4(p->list_rect.x, y, p->list_rect.z, y + rh), right, t, fonts, f, s);
    }
    y += rh;
  }
  op_pop_clip();
  if (scrollbar) {
    // After the loop `y` is past the last row, so removing the scroll offset and the list's top
    // leaves the total height of the rows.
    f32 content = y + p->scroll.position - p->list_rect.y;
    Vec4F32 track = {p->list_rect.z - 6 * s, p->list_rect.y, p->list_rect.z - 2 * s, p->list_rect.w};
    f32 length = track.w - track.y;
    op_rect(track, col_alpha(t->bg_dark, 0.5f * f), 2 * s, 0);
    // With 200 visible of 800 and a track of 200, the thumb is 50 long; the minimum of 20 s keeps
    // it usable in long lists.
    f32 thumb = fmaxf(20 * s, visible / fmaxf(1, content) * length);
    // The clamp keeps the thumb inside its track should the spring overshoot; `max_scroll` is
    // above 0 here, so the division is defined.
    f32 top = track.y + (length - thumb) * clamp01(p->scroll.position / p->max_scroll);
    op_rect(rect4(track.x, top, track.z, top + thumb), col_alpha(t->border_active, 0.75f * f), 2 * s, 0);
  }
}

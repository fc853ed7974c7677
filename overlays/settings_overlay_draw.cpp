// Drawing of the Settings and Commands overlay: backdrop, panel, search field,
// the rows with their widgets, scrollbar, chip tooltip, footer and dropdown.
#include "overlays/settings_overlay.h"
#include "overlays/settings_widgets.h"
#include <math.h>
#include <stdio.h>

static Vec4F32 soft_line(const Theme *t, f32 alpha) { return col_alpha(col_mix(t->border_inactive, t->fg, 0.18f), alpha); }
static Vec4F32 dim_text(const Theme *t, f32 alpha) { return col_alpha(col_mix(t->fg_dim, t->fg, 0.35f), alpha); }

static void settings_draw_pill(Vec4F32 box, u32 category, f32 cy, f32 s, const Theme *t, FontTag font, f32 a, f32 *right) {
  String8 label = settings_category_label(category);
  Vec4F32 accent = t->border_active;
  b32 quick = category == CommandCategory_Quick || category > CommandCategory_Themes;
  if (category == CommandCategory_Tabs || category == CommandCategory_Clipboard || category == CommandCategory_Session) accent = t->ansi[3];
  if (category == CommandCategory_Splits || category == CommandCategory_Themes) accent = t->ansi[5];
  if (category == CommandCategory_Terminal) accent = t->ansi[2];
  f32 x = box.x + 8 * s, w = op_measure(font, 8 * s, label);
  Vec4F32 pill = rect4(x, cy - 9 * s, x + w + 10 * s, cy + 9 * s);
  op_rect(pill, col_alpha(col_mix(quick ? t->bg_light : t->bg, accent, quick ? 0.16f : 0.18f), a), 3 * s, 0);
  op_rect(pill, col_alpha(accent, a), 3 * s, 1);
  op_text(font, 8 * s, Vec2F32{x + 5 * s, op_baseline(font, 8 * s, cy)}, col_alpha(accent, a), label);
  *right = pill.z;
}

static b32 settings_draw_command_row(SettingsUi *ui, CommandEntry *entry, Vec4F32 box, b32 hovered, f32 s, const Theme *t,
                                      OverlayFonts fonts, f32 a, Vec4F32 *tooltip_chips) {
  SettingsOverlay *o = &ui->overlay;
  f32 cy = (box.y + box.w) / 2, R = box.z - 10 * s, pill_right = 0;
  settings_draw_pill(box, entry->category, cy, s, t, fonts.text, a, &pill_right);
  f32 chips_left = R;
  if (cmd_name(entry->id)[0]) {
    ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
    String8 shortcut = keybind_shortcut_text(scope.arena, entry->id);
    b32 capturing = o->capturing && o->capture_command == entry->id;
    f32 w = settings_chips_width(fonts.text, shortcut, capturing, s);
    Vec4F32 chips = rect4(R - w, cy - 12 * s, R, cy + 12 * s);
    b32 chips_hovered = rect_has(chips, ui->mouse);
    settings_draw_chips(chips, fonts.text, shortcut, capturing, chips_hovered, o->capture_clock, s, t, a);
    if (chips_hovered && !capturing) *tooltip_chips = chips;
    chips_left = R - w;
    arena_scope_end(scope);
  }
  f32 x = pill_right + 10 * s, max_w = fmaxf(10 * s, chips_left - 12 * s - x);
  b32 moving = settings_draw_text_fit(0, fonts.text, 11 * s, Vec2F32{x, op_baseline(fonts.text, 11 * s, box.y + 15 * s)}, max_w,
                                      col_alpha(t->fg, a), entry->title, TextFit_Marquee, hovered, o->hover_clock);
  moving |= settings_draw_text_fit(0, fonts.text, 9 * s, Vec2F32{x, op_baseline(fonts.text, 9 * s, box.y + 34 * s)}, max_w, dim_text(t, a),
                         entry->description, TextFit_Marquee, hovered, o->hover_clock);
  return moving;
}

static b32 settings_draw_setting_row(SettingsUi *ui, SettingRow *row, b32 selected, Vec4F32 box, b32 hovered, f32 s, const Theme *t,
                                      OverlayFonts fonts, f32 a) {
  SettingsOverlay *o = &ui->overlay;
  f32 cy = (box.y + box.w) / 2;
  SettingsRowGeometry g = settings_row_geometry(row, box, s, fonts.text);
  Vec4F32 w = g.widget;
  switch (row->kind) {
    case SettingKind_Toggle: settings_draw_toggle(w, row->toggle_value, hovered, s, t, a); break;
    case SettingKind_Stepper: {
      if (ui->entry_active && selected) {
        op_rect(w, col_alpha(t->bg_dark, a), 4 * s, 0);
        op_rect(w, col_alpha(t->border_active, a), 4 * s, 1);
        Vec4F32 inner = rect4(w.x + 28 * s + 1, cy - 11 * s, w.z - 28 * s - 1, cy + 11 * s);
        op_rect(inner, col_alpha(t->border_active, 0.25f * a), 3 * s, 0);
        TextField tf = {ui->entry, sizeof(ui->entry), &ui->entry_length, &ui->entry_edit};
        f32 tw = op_measure(fonts.text, 11 * s, str8(ui->entry, ui->entry_length));
        op_text_field(tf, fonts.text, 11 * s, Vec2F32{(inner.x + inner.z - tw) / 2, op_baseline(fonts.text, 11 * s, cy)}, t, a, ui->caret_clock);
      } else {
        b32 percent = row->stepper_max >= 100 && row->stepper_max <= 300 && row->stepper_step >= 1 && row->stepper_min >= 1;
        settings_draw_stepper(w, row->stepper_value, percent, ui->mouse, s, t, fonts, a);
      }
    } break;
    case SettingKind_Slider:
      settings_draw_slider(w, row->slider_value, row->slider_min, row->slider_max, hovered, s, t, a);
      if (row->slider_value && row->slider_shows_value) {
        char buffer[32];
        snprintf(buffer, sizeof(buffer), "%.0f%%", (f64)*row->slider_value);
        op_text(fonts.text, 11 * s, Vec2F32{g.value_label_x, op_baseline(fonts.text, 11 * s, cy)}, col_alpha(t->fg, a), str8_cstring(buffer));
      }
      break;
    case SettingKind_Choice: {
      String8 label = str8_empty();
      if (row->choices && row->choice_count) {
        u32 v = row->choice_value ? *row->choice_value : 0;
        label = row->choices[0].label;
        for (u32 i = 0; i < row->choice_count; i += 1) {
          if (row->choices[i].value == v) label = row->choices[i].label;
        }
      }
      if (row->choice_value) settings_draw_dropdown(w, label, ui->dropdown.open && selected, hovered, s, t, fonts, a);
    } break;
    case SettingKind_Text: {
      if (!row->text_buffer) break;
      b32 editing = ui->edit_active && selected;
      op_rect(w, col_alpha(t->bg_dark, a), 4 * s, 0);
      op_rect(w, editing ? col_alpha(t->border_active, a) : soft_line(t, a), 4 * s, 1);
      Vec2F32 at = {w.x + 8 * s, op_baseline(fonts.text, 10 * s, cy)};
      op_push_clip(rect4(w.x + 2 * s, w.y, w.z - 2 * s, w.w));
      if (editing) {
        TextField tf = {ui->edit, sizeof(ui->edit), &ui->edit_length, &ui->edit_edit};
        op_text_field(tf, fonts.text, 10 * s, at, t, a, ui->caret_clock);
      } else {
        op_text(fonts.text, 10 * s, at, col_alpha(t->fg, a), str8((const u8 *)row->text_buffer, row->text_length ? *row->text_length : 0));
      }
      op_pop_clip();
    } break;
    case SettingKind_Curve:
      if (row->curve_stiffness && row->curve_damping) {
        settings_draw_curve(w, *row->curve_stiffness, *row->curve_damping, hovered, s, t, a);
      }
      break;
    default:
      if (row->shortcut.size) settings_draw_keycap(w, row->shortcut, s, t, fonts.text, a);
      break;
  }
  settings_draw_reset_button(g.reset, settings_row_differs(row), ui->mouse, s, t, fonts.icon, a);
  f32 x = box.x + 12 * s, max_w = fmaxf(10 * s, g.text_right - x - 10 * s);
  b32 moving = settings_draw_text_fit(0, fonts.text, 11.5f * s, Vec2F32{x, op_baseline(fonts.text, 11.5f * s, box.y + 15 * s)}, max_w,
                                      col_alpha(t->fg, a), row->title, TextFit_Marquee, hovered, o->hover_clock);
  moving |= settings_draw_text_fit(0, fonts.text, 9 * s, Vec2F32{x, op_baseline(fonts.text, 9 * s, box.y + 34 * s)}, max_w, dim_text(t, a),
                         row->description, TextFit_Marquee, hovered, o->hover_clock);
  return moving;
}

struct FooterHint {
  const char *key;
  const char *label;
};

static void settings_draw_footer(SettingsUi *ui, Vec4F32 panel, Vec4F32 footer, f32 s, const Theme *t, FontTag font, f32 a) {
  op_rect(footer, col_alpha(t->bg_dark, 0.96f * a), 0, 0);
  op_rect(rect4(footer.x, footer.y, footer.z, footer.y + 1), col_alpha(t->fg, 0.06f * a), 0, 0);
  static const FooterHint commands[] = {{"Up", 0}, {"Down", "navigate"}, {"Enter", "execute"}, {"Click Key / F2", "edit shortcut"}, {"Escape", "dismiss"}};
  static const FooterHint capture[] = {{"Key combo", "to bind"}, {"Backspace / Del", "to remove"}, {"Escape", "to cancel"}};
  static const FooterHint settings[] = {{"Up", 0}, {"Down", "navigate"}, {"Enter", "modify"}, {"Escape", "dismiss"}};
  const FooterHint *hints = settings;
  u32 n = 4;
  if (ui->overlay.mode == SettingsMode_Commands) {
    hints = ui->overlay.capturing ? capture : commands;
    n = ui->overlay.capturing ? 3 : 5;
  }
  f32 total = 0;
  for (u32 i = 0; i < n; i += 1) {
    total += op_measure(font, 9 * s, str8_cstring(hints[i].key)) + 10 * s;
    if (hints[i].label) total += 6 * s + op_measure(font, 9.5f * s, str8_cstring(hints[i].label));
    if (i + 1 < n) total += (hints[i].label ? 12 : 4) * s;
  }
  f32 x = panel.x + fmaxf(8 * s, ((panel.z - panel.x) - total) / 2), cy = (footer.y + footer.w) / 2;
  for (u32 i = 0; i < n; i += 1) {
    String8 key = str8_cstring(hints[i].key);
    f32 w = op_measure(font, 9 * s, key) + 10 * s;
    Vec4F32 chip = rect4(x, cy - 9 * s, x + w, cy + 9 * s);
    op_rect(chip, col_alpha(t->bg_dark, a), 3 * s, 0);
    op_rect(chip, soft_line(t, a), 3 * s, 1);
    op_text(font, 9 * s, Vec2F32{x + 5 * s, op_baseline(font, 9 * s, cy)}, col_alpha(t->fg, a), key);
    x += w;
    if (hints[i].label) {
      String8 label = str8_cstring(hints[i].label);
      x += 6 * s;
      op_text(font, 9.5f * s, Vec2F32{x, op_baseline(font, 9.5f * s, cy)}, dim_text(t, a), label);
      x += op_measure(font, 9.5f * s, label);
    }
    if (i + 1 < n) x += (hints[i].label ? 12 : 4) * s;
  }
}

// The open and close springs, stepped exactly, so a slow frame's long step (up to
// a second) lands where the spring would be; the first step after a toggle is no
// longer than the time since it. Logs when the open or close has settled.
static void settings_step_open(SettingsUi *ui, f32 dt) {
  SettingsOverlay *o = &ui->overlay;
  o->fade.target = o->open ? 1.0f : 0.0f;
  o->scale.target = o->open ? 1.0f : 0.92f;
  f32 open_dt = dt;
  if (ui->settle_pending) {
    u64 now = os_now_us();
    f32 since = (f32)(now - min_of(now, ui->toggled_us)) / 1000000.0f;
    open_dt = open_dt < since ? open_dt : since;
  }
  spring_step_exact(&o->fade, open_dt);
  spring_step_exact(&o->scale, open_dt);
  ui->animating = !spring_is_settled(&o->fade, 0.002f) || !spring_is_settled(&o->scale, 0.002f) || o->capturing;
  if (ui->settle_pending && spring_is_settled(&o->fade, 0.002f) && spring_is_settled(&o->scale, 0.002f)) {
    ui->settle_pending = 0;
    u64 now = os_now_us();
    log_printf("[%s] %s settled after %llu ms\n", o->mode == SettingsMode_Commands ? "palette" : "settings",
               o->open ? "open" : "closed", (unsigned long long)((now - min_of(now, ui->toggled_us)) / 1000));
  }
}

// The panel, its title, the close button and the search box.
static void settings_draw_frame(SettingsUi *ui, SettingsLayout *l, Vec4F32 window, f32 s, const Theme *t, OverlayFonts fonts,
                                Vec2F32 mouse, f32 a) {
  SettingsOverlay *o = &ui->overlay;
  op_rect(window, col_alpha(t->bg, 0.35f * a), 0, 0);
  op_blur(l->panel, 16 * a, 8 * s);
  op_rect(l->panel, col_alpha(t->bg, 0.96f * a), 8 * s, 0);
  op_rect(l->panel, soft_line(t, a), 8 * s, 1);
  String8 title = o->mode == SettingsMode_Settings ? str8_lit("Settings") : str8_lit("Commands");
  op_text(fonts.text, 12 * s, Vec2F32{l->panel.x + 16 * s, op_baseline(fonts.text, 12 * s, l->panel.y + 21 * s)}, col_alpha(t->fg, a), title);
  // Close button.
  b32 close_hot = rect_has(l->close, mouse);
  op_rect(l->close, close_hot ? col_alpha(col_mix(t->bg, t->ansi[1], 0.2f), 0.9f * a) : col_alpha(t->bg_dark, 0.8f * a), 4 * s, 0);
  op_rect(l->close, close_hot ? col_alpha(t->ansi[1], 0.9f * a) : soft_line(t, 0.7f * a), 4 * s, 1);
  f32 ccy = (l->close.y + l->close.w) / 2;
  op_icon(fonts.icon, 11 * s, Vec2F32{l->close.x + 7 * s, op_baseline(fonts.icon, 11 * s, ccy)},
          close_hot ? col_alpha(t->ansi[1], a) : dim_text(t, a), Icon_Close);
  // Search box.
  b32 has_text = o->search_length > 0;
  op_rect(l->search, col_alpha(t->bg_dark, a), 5 * s, 0);
  op_rect(l->search, has_text ? col_alpha(t->border_active, 0.75f * a) : soft_line(t, 0.7f * a), 5 * s, 1);
  f32 scy = (l->search.y + l->search.w) / 2;
  op_icon(fonts.icon, 12 * s, Vec2F32{l->search.x + 10 * s, op_baseline(fonts.icon, 12 * s, scy)},
          col_alpha(t->border_active, (has_text ? 0.95f : 0.65f) * a), Icon_MagnifyingGlass);
  Vec2F32 at = {l->search.x + 28 * s, op_baseline(fonts.text, 11 * s, scy)};
  if (!has_text) {
    String8 placeholder = o->mode == SettingsMode_Settings ? str8_lit("Search settings and preferences...")
                                                           : str8_lit("Type a command or shortcut to search...");
    op_text(fonts.text, 11 * s, at, dim_text(t, 0.85f * a), placeholder);
  }
  TextField search = {o->search, sizeof(o->search), &o->search_length, &o->search_edit};
  b32 search_focus = !ui->entry_active && !ui->edit_active && !ui->dropdown.open;
  op_text_field(search, fonts.text, 11 * s, at, t, search_focus ? a : 0.0f, ui->caret_clock);
  if (!search_focus && has_text) op_text(fonts.text, 11 * s, at, col_alpha(t->fg, a), str8(o->search, o->search_length));
  op_rect(rect4(l->panel.x + 6 * s, l->panel.y + 78 * s, l->panel.z - 6 * s, l->panel.y + 79 * s), col_alpha(t->fg, 0.07f * a), 0, 0);
}

// The list's scroll: the selection kept in view when asked, the spring stepped,
// and the hovered row with how long it has been hovered. The scroll is measured
// against the panel at its full size, as the input takes it: while the open
// spring is above 1 the list is taller for a moment, and a row scrolled into
// view then would end half hidden.
static void settings_scroll_list(SettingsUi *ui, SettingsLayout *l, SettingsLayout *full, f32 dt, Vec2F32 mouse) {
  SettingsOverlay *o = &ui->overlay;
  f32 h = l->row_h, V = full->list.w - full->list.y;
  u32 n = l->count;
  if (n > 0 && o->selected > n - 1) o->selected = n - 1;
  if (o->ensure_visible) {
    o->ensure_visible = 0;
    f32 top = (f32)o->selected * h;
    if (top < o->scroll) o->scroll = top;
    else if (top + h > o->scroll + V) o->scroll = top + h - V;
  }
  o->scroll = fminf(fmaxf(o->scroll, 0), full->max_scroll);
  o->scroll_spring.target = o->scroll;
  AppConfig *c = ui->source->config;
  if (c->smooth_scroll && c->animations && c->panel_animations) spring_step(&o->scroll_spring, dt);
  else o->scroll_spring.position = o->scroll_spring.target, o->scroll_spring.velocity = 0;
  if (!spring_is_settled(&o->scroll_spring, 0.05f)) ui->animating = 1;
  f32 p = o->scroll_spring.position;
  s32 hovered = -1;
  if (rect_has(l->list, mouse)) {
    s32 i = (s32)floorf((mouse.y - l->list.y + p) / h);
    hovered = i >= 0 && (u32)i < n ? i : -1;
  }
  if (hovered == o->hovered && hovered != -1) o->hover_clock += dt;
  else {
    o->hover_clock = 0;
    o->hovered = hovered;
  }
}

// The rows in view, the word that nothing matched, the scroll bar. Returns the
// hovered command's key chips (for the tooltip), empty when none.
static Vec4F32 settings_draw_list(SettingsUi *ui, SettingsLayout *l, SettingsLayout *full, f32 s, const Theme *t, OverlayFonts fonts,
                                  Vec2F32 mouse, f32 a) {
  SettingsOverlay *o = &ui->overlay;
  f32 h = l->row_h, V = full->list.w - full->list.y, p = o->scroll_spring.position;
  u32 n = l->count;
  SettingRow rows[SETTINGS_ROW_MAX];
  CommandEntry entries[SETTINGS_COMMAND_MAX];
  if (o->mode == SettingsMode_Settings) settings_rows_filter(ui->source, str8(o->search, o->search_length), rows);
  else settings_commands_filter(str8(o->search, o->search_length), entries);
  Vec4F32 tooltip_chips = {};
  op_push_clip(l->list);
  for (u32 i = 0; i < n; i += 1) {
    f32 top = l->list.y + (f32)i * h - p;
    if (top + h < l->list.y || top > l->list.w) continue;
    Vec4F32 box = rect4(l->list.x + 2 * s, top + 1 * s, l->list.z - (full->max_scroll > 0 ? 12 : 2) * s, top + h - 1 * s);
    b32 row_hot = rect_has(box, mouse);
    if (i == o->selected) {
      op_rect(box, col_alpha(col_mix(t->bg_light, t->border_active, 0.16f), 0.85f * a), 6 * s, 0);
      op_rect(box, col_alpha(t->border_active, 0.9f * a), 6 * s, 1.5f);
    } else if (row_hot) {
      op_rect(box, col_alpha(t->bg_light, 0.6f * a), 6 * s, 0);
      op_rect(box, soft_line(t, 0.5f * a), 6 * s, 1);
    }
    b32 moving = o->mode == SettingsMode_Settings ? settings_draw_setting_row(ui, &rows[i], i == o->selected, box, row_hot, s, t, fonts, a)
                                                  : settings_draw_command_row(ui, &entries[i], box, row_hot, s, t, fonts, a, &tooltip_chips);
    if (moving) ui->animating = 1;   // the hover marquee moves
  }
  op_pop_clip();
  if (n == 0 && o->search_length) {
    // A search that finds nothing says so, rather than leaving an empty panel.
    String8 none = o->mode == SettingsMode_Settings ? str8_lit("No matching settings") : str8_lit("No matching commands");
    f32 size = floorf(12 * s), w = op_measure(fonts.text, size, none);
    op_text(fonts.text, size, Vec2F32{(l->list.x + l->list.z - w) / 2, op_baseline(fonts.text, size, l->list.y + 40 * s)}, dim_text(t, a), none);
  }
  if (full->max_scroll > 0) {
    Vec4F32 track = rect4(l->list.z - 6 * s, l->list.y + 2 * s, l->list.z - 2 * s, l->list.w - 2 * s);
    f32 length = track.w - track.y, thumb = fmaxf(24 * s, V / ((f32)n * h) * length);
    f32 top = track.y + (length - thumb) * p / full->max_scroll;
    op_rect(track, col_alpha(t->bg_dark, 0.5f * a), 2 * s, 0);
    op_rect(rect4(track.x, top, track.z, top + thumb), col_alpha(t->border_active, 0.8f * a), 2 * s, 0);
  }
  return tooltip_chips;
}

// Over a command's key chips: how to change its hotkey, above the chips (below
// them when the panel's top is in the way).
static void settings_draw_hotkey_tip(Vec4F32 chips, Vec4F32 panel, f32 s, const Theme *t, OverlayFonts fonts, f32 a) {
  String8 tip = str8_lit("Press to set or remove hotkey.");
  f32 w = op_measure(fonts.text, 9 * s, tip) + 14 * s, cx = (chips.x + chips.z) / 2;
  f32 x0 = fminf(cx - w / 2, panel.z - 10 * s - w), y1 = chips.y - 5 * s, y0 = y1 - 22 * s;
  if (y0 < panel.y + 80 * s) {
    y0 = chips.w + 5 * s;
    y1 = y0 + 22 * s;
  }
  Vec4F32 box = rect4(x0, y0, x0 + w, y1);
  op_rect(box, col_alpha(t->bg, 0.98f * a), 4 * s, 0);
  op_rect(box, soft_line(t, a), 4 * s, 1);
  op_text(fonts.text, 9 * s, Vec2F32{x0 + 7 * s, op_baseline(fonts.text, 9 * s, (y0 + y1) / 2)}, col_alpha(t->fg, a), tip);
}

void settings_draw(SettingsUi *ui, Vec4F32 window, f32 s, f32 dt, const Theme *t, OverlayFonts fonts, Vec2F32 mouse) {
  SettingsOverlay *o = &ui->overlay;
  ui->mouse = mouse;
  if (o->capturing) o->capture_clock += dt;
  settings_step_open(ui, dt);
  // The rest keeps steps of at most 100 ms.
  dt = dt < 0.1f ? dt : 0.1f;
  if (!o->open && o->fade.position <= 0.005f) {
    popup_close(&ui->dropdown);
    ui->dropdown.fade.position = ui->dropdown.fade.velocity = 0;
    return;
  }
  f32 a = clamp01(o->fade.position), g = o->scale.position;
  SettingsLayout l = settings_layout(ui, window, s, g);
  settings_draw_frame(ui, &l, window, s, t, fonts, mouse, a);
  SettingsLayout full = settings_layout(ui, window, s, 1);
  settings_scroll_list(ui, &l, &full, dt, mouse);
  Vec4F32 chips = settings_draw_list(ui, &l, &full, s, t, fonts, mouse, a);
  if (o->mode == SettingsMode_Commands && !o->capturing && chips.z > chips.x) settings_draw_hotkey_tip(chips, l.panel, s, t, fonts, a);
  settings_draw_footer(ui, l.panel, l.footer, s, t, fonts.text, a);
  if (popup_is_visible(&ui->dropdown)) {
    popup_draw(&ui->dropdown, rect4(window.x, l.panel.y, window.z, l.footer.y - 6 * s), t, fonts, dt, s);
    if (!spring_is_settled(&ui->dropdown.fade, 0.002f)) ui->animating = 1;
  }
}

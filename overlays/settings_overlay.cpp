// The Settings and Commands overlay: opening and closing, layout shared with the
// drawing, and the whole input (search, selection, commands, widgets, number
// entry, text edit, dropdowns, drags, hotkey capture).
#include "overlays/settings_overlay.h"
#include "overlays/settings_widgets.h"
#include "overlays/overlay_host.h"
#include <math.h>
#include <stdio.h>

// Must run before the other functions here: it wipes the whole record and leaves what zero cannot
// express, such as the spring constants, a resting scale of 0.92 and hovered at -1, since 0 is a
// real row. The two pointers are stored, not copied, so both objects have to outlive the
// SettingsUi.
void settings_ui_init(SettingsUi *ui, SettingsSource *source, KeyBindingTable *bindings) {
  memset(ui, 0, sizeof(*ui));
  ui->source = source;
  ui->bindings = bindings;
  SettingsOverlay *o = &ui->overlay;
  o->scroll_spring = Spring{0, 0, 0, 280, 24};
  o->fade = Spring{0, 0, 0, 320, 26};
  o->scale = Spring{0.92f, 0.92f, 0, 320, 26};
  o->hovered = -1;
  popup_init(&ui->dropdown);
}

// The TextField holds pointers into the SettingsUi, so a text function given it changes the
// buffer, length and cursor in place and nothing has to be copied back. The two fields below work
// the same way.
static TextField settings_search_field(SettingsUi *ui) {
  return TextField{ui->overlay.search, sizeof(ui->overlay.search), &ui->overlay.search_length, &ui->overlay.search_edit};
}
static TextField settings_entry_field(SettingsUi *ui) { return TextField{ui->entry, sizeof(ui->entry), &ui->entry_length, &ui->entry_edit}; }
static TextField settings_edit_field(SettingsUi *ui) { return TextField{ui->edit, sizeof(ui->edit), &ui->edit_length, &ui->edit_edit}; }

static void settings_reset_view(SettingsUi *ui) {
  SettingsOverlay *o = &ui->overlay;
  o->search_length = 0;
  o->search[0] = 0;
  memset(&o->search_edit, 0, sizeof(o->search_edit));
  o->selected = 0;
  o->scroll = 0;
  // Position moves together with target, so a new view starts at the top at once instead of
  // gliding there from the old offset.
  o->scroll_spring.position = o->scroll_spring.target = o->scroll_spring.velocity = 0;
  o->ensure_visible = 1;
  o->hovered = -1;
  o->hover_clock = 0;
  // settings_run_command compares this counter before and after a command; without the increment
  // it would close a view that the command had just put up in the same mode.
  o->views += 1;
}

// Drops whatever the user was in the middle of: dropdown, number entry, text edit and drags.
// Half-typed values are discarded, because a field reaches its row only through Enter in
// settings_field_press.
static void settings_end_transients(SettingsUi *ui) {
  popup_close(&ui->dropdown);
  // A dropdown fading out when the overlay closed is gone when it opens again.
  ui->dropdown.fade.position = ui->dropdown.fade.velocity = 0;
  ui->entry_active = ui->edit_active = 0;
  ui->slider_drag = ui->curve_drag = 0;
  ui->overlay.scrollbar_drag = 0;
}

static void settings_settle_watch(SettingsUi *ui) {
  ui->toggled_us = os_now_us();
  ui->settle_pending = 1;
}

// The settle watch starts only on a real change from open to closed, so closing twice does not
// restart the timing. The fade is left alone here, which is why settings_is_visible can still
// answer true for a while afterwards.
void settings_close(SettingsUi *ui) {
  if (ui->overlay.open) settings_settle_watch(ui);
  ui->overlay.open = 0;
  ui->overlay.capturing = 0;
}

void settings_toggle_mode(SettingsUi *ui, u32 mode) {
  SettingsOverlay *o = &ui->overlay;
  if (o->open && o->mode == mode) {
    settings_end_transients(ui);
    settings_close(ui);
    return;
  }
  // Leftovers are cleared when going from closed to open, because settings_close by itself does
  // not end a dropdown, a field or a drag.
  if (!o->open) {
    settings_end_transients(ui);
    o->capturing = 0;
    settings_settle_watch(ui);
  }
  o->open = 1;
  o->mode = mode;
  settings_reset_view(ui);
}

void settings_open_default_shell(SettingsUi *ui) {
  SettingsOverlay *o = &ui->overlay;
  // Open on Settings already (the command run from its own search), it shows the row there.
  if (o->open && o->mode == SettingsMode_Settings) settings_reset_view(ui);
  else settings_toggle_mode(ui, SettingsMode_Settings);
  // The steps below overwrite the search that the view reset has just emptied, so they must come
  // after it. Both branches above pass through that reset and so raise the view count, which keeps
  // the overlay open when this runs as a command from its own list.
  if (!o->open || o->mode != SettingsMode_Settings) return;
  String8 text = str8_lit("Default Shell");
  memcpy(o->search, text.str, text.size);
  o->search[text.size] = 0;
  o->search_length = (u32)text.size;
  // Cursor and mark both sit at the end, 13 for this text, so nothing is selected and further
  // typing appends to the filter.
  o->search_edit.cursor = o->search_edit.mark = (u32)text.size;
  o->selected = 0;
  o->scroll = 0;
  o->scroll_spring.position = o->scroll_spring.target = 0;
}

// Stays true after closing until the fade has nearly run out, so the closing animation can still
// be shown. Input goes by the open flag instead and stops at once.
b32 settings_is_visible(SettingsUi *ui) { return ui->overlay.open || ui->overlay.fade.position > 0.005f; }

static String8 settings_query(SettingsUi *ui) { return str8(ui->overlay.search, ui->overlay.search_length); }

// The filter is run afresh on each call and no result list is kept. Callers that later filter
// again with the same query rely on getting the same order, so that a row index found through the
// count still names the same row.
static u32 settings_count(SettingsUi *ui) {
  if (ui->overlay.mode == SettingsMode_Settings) {
    SettingRow rows[SETTINGS_ROW_MAX];
    return settings_rows_filter(ui->source, settings_query(ui), rows);
  }
  CommandEntry entries[SETTINGS_COMMAND_MAX];
  return settings_commands_filter(settings_query(ui), entries);
}

// Worked example with s and scale 1 in a window from y 0 to 800: top is 70, bottom is 590, and the
// list runs from 152 to 554, which is 402 high. Twenty rows of 44 need 880, so max_scroll is 478.
SettingsLayout settings_layout(SettingsUi *ui, Vec4F32 window, f32 s, f32 scale) {
  SettingsLayout l = {};
  l.s = s;
  f32 cx = (window.x + window.z) / 2, top = window.y + 70 * s;
  // In a window lower than the panel the panel ends above the window's bottom
  // edge, so the list's last visible row is a row the user can see.
  f32 bottom = fminf(top + 520 * s * scale, window.w - 12 * s);
  // The minimum height wins over the window's edge. With s 1 and a window 200 high the line above
  // gives 188, and this raises it to 270, which leaves the list 82 units after the 82 above it and
  // the 36 below.
  bottom = fmaxf(bottom, top + 200 * s);
  l.panel = rect4(cx - 340 * s * scale, top, cx + 340 * s * scale, bottom);
  l.close = rect4(l.panel.z - 34 * s, top + 8 * s, l.panel.z - 10 * s, top + 34 * s);
  l.search = rect4(l.panel.x + 10 * s, top + 40 * s, l.panel.z - 10 * s, top + 72 * s);
  l.list = rect4(l.panel.x + 6 * s, top + 82 * s, l.panel.z - 6 * s, l.panel.w - 36 * s);
  l.footer = rect4(l.panel.x, l.panel.w - 34 * s, l.panel.z, l.panel.w);
  l.row_h = 44 * s;
  l.count = settings_count(ui);
  l.max_scroll = fmaxf(0, (f32)l.count * l.row_h - (l.list.w - l.list.y));
  return l;
}

// A stored value that matches none of the choices shows the first label, so the widget is not
// blank for an outdated number. Only a row without choices gives the empty string.
static String8 settings_choice_label(SettingRow *row) {
  if (!row->choices || !row->choice_count) return str8_empty();
  u32 v = row->choice_value ? *row->choice_value : 0;
  for (u32 i = 0; i < row->choice_count; i += 1) {
    if (row->choices[i].value == v) return row->choices[i].label;
  }
  return row->choices[0].label;
}

// Lays the row out from right to left, with R as the right edge still free. With s 1 and box.z 700
// a toggle takes 648 to 690, the reset button 618 to 636, and the title ends at 612 when the value
// differs from its default, or at 636 when it does not.
SettingsRowGeometry settings_row_geometry(SettingRow *row, Vec4F32 box, f32 s, FontTag text_font) {
  SettingsRowGeometry g = {};
  f32 R = box.z - 10 * s, cy = (box.y + box.w) / 2, gap = 12 * s;
  // Tells whether the row really has a widget. A kind whose value pointer is null counts as not
  // drawn, so its space can go to the shortcut text or, failing that, to the title.
  b32 drawn = 1;
  switch (row->kind) {
    case SettingKind_Toggle:
      drawn = row->toggle_value != 0;
      g.widget = rect4(R - 42 * s, cy - 11 * s, R, cy + 11 * s);
      break;
    case SettingKind_Stepper:
      drawn = row->stepper_value != 0;
      g.widget = rect4(R - 120 * s, cy - 13 * s, R, cy + 13 * s);
      g.minus = rect4(g.widget.x, g.widget.y, g.widget.x + 26 * s, g.widget.w);
      g.plus = rect4(g.widget.z - 26 * s, g.widget.y, g.widget.z, g.widget.w);
      g.value = rect4(g.minus.z, g.widget.y, g.plus.x, g.widget.w);
      break;
    case SettingKind_Slider:
      drawn = row->slider_value != 0;
      g.widget = rect4(R - 130 * s, cy - 3 * s, R, cy + 3 * s);
      break;
    case SettingKind_Choice:
      drawn = row->choice_value != 0;
      g.widget = rect4(R - (op_measure(text_font, 10 * s, settings_choice_label(row)) + 32 * s), cy - 12 * s, R, cy + 12 * s);
      break;
    case SettingKind_Text: {
      drawn = row->text_buffer != 0;
      String8 text = row->text_buffer && row->text_length ? str8((const u8 *)row->text_buffer, *row->text_length) : str8_empty();
      // The box grows with its text but never gets narrower than 110 units, so an empty text still
      // leaves something to click.
      g.widget = rect4(R - fmaxf(110 * s, op_measure(text_font, 10 * s, text) + 24 * s), cy - 12 * s, R, cy + 12 * s);
    } break;
    case SettingKind_Curve:
      drawn = row->curve_stiffness && row->curve_damping;
      g.widget = rect4(R - 180 * s, box.y + 5 * s, R, box.w - 5 * s);
      break;
    default:
      drawn = 0;
      break;
  }
  if (!drawn && row->shortcut.size) {
    g.widget = rect4(R - (op_measure(text_font, 9.5f * s, row->shortcut) + 14 * s), cy - 10 * s, R, cy + 10 * s);
    drawn = 1;
  }
  if (drawn) R = g.widget.x - gap;
  if (row->kind == SettingKind_Slider && row->slider_value && row->slider_shows_value) {
    char buffer[32];
    snprintf(buffer, sizeof(buffer), "%.0f%%", (f64)*row->slider_value);
    g.value_label_x = R - op_measure(text_font, 11 * s, str8_cstring(buffer));
    // The title and description end before the value, not under it.
    R = g.value_label_x - gap;
  }
  g.reset = rect4(R - 18 * s, cy - 9 * s, R, cy + 9 * s);
  // The reset rectangle is computed for each row, but the title gives up space for it only when
  // there is something to reset.
  g.text_right = settings_row_differs(row) ? R - 24 * s : R;
  return g;
}

// The row box of row `index` for input: scrolled by the offset, not the spring.
static Vec4F32 settings_row_box(SettingsLayout *l, u32 index, f32 scroll) {
  // With the list starting at 152, row 3 and a scroll of 50, the top is 152 + 132 - 50 = 234. Rows
  // outside the list get a box too; nothing is clipped here.
  f32 top = l->list.y + (f32)index * l->row_h - scroll;
  // When the list scrolls, 12 units stay free on the right. That is the same strip settings_click
  // treats as the scroll bar, so the two numbers have to change together.
  return rect4(l->list.x + 2 * l->s, top + 1 * l->s, l->list.z - (l->max_scroll > 0 ? 12 : 2) * l->s, top + l->row_h - 1 * l->s);
}

// The width row shows its percentage left of the slider, which moves the edge.
static b32 settings_row_is_width(SettingsUi *ui, SettingRow *row) {
  return row->slider_value == &ui->source->config->column_width_percent;
}

// Fills dropdown_items and opens the popup over it. The theme, effect and shell rows are
// recognised by the address of the config field they edit, not by their label, and they get extra
// treatment: a fresh list, icons or a folder entry.
void settings_open_choice_dropdown(SettingsUi *ui, SettingRow *row, Vec4F32 anchor) {
  if (!row->choices || !row->choice_value) return;
  AppConfig *c = ui->source->config;
  SettingsLists *l = ui->source->lists;
  b32 themes = row->choice_value == &c->theme_idx, effects = row->choice_value == &c->bg_effect;
  b32 shells = row->choice_value == &c->default_shell_idx;
  // The reloads come before the counts are read. The row was built before them, so its
  // choice_count may be outdated and is replaced from the lists below.
  if (themes && overlay_host.reload_themes) overlay_host.reload_themes();
  if (effects && overlay_host.reload_shaders) overlay_host.reload_shaders();
  if (shells && overlay_host.rebuild_shells) overlay_host.rebuild_shells();
  if (themes) row->choice_count = l->theme_count;
  if (effects) row->choice_count = l->effect_count;
  if (shells) row->choice_count = l->shell_count;
  // Two slots are held back for the separator and the folder entry, so a long theme list stops at
  // 254 choices and the folder entry still fits in the 256.
  u32 limit = (themes || effects) ? SETTINGS_DROPDOWN_MAX - 2 : SETTINGS_DROPDOWN_MAX, n = 0;
  for (u32 i = 0; i < row->choice_count && n < limit; i += 1) {
    MenuItem *item = &ui->dropdown_items[n++];
    memset(item, 0, sizeof(*item));
    item->kind = MenuKind_CheckItem;
    item->label = row->choices[i].label;
    item->id = row->choices[i].value;
    // The address of the value travels with the item, and settings_dropdown_chosen writes through
    // it. The row itself is a local of the caller and is gone by then, so the item must not point
    // at the row.
    item->context = row->choice_value;
    item->checked = row->choices[i].value == *row->choice_value;
    if (shells && i < l->shell_count) {
      item->icon = l->shell_badges[i];
      item->icon_colour = l->shell_accents[i];
      item->icon_texture = l->shell_icons[i];
      item->icon_width = (s32)l->shell_icon_w[i];
      item->icon_height = (s32)l->shell_icon_h[i];
      item->badge = l->shell_icons[i] == 0;
    }
  }
  if ((themes || effects) && n + 2 <= SETTINGS_DROPDOWN_MAX) {
    // Zeroing leaves the context null, so the folder entry carries no value to write and is told
    // apart by its id alone.
    memset(&ui->dropdown_items[n], 0, 2 * sizeof(MenuItem));
    ui->dropdown_items[n++].kind = MenuKind_Separator;
    MenuItem *folder = &ui->dropdown_items[n++];
    folder->label = themes ? str8_lit("Open Theme Folder") : str8_lit("Open Shaders Folder");
    folder->id = themes ? SETTINGS_DROPDOWN_THEMES_ID : SETTINGS_DROPDOWN_SHADERS_ID;
    folder->icon = str8_lit("\xEE\x89\x8A");   // U+E24A, the folder glyph
  }
  popup_open(&ui->dropdown, Vec2F32{anchor.x, anchor.w}, ui->dropdown_items, n, n > 6, shells ? 320 : 260, 320);
  ui->dropdown.anchor_rect = anchor;
  ui->dropdown.anchor_is_rect = 1;
}

// Removing a remote server asks first: a question whose first answer keeps it.
static void settings_ask_remove_server(SettingsUi *ui, u32 index, Vec4F32 anchor) {
  // Stores the server's id rather than its index, since the index could name another server by the
  // time the answer comes. The question is printed into the SettingsUi because the menu shows it
  // after this function has returned.
  SettingsSource *src = ui->source;
  if (index >= src->server_count) return;
  SettingsServer *sv = &src->servers[index];
  ui->remove_server_id = sv->server_id;
  snprintf(ui->remove_question, sizeof(ui->remove_question), "Remove %.*s (%.*s:%u)?", (int)sv->name.size,
           (const char *)sv->name.str, (int)sv->host.size, (const char *)sv->host.str, sv->port);
  MenuItem *items = ui->dropdown_items;
  // "Keep it" keeps id 0 and a null context from this zeroing. settings_handle_event ignores a
  // chosen item that has neither, so that answer changes nothing.
  memset(items, 0, 3 * sizeof(MenuItem));
  items[0].kind = MenuKind_Header;
  items[0].label = str8_cstring(ui->remove_question);
  items[1].label = str8_lit("Keep it");
  items[2].label = str8_lit("Remove");
  items[2].id = SETTINGS_DROPDOWN_REMOVE_ID;
  items[2].danger = 1;
  popup_open(&ui->dropdown, Vec2F32{anchor.x, anchor.w}, items, 3, 0, 300, 160);
  ui->dropdown.anchor_rect = anchor;
  ui->dropdown.anchor_is_rect = 1;
}

// "Remove": the server asked about, wherever the list holds it now; none when
// it left the list meanwhile.
static void settings_remove_server_answered(SettingsUi *ui) {
  SettingRow rows[SETTINGS_ROW_MAX];
  settings_rows_build(ui->source, rows);   // reads the servers list as it is now
  SettingsSource *src = ui->source;
  // The position found here is added to the first remove command, so the list must have been
  // rebuilt just before; an index from an older list could remove a different server.
  for (u32 i = 0; i < src->server_count; i += 1) {
    if (src->servers[i].server_id == ui->remove_server_id) {
      host_cmd_execute(Cmd_Remote_Remove_First + i);
      return;
    }
  }
  log_printf("[settings] remote server %llu left the list before its removal was confirmed\n",
             (unsigned long long)ui->remove_server_id);
}

// The special ids are tested before the context, because those items have no value to write. What
// remains is a choice: its id is stored through the context pointer, and then the settings are
// applied and saved.
static void settings_dropdown_chosen(SettingsUi *ui, MenuItem *item) {
  if (item->id == SETTINGS_DROPDOWN_REMOVE_ID) {
    settings_remove_server_answered(ui);
    return;
  }
  if (item->id == SETTINGS_DROPDOWN_THEMES_ID) {
    host_cmd_execute(Cmd_Open_ThemesFolder);
    return;
  }
  if (item->id == SETTINGS_DROPDOWN_SHADERS_ID) {
    host_cmd_execute(Cmd_Open_ShadersFolder);
    return;
  }
  if (!item->context) return;
  AppConfig *c = ui->source->config;
  u32 *value = (u32 *)item->context;
  *value = item->id;
  if (value == &c->default_shell_idx && overlay_host.profile_set_default) overlay_host.profile_set_default(item->id);
  if (value == &c->bg_effect) {
    // Shaders are kept by file name, so a changed list order keeps the choice.
    SettingsLists *l = ui->source->lists;
    String8 name = str8_empty();
    // Effects with a value below 3 have no file name to keep, so for them the stored name ends up
    // empty.
    for (u32 i = 0; i < l->effect_count; i += 1) {
      if (l->effects[i].value == item->id && item->id >= 3) name = l->effect_files[i];
    }
    // Capped at one less than the capacity, and the buffer is cleared first, so at least one zero
    // byte follows the name.
    u64 n = min_of(name.size, (u64)CONFIG_NAME_CAPACITY - 1);
    memset(c->bg_shader_name, 0, sizeof(c->bg_shader_name));
    if (n) memcpy(c->bg_shader_name, name.str, n);
    c->bg_shader_name_len = (u32)n;
  }
  host_settings_apply(1);
}

// Another query means other rows, so the old selection and offset no longer refer to anything.
// Only the spring's target is reset, which lets the drawn list glide to the top.
static void settings_search_changed(SettingsUi *ui) {
  SettingsOverlay *o = &ui->overlay;
  o->selected = 0;
  o->scroll = 0;
  o->scroll_spring.target = 0;
  o->ensure_visible = 1;
}

// The caller must have checked stepper_value. The value is shown as a whole number with the cursor
// behind it: 14 becomes "14" with cursor and mark at 2. The setting itself stays as it is until
// Enter.
static void settings_start_entry(SettingsUi *ui, SettingRow *row) {
  snprintf((char *)ui->entry, sizeof(ui->entry), "%.0f", (f64)*row->stepper_value);
  ui->entry_length = (u32)strlen((char *)ui->entry);
  memset(&ui->entry_edit, 0, sizeof(ui->entry_edit));
  ui->entry_edit.cursor = ui->entry_edit.mark = ui->entry_length;
  ui->entry_active = 1;
}

// Works on a copy, so leaving the field without Enter loses only the copy. The caller must have
// checked text_buffer; a null text_length is taken as empty text, and more than 1023 bytes are cut
// to leave room for the ending zero.
static void settings_start_edit(SettingsUi *ui, SettingRow *row) {
  u32 n = row->text_length ? min_of(*row->text_length, (u32)SETTINGS_EDIT_CAPACITY - 1) : 0;
  memcpy(ui->edit, row->text_buffer, n);
  ui->edit[n] = 0;
  ui->edit_length = n;
  memset(&ui->edit_edit, 0, sizeof(ui->edit_edit));
  ui->edit_edit.cursor = ui->edit_edit.mark = n;
  ui->edit_active = 1;
}

// A press that types a character (its text event follows) or a modifier alone:
// a field being edited keeps going through it.
static b32 settings_key_types(u32 key, b32 ctrl, b32 alt) {
  if (key == Key_Shift || key == Key_Ctrl || key == Key_Alt) return 1;
  if (ctrl || alt) return 0;
  // These range tests depend on the order of the key codes: each range must hold only keys that
  // type a character. Check them again whenever the KeyCode values are rearranged.
  return (key >= Key_Grave && key <= Key_Equal) || (key >= Key_Q && key <= Key_Backslash) || (key >= Key_A && key <= Key_Quote) ||
         (key >= Key_Z && key <= Key_Slash) || key == Key_Space || (key >= Key_NumDivide && key <= Key_Num9);
}

// A command with an empty name cannot be bound. Both ways into a capture, the click on the key
// chips and F2, depend on this test.
static b32 settings_command_bindable(u32 command) { return cmd_name(command)[0] != 0; }

// Starting again during a capture just moves it to the new command and restarts its clock; the log
// line is written only for the first start.
static void settings_start_capture(SettingsUi *ui, u32 command) {
  if (!settings_command_bindable(command)) return;
  if (!ui->overlay.capturing) log_printf("[keybind] capture started for %s\n", cmd_name(command));
  ui->overlay.capturing = 1;
  ui->overlay.capture_command = command;
  ui->overlay.capture_clock = 0;
}

// The overlay closes after a command, unless the command showed its result in
// the overlay: another mode, or a view of this one (Select Default Shell).
static void settings_run_command(SettingsUi *ui, u32 id) {
  // Both values must be read before the command runs. If it opens Default Shell while Settings is
  // already showing, the mode stays equal but views goes from, say, 5 to 6, and the overlay stays
  // open.
  u32 mode = ui->overlay.mode, views = ui->overlay.views;
  host_cmd_execute(id);
  if (ui->overlay.open && ui->overlay.mode == mode && ui->overlay.views == views) settings_close(ui);
}

// The result is clamped, so a drag past either end stays at that end, and the width of at least 1
// prevents a division by zero. For a slider from 500 to 630, x 565 gives 0.5, which in a range of
// 20 to 100 sets 60.
static f32 settings_slider_fraction(Vec4F32 slider, f32 x) { return clamp01((x - slider.x) / fmaxf(1, slider.z - slider.x)); }

static void settings_slider_set(SettingRow *row, Vec4F32 slider, f32 x) {
  *row->slider_value = row->slider_min + (row->slider_max - row->slider_min) * settings_slider_fraction(slider, x);
}

static void settings_curve_set(SettingRow *row, Vec4F32 r, Vec2F32 point) {
  if (!row->curve_stiffness || !row->curve_damping) return;
  settings_curve_pick_values(r, point, row->curve_stiffness, row->curve_damping);
}

// An action row: its command, or for a remote server's remove row the question first.
static void settings_run_action_row(SettingsUi *ui, SettingRow *row, Vec4F32 box) {
  // The remove commands form a block with one number per server, so subtracting the first gives
  // the server's index. Anything outside the block runs directly.
  if (row->command >= Cmd_Remote_Remove_First && row->command < (u32)Cmd_Remote_Remove_First + (u32)SETTINGS_SERVER_MAX) {
    settings_ask_remove_server(ui, row->command - Cmd_Remote_Remove_First, box);
  } else {
    settings_run_command(ui, row->command);
  }
}

// Enter on a settings row.
static void settings_activate_row(SettingsUi *ui, SettingRow *row, Vec4F32 box, f32 s, OverlayFonts fonts) {
  switch (row->kind) {
    case SettingKind_Stepper:
      if (row->stepper_value) settings_start_entry(ui, row);
      break;
    case SettingKind_Text:
      if (row->text_buffer) settings_start_edit(ui, row);
      break;
    case SettingKind_Choice:
      settings_open_choice_dropdown(ui, row, settings_row_geometry(row, box, s, fonts.text).widget);
      break;
    case SettingKind_Action:
      settings_run_action_row(ui, row, box);
      break;
    case SettingKind_Toggle:
      if (row->toggle_value) *row->toggle_value = !*row->toggle_value;
      host_settings_apply(1);
      break;
    // These kinds have nothing to open from the keyboard, so Enter only applies and saves the
    // present values.
    case SettingKind_Slider:
    case SettingKind_Curve:
      host_settings_apply(1);
      break;
  }
}

// The order of the tests matters: close button, outside the panel, outside the list, scroll bar,
// then the rows. Each path returns 1, so a press that closes the overlay or hits empty space is
// used up and not passed on.
static b32 settings_click(SettingsUi *ui, SettingsLayout *l, Vec2F32 pos, OverlayFonts fonts) {
  SettingsOverlay *o = &ui->overlay;
  f32 s = l->s;
  if (rect_has(l->close, pos)) {
    settings_close(ui);
    return 1;
  }
  if (!rect_has(l->panel, pos)) {
    settings_close(ui);
    return 1;
  }
  if (!rect_has(l->list, pos)) return 1;
  if (l->max_scroll > 0 && pos.x >= l->list.z - 12 * s) {
    o->scrollbar_drag = 1;
    o->drag_start_y = pos.y;
    o->ensure_visible = 0;
    // A press on the bar first jumps to that height and then drags on from there. For a list from
    // 152 to 554 with max_scroll 478, a press at 353 is halfway and scrolls to 239.
    o->scroll = clamp01((pos.y - l->list.y) / fmaxf(1, l->list.w - l->list.y)) * l->max_scroll;
    o->scroll_spring.target = o->scroll;
    o->drag_start_scroll = o->scroll;
    return 1;
  }
  // Uses the scroll offset, as settings_row_box does, not the spring's position. With the list at
  // 152 and a scroll of 50, y 300 gives 198 / 44 = 4.5, so row 4. The check that follows handles
  // the space below the last row.
  s32 index = (s32)floorf((pos.y - l->list.y + o->scroll) / l->row_h);
  if (index < 0 || (u32)index >= l->count) return 1;
  o->selected = (u32)index;
  Vec4F32 box = settings_row_box(l, (u32)index, o->scroll);
  f32 cy = (box.y + box.w) / 2, R = box.z - 10 * s;
  if (o->mode == SettingsMode_Commands) {
    CommandEntry entries[SETTINGS_COMMAND_MAX];
    settings_commands_filter(settings_query(ui), entries);
    CommandEntry *entry = &entries[index];
    if (settings_command_bindable(entry->id)) {
      // The shortcut text is needed only for measuring, so the scratch memory is given back as
      // soon as the width is known.
      ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
      f32 w = settings_chips_width(fonts.text, keybind_shortcut_text(scope.arena, entry->id), 0, s);
      arena_scope_end(scope);
      Vec4F32 chips = rect4(R - w - 6 * s, box.y + 1 * s, R + 4 * s, box.w - 1 * s);
      if (rect_has(chips, pos)) {
        settings_start_capture(ui, entry->id);
        return 1;
      }
    }
    (void)cy;
    settings_run_command(ui, entry->id);
    return 1;
  }
  SettingRow rows[SETTINGS_ROW_MAX];
  settings_rows_filter(ui->source, settings_query(ui), rows);
  SettingRow *row = &rows[index];
  SettingsRowGeometry g = settings_row_geometry(row, box, s, fonts.text);
  // Tested before the widgets. Action rows are left out, so a press on that spot runs their
  // command. On other rows the press is used up even when there is nothing to reset.
  if (row->kind != SettingKind_Action && rect_has(g.reset, pos)) {
    if (settings_row_differs(row)) settings_row_apply(ui->source, row);
    return 1;
  }
  Vec4F32 w = g.widget;
  switch (row->kind) {
    case SettingKind_Action:
      settings_run_action_row(ui, row, box);
      break;
    case SettingKind_Toggle:
      // The switch responds to more than its own rectangle: anything from 200 units right of the
      // list's left edge flips it. Presses further left only select the row.
      if (pos.x < l->list.x + 200 * s || !row->toggle_value) break;
      *row->toggle_value = !*row->toggle_value;
      host_settings_apply(1);
      break;
    case SettingKind_Stepper:
      if (!row->stepper_value) break;
      if (rect_has(g.minus, pos)) {
        // A step that would pass the limit is refused, not shortened. With a minimum of 5 and a
        // step of 2, a value of 6 stays at 6. The plus side works the same way against the
        // maximum.
        if (*row->stepper_value - row->stepper_step >= row->stepper_min) {
          *row->stepper_value -= row->stepper_step;
          host_settings_apply(1);
        }
      } else if (rect_has(g.plus, pos)) {
        if (*row->stepper_value + row->stepper_step <= row->stepper_max) {
          *row->stepper_value += row->stepper_step;
          host_settings_apply(1);
        }
      } else if (rect_has(g.value, pos)) {
        settings_start_entry(ui, row);
      }
      break;
    case SettingKind_Slider:
      if (!row->slider_value) break;
      // The bar is only 6 units high, so the press area covers the row's height less 10 units at
      // top and bottom, and reaches 10 units past each end; settings_slider_set clamps those extra
      // units.
      if (pos.y >= box.y + 10 * s && pos.y < box.w - 10 * s && pos.x >= w.x - 10 * s && pos.x < w.z + 10 * s) {
        ui->slider_drag = 1;
        ui->slider_row = (u32)index;
        settings_slider_set(row, w, pos.x);
        // Passing 0 applies the value without saving it. The save comes once, on release, so a
        // drag does not write the settings on each move.
        host_settings_apply(0);
      }
      break;
    case SettingKind_Choice:
      if (rect_has(w, pos)) settings_open_choice_dropdown(ui, row, w);
      break;
    case SettingKind_Text:
      if (rect_has(w, pos) && row->text_buffer) settings_start_edit(ui, row);
      break;
    case SettingKind_Curve:
      if (rect_has(w, pos)) {
        ui->curve_drag = 1;
        ui->curve_row = (u32)index;
        // The rectangle is remembered from the press and the whole drag is measured against it, so
        // the curve keeps its mapping even if the list moves underneath.
        ui->curve_rect = w;
        settings_curve_set(row, w, pos);
        host_settings_apply(0);
      }
      break;
  }
  (void)settings_row_is_width;
  return 1;
}

// Ctrl+V: into the number entry, the text edit or the search field.
static void settings_paste(SettingsUi *ui, SettingsLayout *l, OverlayFonts fonts) {
  SettingsOverlay *o = &ui->overlay;
  // With a text row selected and no field open, the paste opens that row's editor first, so the
  // text lands there and not in the search.
  if (o->mode == SettingsMode_Settings && !ui->entry_active && !ui->edit_active && o->selected < l->count) {
    SettingRow rows[SETTINGS_ROW_MAX];
    settings_rows_filter(ui->source, settings_query(ui), rows);
    if (rows[o->selected].kind == SettingKind_Text && rows[o->selected].text_buffer) settings_start_edit(ui, &rows[o->selected]);
  }
  if (!overlay_host.clipboard_text) return;
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 text = overlay_host.clipboard_text(scope.arena);
  b32 search = !ui->entry_active && !ui->edit_active;
  for (u64 i = 0; i < text.size;) {
    UnicodeDecode d = utf8_decode_one(text.str + i, text.size - i);
    // Moves on by at least one byte even when the decoder reports no advance; otherwise such input
    // would keep this loop running forever.
    i += d.advance ? d.advance : 1;
    u32 c = d.codepoint;
    if (ui->entry_active) {
      if ((c >= '0' && c <= '9') || c == '-' || c == '.') textedit_insert_codepoint(settings_entry_field(ui), c);
    } else if (ui->edit_active) {
      textedit_insert_codepoint(settings_edit_field(ui), c);
    } else {
      textedit_insert_codepoint(settings_search_field(ui), c);
    }
  }
  // Called once after the loop, not per character. The flag was taken before the loop and says
  // whether the text went to the search.
  if (search && text.size) settings_search_changed(ui);
  arena_scope_end(scope);
  (void)fonts;
}

// The pointer moves: the scroll bar, a slider or a curve held by a drag.
static b32 settings_pointer_move(SettingsUi *ui, WindowEvent *e, SettingsLayout *l, f32 s, OverlayFonts fonts) {
  SettingsOverlay *o = &ui->overlay;
  if (o->scrollbar_drag) {
    // The pointer's travel is the list height less 20 units. With a height of 402 that is 382, so
    // a move of 191 shifts the offset by half of max_scroll. Measuring from the start of the drag
    // keeps rounding from adding up.
    o->scroll = o->drag_start_scroll + (e->position.y - o->drag_start_y) / fmaxf(1, (l->list.w - l->list.y) - 20 * s) * l->max_scroll;
    o->scroll = fminf(fmaxf(o->scroll, 0), l->max_scroll);
    o->scroll_spring.target = o->scroll;
    o->ensure_visible = 0;
    return 1;
  }
  if (!(ui->slider_drag || ui->curve_drag) || o->mode != SettingsMode_Settings) return 0;
  SettingRow rows[SETTINGS_ROW_MAX];
  u32 n = settings_rows_filter(ui->source, settings_query(ui), rows);
  u32 index = ui->slider_drag ? ui->slider_row : ui->curve_row;
  // The rows are filtered again for each move, so the remembered index is checked against the
  // present count and, below, the row's kind is checked before anything is written.
  if (index < n) {
    SettingRow *row = &rows[index];
    if (ui->slider_drag && row->kind == SettingKind_Slider && row->slider_value) {
      SettingsRowGeometry g = settings_row_geometry(row, settings_row_box(l, index, o->scroll), s, fonts.text);
      settings_slider_set(row, g.widget, e->position.x);
      host_settings_apply(0);
    }
    if (ui->curve_drag && row->kind == SettingKind_Curve) {
      settings_curve_set(row, ui->curve_rect, e->position);
      host_settings_apply(0);
    }
  }
  return 1;
}

// Typed text goes to the number entry (digits, sign, point), the text edit, or
// the search field; a key capture swallows it.
static b32 settings_text_input(SettingsUi *ui, u32 c) {
  SettingsOverlay *o = &ui->overlay;
  if (o->capturing) return 1;
  if (ui->entry_active) {
    if ((c >= '0' && c <= '9') || c == '-' || c == '.') textedit_insert_codepoint(settings_entry_field(ui), c);
    return 1;
  }
  if (ui->edit_active) {
    textedit_insert_codepoint(settings_edit_field(ui), c);
    return 1;
  }
  // Characters typed over an open dropdown are swallowed here, so they do not change the search
  // behind it.
  if (ui->dropdown.open) return 1;
  // The selection is reset only when the character was really taken, so a refused one leaves the
  // list where it was.
  if (textedit_insert_codepoint(settings_search_field(ui), c)) settings_search_changed(ui);
  return 1;
}

// A key while a binding is being captured: the capture takes it or refuses it.
static void settings_capture_press(SettingsUi *ui, u32 key, u32 mods) {
  SettingsOverlay *o = &ui->overlay;
  u32 result = settings_capture_key(ui->bindings, o->capture_command, mods, key);
  // Only Capture_Ended stops the capture. After a refused or ignored key it goes on waiting for
  // another one.
  if (result == Capture_Ended) o->capturing = 0;
  // Said for each key the capture answers (modifiers alone are ignored, silently).
  if (result == Capture_Ended) log_printf("[keybind] capture for %s ended\n", cmd_name(o->capture_command));
  if (result == Capture_Refused) log_printf("[keybind] capture for %s refused a key without Ctrl or Alt\n", cmd_name(o->capture_command));
}

// A key while a row's number entry or text edit is open: Enter stores the value
// and applies it; a key the field does not take (or a click) closes the field.
static void settings_field_press(SettingsUi *ui, u32 key, b32 ctrl, b32 shift, b32 alt) {
  SettingsOverlay *o = &ui->overlay;
  SettingRow rows[SETTINGS_ROW_MAX];
  // Commands mode has no rows to edit, so the count becomes 0, the row stays null, and a field
  // left open is closed just below.
  u32 n = o->mode == SettingsMode_Settings ? settings_rows_filter(ui->source, settings_query(ui), rows) : 0;
  SettingRow *row = o->selected < n ? &rows[o->selected] : 0;
  b32 entry = ui->entry_active;
  // Key codes from Key_LeftMouseButton upward are treated as presses of the pointer. The caller
  // reports the press as handled, so the click that closes a field does nothing else.
  if (!row || key >= Key_LeftMouseButton) {
    ui->entry_active = ui->edit_active = 0;
    return;
  }
  if (key == Key_Enter) {
    // An empty entry stores nothing and the old value stays. An entry with text is converted with
    // the row's minimum and maximum.
    if (entry && ui->entry_length && row->stepper_value) {
      *row->stepper_value = settings_number_entry_value(str8(ui->entry, ui->entry_length), row->stepper_min, row->stepper_max);
      host_settings_apply(1);
    }
    if (!entry && row->text_buffer && row->text_length && row->text_capacity) {
      // The capacity was checked to be non-zero above, so subtracting 1 cannot wrap around. With a
      // capacity of 64, at most 63 bytes are copied and the last place is left for the zero.
      u32 m = min_of(ui->edit_length, row->text_capacity - 1);
      memcpy(row->text_buffer, ui->edit, m);
      row->text_buffer[m] = 0;
      *row->text_length = m;
      host_settings_apply(1);
    }
    ui->entry_active = ui->edit_active = 0;
    return;
  }
  // A character key arrives first as a press the field may not take and only then as text. Without
  // the second test, that press would close the field before its character came.
  if (!textedit_key(entry ? settings_entry_field(ui) : settings_edit_field(ui), (KeyCode)key, ctrl, shift, alt) &&
      !settings_key_types(key, ctrl, alt)) {
    ui->entry_active = ui->edit_active = 0;
  }
}

// Keys of the list: moving the selection, Enter on a row or command, F2 to bind
// a command's keys. Returns 0 for a key that is not the list's.
static b32 settings_list_press(SettingsUi *ui, SettingsLayout *l, u32 key, b32 ctrl, f32 s, OverlayFonts fonts) {
  SettingsOverlay *o = &ui->overlay;
  u32 n = l->count;
  // Home and End belong to the list only with Ctrl; without it they fall through to the search
  // field. With no rows, these keys are still used up, which also avoids a remainder by zero
  // below.
  if (key == Key_Up || key == Key_Down || key == Key_PageUp || key == Key_PageDown || (ctrl && (key == Key_Home || key == Key_End))) {
    if (!n) return 1;
    // Up and Down wrap around: with 5 rows, Up from 0 goes to 4 and Down from 4 goes to 0. A
    // selection beyond the end, say 7, also goes to 4 on Up. Page Up and Page Down jump to the
    // ends.
    if (key == Key_Up) o->selected = o->selected == 0 || o->selected > n - 1 ? n - 1 : o->selected - 1;
    else if (key == Key_Down) o->selected = (o->selected + 1) % n;
    else if (key == Key_PageUp || key == Key_Home) o->selected = 0;
    else o->selected = n - 1;
    o->ensure_visible = 1;
    return 1;
  }
  if (key == Key_Enter) {
    if (!n || o->selected >= n) return 1;
    if (o->mode == SettingsMode_Commands) {
      CommandEntry entries[SETTINGS_COMMAND_MAX];
      settings_commands_filter(settings_query(ui), entries);
      settings_run_command(ui, entries[o->selected].id);
    } else {
      SettingRow rows[SETTINGS_ROW_MAX];
      settings_rows_filter(ui->source, settings_query(ui), rows);
      settings_activate_row(ui, &rows[o->selected], settings_row_box(l, o->selected, o->scroll), s, fonts);
    }
    return 1;
  }
  if (key == Key_F2 && o->mode == SettingsMode_Commands) {
    if (n && o->selected < n) {
      CommandEntry entries[SETTINGS_COMMAND_MAX];
      settings_commands_filter(settings_query(ui), entries);
      settings_start_capture(ui, entries[o->selected].id);
    }
    return 1;
  }
  return 0;
}

// Returns 1 when the overlay used the event and 0 when the caller may pass it on. Presses go
// through a fixed order: paste, key capture, F1 and Esc, an open field, the list, the mouse, and
// last the search field.
b32 settings_handle_event(SettingsUi *ui, WindowEvent *e, Vec4F32 window, f32 s, OverlayFonts fonts) {
  SettingsOverlay *o = &ui->overlay;
  if (!o->open) return 0;
  // The dropdown first.
  if (ui->dropdown.open) {
    MenuItem chosen = {};
    if (popup_handle_event(&ui->dropdown, e, s, &chosen)) {
      // Both id and context are checked because a choice may have the value 0 and is then known
      // only by its context, while the folder and remove items have only an id.
      if ((chosen.id || chosen.context) && !chosen.right_button) settings_dropdown_chosen(ui, &chosen);
      return 1;
    }
    if (e->kind == WindowEventKind_MouseMove) return 1;
  }
  // Scale 1 gives the full-size layout, so hit areas do not move while the opening animation runs.
  SettingsLayout l = settings_layout(ui, window, s, 1);
  b32 ctrl = (e->modifiers & WmModifier_Ctrl) != 0, shift = (e->modifiers & WmModifier_Shift) != 0;
  b32 alt = (e->modifiers & WmModifier_Alt) != 0;
  switch (e->kind) {
    case WindowEventKind_Scroll: {
      // A wheel delta of 120 moves 32 units at s 1, and a delta of 240 moves 64. The result is
      // clamped to the list, and ensure_visible is cleared so the selected row does not pull the
      // view back.
      f32 d = 32 * s * (e->delta.y / 120);
      if (ui->source->config->reverse_wheel) d = -d;
      o->scroll = fminf(fmaxf(o->scroll + d, 0), l.max_scroll);
      o->scroll_spring.target = o->scroll;
      o->ensure_visible = 0;
      return 1;
    }
    case WindowEventKind_Release: {
      if (e->key != Key_LeftMouseButton) return 0;
      b32 dragged = ui->slider_drag || ui->curve_drag;
      b32 any = dragged || o->scrollbar_drag;
      ui->slider_drag = ui->curve_drag = o->scrollbar_drag = 0;
      if (dragged) host_settings_apply(1);   // the drag applied live; it is saved once, here
      return any;
    }
    case WindowEventKind_MouseMove: return settings_pointer_move(ui, e, &l, s, fonts);
    case WindowEventKind_Text: return settings_text_input(ui, e->character);
    case WindowEventKind_Press: break;
    default: return 0;
  }
  u32 key = e->key;
  // Ctrl+V alone pastes: Ctrl+Shift+V is a chord of its own (a capture takes it)
  // and Ctrl+Alt+V is AltGr typing a character.
  if (key == Key_V && wm_modifier_bits(ctrl, shift, alt) == WmModifier_Ctrl && !ui->dropdown.open) {
    settings_paste(ui, &l, fonts);
    return 1;
  }
  // Comes before the other keys so that F1, Esc, Enter and the arrows reach the capture too
  // instead of acting on the overlay.
  if (o->capturing) {
    settings_capture_press(ui, key, (ctrl ? (u32)KeyMod_Ctrl : 0u) | (shift ? (u32)KeyMod_Shift : 0u) | (alt ? (u32)KeyMod_Alt : 0u));
    return 1;
  }
  if (key == Key_F1) {
    o->open = 0;
    return 1;
  }
  // Esc goes back one step at a time: it leaves an open number entry or text edit first, and only
  // the next press closes the overlay.
  if (key == Key_Esc && !ui->dropdown.open) {
    if (ui->entry_active) ui->entry_active = 0;
    else if (ui->edit_active) ui->edit_active = 0;
    else {
      settings_end_transients(ui);
      o->capturing = 0;
      o->open = 0;
    }
    return 1;
  }
  if (ui->entry_active || ui->edit_active) {
    settings_field_press(ui, key, ctrl, shift, alt);
    return 1;
  }
  // The list gets the key before the search field does, so the arrows and Enter act on the rows
  // while the search keeps the rest of the editing keys.
  if (settings_list_press(ui, &l, key, ctrl, s, fonts)) return 1;
  if (key == Key_LeftMouseButton) return settings_click(ui, &l, e->position, fonts);
  if (key >= Key_LeftMouseButton) return 0;
  u32 before = o->search_length;
  if (!textedit_key(settings_search_field(ui), (KeyCode)key, ctrl, shift, alt)) return 0;
  // Moving the cursor leaves the length unchanged and must not disturb the selection; only an edit
  // that changes the length sends the list back to its first row.
  if (o->search_length != before) {
    o->selected = 0;
    o->scroll_spring.target = 0;
    o->ensure_visible = 1;
  }
  return 1;
}

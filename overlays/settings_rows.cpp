#include "qor_core/base/base_fuzzy_rank.h"
#include "overlays/settings_rows.h"
#include "app/app_config_fields.h"
#include "overlays/overlay_host.h"
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

static ChoiceItem settings_cursor_shapes[] = {
  {str8_lit("Terminal Controlled"), 0}, {str8_lit("Block"), 1}, {str8_lit("Vertical Bar"), 2}, {str8_lit("Underline"), 3}};
static ChoiceItem settings_mod_keys[] = {
  {str8_lit("Alt"), 0}, {str8_lit("Super (Windows)"), 1}, {str8_lit("Ctrl"), 2}, {str8_lit("Disabled"), 3}};
static ChoiceItem settings_split_modes[] = {{str8_lit("Current Pane Shell"), 0}, {str8_lit("Default Shell"), 1}};

static SettingRow *row_new(SettingRow *rows, u32 *n, const char *title, const char *description, u32 kind) {
  SettingRow *r = &rows[(*n)++];
  memset(r, 0, sizeof(*r));
  r->title = str8_cstring(title);
  r->description = str8_cstring(description);
  r->kind = kind;
  return r;
}

// Rows that edit a configuration field take its range and reset value from the
// field table, so the Settings and the stored files agree on both.
static const ConfigField *row_field(u32 offset) {
  static const ConfigField none = {};   // never reached: a test walks every row to its field
  const ConfigField *f = config_field_at(offset);
  return f ? f : &none;
}

static void row_toggle(SettingRow *rows, u32 *n, const char *title, const char *description, AppConfig *c, u32 offset) {
  SettingRow *r = row_new(rows, n, title, description, SettingKind_Toggle);
  r->toggle_value = config_u32_at(c, offset);
  r->toggle_default = (u32)row_field(offset)->fresh;
}

static void row_slider(SettingRow *rows, u32 *n, const char *title, const char *description, AppConfig *c, u32 offset) {
  const ConfigField *f = row_field(offset);
  SettingRow *r = row_new(rows, n, title, description, SettingKind_Slider);
  r->slider_value = config_f32_at(c, offset);
  r->slider_min = f->lo;
  r->slider_max = f->hi;
  r->slider_default = f->fresh;
}

static void row_stepper(SettingRow *rows, u32 *n, const char *title, const char *description, AppConfig *c, u32 offset, f32 step) {
  const ConfigField *f = row_field(offset);
  SettingRow *r = row_new(rows, n, title, description, SettingKind_Stepper);
  r->stepper_value = config_f32_at(c, offset);
  r->stepper_min = f->lo;
  r->stepper_max = f->hi;
  r->stepper_step = step;
  r->stepper_default = f->fresh;
}

static void row_curve(SettingRow *rows, u32 *n, const char *title, const char *description, AppConfig *c, u32 stiffness, u32 damping) {
  SettingRow *r = row_new(rows, n, title, description, SettingKind_Curve);
  r->curve_stiffness = config_f32_at(c, stiffness);
  r->curve_damping = config_f32_at(c, damping);
  r->curve_default_stiffness = row_field(stiffness)->fresh;
  r->curve_default_damping = row_field(damping)->fresh;
}

static void row_choice(SettingRow *rows, u32 *n, const char *title, const char *description, AppConfig *c, u32 offset,
                       ChoiceItem *items, u32 count) {
  SettingRow *r = row_new(rows, n, title, description, SettingKind_Choice);
  r->choice_value = config_u32_at(c, offset);
  r->choice_default = (u32)row_field(offset)->fresh;
  r->choices = items;
  r->choice_count = count;
}

static void row_action(SettingRow *rows, u32 *n, const char *title, const char *description, u32 command) {
  SettingRow *r = row_new(rows, n, title, description, SettingKind_Action);
  r->command = command;
}

static const char *settings_state_text(u32 state) {
  switch (state) {
    case 1: return "Connecting";
    case 2: return "Connected";
    case 3: return "Server identity changed: remove it and add a new invitation";
    case 4: return "Error";
    default: return "Disconnected";
  }
}

// The servers as the list holds them now.
static void settings_servers_read(SettingsSource *src) {
  if (!overlay_host.remote_servers) return;
  src->server_count = min_of(overlay_host.remote_servers(src->servers, SETTINGS_SERVER_MAX), (u32)SETTINGS_SERVER_MAX);
}

u32 settings_rows_build(SettingsSource *src, SettingRow *rows) {
  settings_servers_read(src);
  AppConfig *c = src->config;
  SettingsLists *l = src->lists;
  u32 n = 0;
  row_toggle(rows, &n, "Show Tab Bar", "Toggle visibility of tab bars in terminal panels for a clean minimalist look.", c, CONFIG_FIELD(show_tabs));
  row_toggle(rows, &n, "Show Window Controls", "Display minimize, maximize and close buttons in the title bar (typically disabled on Linux).",
             c, CONFIG_FIELD(show_window_controls));
  row_slider(rows, &n, "Pane Spacing", "Adjust the gap spacing in pixels between split panels.", c, CONFIG_FIELD(pane_spacing));
  row_slider(rows, &n, "Vertical Split Width", "Column width (%). Minimum width applies; resized columns keep their size.",
             c, CONFIG_FIELD(column_width_percent));
  rows[n - 1].slider_shows_value = 1;
  row_choice(rows, &n, "Font", "The system-installed or user monospace / nerd font applied to the UI & terminal.", c, CONFIG_FIELD(font_choice_index),
             l->fonts, l->font_count);
  row_stepper(rows, &n, "Font Size", "Determines the scale and font point size of the whole UI.", c, CONFIG_FIELD(font_size), 1);
  row_slider(rows, &n, "Spacing", "Defines the space and cell line height multiplier.", c, CONFIG_FIELD(line_spacing));
  row_toggle(rows, &n, "Animations", "Applies animations to popups, split docking, and view scrolling.", c, CONFIG_FIELD(animations));
  row_toggle(rows, &n, "Cursor Particle Trails", "Typing and jumping leave dynamic railgun-spark particle trails behind the cursor.",
             c, CONFIG_FIELD(cursor_particles));
  row_toggle(rows, &n, "Smooth Cursor Motion", "All four cursor corners glide to their new place with critically damped motion.",
             c, CONFIG_FIELD(cursor_springs));
  row_choice(rows, &n, "Cursor Shape", "Follow the terminal application or override its cursor with a block, bar, or underline.",
             c, CONFIG_FIELD(cursor_shape), settings_cursor_shapes, 4);
  row_slider(rows, &n, "Cursor Jump Length", "Duration of the trailing edge on navigation and word-sized jumps.", c, CONFIG_FIELD(cursor_animation_length));
  row_slider(rows, &n, "Cursor Typing Length", "Duration of all four corners while typing one or two characters.",
             c, CONFIG_FIELD(cursor_short_animation_length));
  row_slider(rows, &n, "Cursor Trail Size", "Stretch during navigation: zero moves together, one places the leading edge immediately.",
             c, CONFIG_FIELD(cursor_trail_size));
  row_toggle(rows, &n, "Spring Animations", "Animate panel movement and scale, with a quick shrinking close. Requires Animations.",
             c, CONFIG_FIELD(panel_animations));
  row_curve(rows, &n, "Panel Motion Curve", "Drag the point: right is faster; above the guide adds bounce; on or below it has no bounce.",
            c, CONFIG_FIELD(panel_spring_stiffness), CONFIG_FIELD(panel_spring_damping));
  row_toggle(rows, &n, "Quake Console Animation", "Steps the quake flag with a spring; no drop-down console is drawn.",
             c, CONFIG_FIELD(quake_animation));
  row_choice(rows, &n, "Color Scheme", "Applies a color palette to all UI elements and terminal grids.", c, CONFIG_FIELD(theme_idx), l->themes,
             l->theme_count);
  rows[n - 1].keywords = str8_lit("Theme Colour");
  row_slider(rows, &n, "Background Opacity", "Lower values reveal the desktop. 100% preserves the theme background.", c, CONFIG_FIELD(background_opacity));
  rows[n - 1].keywords = str8_lit("Opacity Transparency Acrylic");
  row_choice(rows, &n, "Animated Background", "Moving gradient, floating orbs, or custom Shadertoy .glsl shaders behind the terminal.",
             c, CONFIG_FIELD(bg_effect), l->effects, l->effect_count);
  row_slider(rows, &n, "Effect Speed", "Speed multiplier for the animated background shader.", c, CONFIG_FIELD(bg_effect_speed));
  row_slider(rows, &n, "Effect Opacity", "Transparency / opacity of the background shader layer.", c, CONFIG_FIELD(bg_effect_opacity));
  row_toggle(rows, &n, "Reverse Scroll Direction", "Reverses the scroll direction in scrollable terminal views.", c, CONFIG_FIELD(reverse_wheel));
  row_toggle(rows, &n, "Smooth Scrolling", "Applies spring physics sub-pixel smooth glide scrolling to views and terminal.", c, CONFIG_FIELD(smooth_scroll));
  row_toggle(rows, &n, "Copy on Select", "Automatically copy highlighted terminal text to clipboard on mouse release.", c, CONFIG_FIELD(copy_on_select));
  row_toggle(rows, &n, "Right Click Paste", "Right-clicking in a terminal pane pastes clipboard text or images directly.",
             c, CONFIG_FIELD(right_click_paste));
  row_toggle(rows, &n, "URL Detection & Click", "Detect URLs in terminal output, underline on hover, and Ctrl+Click to open.",
             c, CONFIG_FIELD(url_detection));
  row_toggle(rows, &n, "Open URLs Without Ctrl", "Open detected URLs with a single mouse click instead of requiring Ctrl+Click.",
             c, CONFIG_FIELD(link_plain_click));
  row_toggle(rows, &n, "Font Ligatures", "Enable programming ligatures (==, !=, =>, etc.) for supported fonts.", c, CONFIG_FIELD(ligatures));
  row_choice(rows, &n, "ModKey Action", "Key held for fast panel drag-moving (Left Click) and resizing (Right Click).", c, CONFIG_FIELD(mod_key),
             settings_mod_keys, 4);
  row_choice(rows, &n, "Default Shell", "Default shell profile launched for new tabs and terminal sessions.", c, CONFIG_FIELD(default_shell_idx),
             l->shells, l->shell_count);
  rows[n - 1].keywords = str8_lit("Shell Profile");
  row_choice(rows, &n, "Split Shell Mode", "Choose whether a new split uses this pane's shell or the default shell.", c, CONFIG_FIELD(split_shell_mode),
             settings_split_modes, 2);
  row_toggle(rows, &n, "Run in Background on Close",
             "Keep child terminals, compilers, and agent tasks running in background when closing the window.", c, CONFIG_FIELD(background_on_close));
  row_action(rows, &n, "Quit Velto", "Completely exit the application and terminate all background processes.", Cmd_App_Quit);
  rows[n - 1].shortcut = str8_lit("Ctrl+Shift+Q");
  SettingRow *text = row_new(rows, &n, "Remote servers",
                             "Paste a velto:// invitation. The server pin is checked before the identity is saved.", SettingKind_Text);
  if (src->invitation && src->invitation_length) {
    text->text_buffer = src->invitation;
    text->text_length = src->invitation_length;
    text->text_capacity = SETTINGS_INVITATION_CAPACITY;
  }
  row_action(rows, &n, "Add remote server",
             "Enroll the invitation and protect the Windows identity; token or pin errors remain visible for retry.", Cmd_Remote_AddInvitation);
  row_action(rows, &n, "Reconnect remote servers", "Reconnect authorized servers; a changed pin requires a new invitation.", Cmd_Remote_ReconnectAll);
  for (u32 i = 0; i < src->server_count && i < SETTINGS_SERVER_MAX; i += 1) {
    SettingsServer *sv = &src->servers[i];
    snprintf(src->server_title[i], sizeof(src->server_title[i]), "Remote server: %.*s", (int)sv->name.size, (const char *)sv->name.str);
    snprintf(src->server_description[i], sizeof(src->server_description[i]), "%.*s:%u \xC2\xB7 %s", (int)sv->host.size,
             (const char *)sv->host.str, sv->port, settings_state_text(sv->state));
    if (n < SETTINGS_ROW_MAX) row_action(rows, &n, src->server_title[i], src->server_description[i], Cmd_Remote_Reconnect_First + i);
    // The remove row names its server (two servers must not give two equal
    // rows); Enter asks before it removes (settings_overlay.cpp).
    snprintf(src->remove_title[i], sizeof(src->remove_title[i]), "Remove remote server: %.*s", (int)sv->name.size,
             (const char *)sv->name.str);
    snprintf(src->remove_description[i], sizeof(src->remove_description[i]), "%.*s:%u \xC2\xB7 server id %llu",
             (int)sv->host.size, (const char *)sv->host.str, sv->port, (unsigned long long)sv->server_id);
    if (n < SETTINGS_ROW_MAX) row_action(rows, &n, src->remove_title[i], src->remove_description[i], Cmd_Remote_Remove_First + i);
  }
  if (n < SETTINGS_ROW_MAX) row_action(rows, &n, "Open Theme Folder", "Open the themes folder to add or edit custom JSON color schemes.", Cmd_Open_ThemesFolder);
  if (n < SETTINGS_ROW_MAX) row_action(rows, &n, "Open Shaders Folder", "Open the shaders folder to add custom Shadertoy (.glsl) files.", Cmd_Open_ShadersFolder);
  return n;
}

u32 settings_commands_build(CommandEntry *entries) {
  u32 n = 0;
  for (u32 i = 0; i < command_table_count && n < SETTINGS_COMMAND_MAX; i += 1) {
    const CommandRow *row = &command_table[i];
    if (!row->palette) continue;
    entries[n++] = CommandEntry{row->id, row->category, str8_cstring(row->title), str8_cstring(row->description),
                                str8_cstring(row->keywords)};
  }
  return n;
}

String8 settings_category_label(u32 category) {
  static const char *labels[] = {"QUICK", "TABS", "SPLITS", "TERMINAL", "CLIPBOARD", "SESSION", "THEMES"};
  return str8_cstring(category < 7 ? labels[category] : "ACTION");
}

b32 settings_rank(String8 query, String8 title, String8 keywords, String8 description, s32 *score) {
  FuzzyMatch best = fuzzy_score_best(query, title, description);
  FuzzyMatch other;
  // Another name of the row ranks as a name, just below the title itself.
  if (keywords.size && fuzzy_score(query, keywords, &other) && (!best.matched || other.score + 20 > best.score)) {
    best.matched = 1;
    best.score = other.score + 20;
  }
  *score = best.score;
  return best.matched;
}

u32 settings_rows_filter(SettingsSource *src, String8 query, SettingRow *out) {
  SettingRow all[SETTINGS_ROW_MAX + SETTINGS_COMMAND_MAX];
  FuzzyRanked ranked[SETTINGS_ROW_MAX + SETTINGS_COMMAND_MAX];
  u32 count = settings_rows_build(src, all), settings = count, n = 0;
  if (query.size) {
    CommandEntry commands[SETTINGS_COMMAND_MAX];
    u32 command_count = settings_commands_build(commands);
    for (u32 i = 0; i < command_count; i += 1) {
      SettingRow *r = &all[count++];
      *r = SettingRow{};
      r->kind = SettingKind_Action;
      r->command = commands[i].id;
      r->title = commands[i].title;
      r->description = commands[i].description;
      r->keywords = commands[i].keywords;
    }
  }
  for (u32 i = 0; i < count; i += 1) {
    s32 score = 0;
    if (query.size && !settings_rank(query, all[i].title, all[i].keywords, all[i].description, &score)) continue;
    // In Settings a command ranks one tier below a setting matched the same way.
    if (i >= settings) score -= (s32)FUZZY_TIER_SPAN;
    ranked[n++] = FuzzyRanked{score, i};
  }
  fuzzy_rank_sort(ranked, n);
  n = min_of(n, (u32)SETTINGS_ROW_MAX);
  for (u32 i = 0; i < n; i += 1) out[i] = all[ranked[i].index];
  return n;
}

u32 settings_commands_filter(String8 query, CommandEntry *out) {
  CommandEntry all[SETTINGS_COMMAND_MAX];
  FuzzyRanked ranked[SETTINGS_COMMAND_MAX];
  u32 count = settings_commands_build(all), n = 0;
  for (u32 i = 0; i < count && n < SETTINGS_COMMAND_MAX; i += 1) {
    s32 score = 0;
    if (query.size && !settings_rank(query, all[i].title, all[i].keywords, all[i].description, &score)) continue;
    ranked[n++] = FuzzyRanked{score, i};
  }
  fuzzy_rank_sort(ranked, n);
  for (u32 i = 0; i < n; i += 1) out[i] = all[ranked[i].index];
  return n;
}

void settings_row_apply(SettingsSource *src, SettingRow *row) {
  switch (row->kind) {
    case SettingKind_Toggle:
      if (row->toggle_value) *row->toggle_value = row->toggle_default;
      break;
    case SettingKind_Stepper:
      if (row->stepper_value) *row->stepper_value = row->stepper_default;
      break;
    case SettingKind_Slider:
      if (row->slider_value) *row->slider_value = row->slider_default;
      break;
    case SettingKind_Choice:
      if (row->choice_value) {
        *row->choice_value = row->choice_default;
        if (src && row->choice_value == &src->config->default_shell_idx && overlay_host.profile_set_default) {
          overlay_host.profile_set_default(row->choice_default);
        }
      }
      break;
    case SettingKind_Text:
      if (row->text_buffer && row->text_length && row->text_capacity) {
        u64 n = min_of(row->text_default.size, (u64)row->text_capacity - 1);
        if (n) memcpy(row->text_buffer, row->text_default.str, n);
        row->text_buffer[n] = 0;
        *row->text_length = (u32)n;
      }
      break;
    case SettingKind_Curve:
      if (row->curve_stiffness) *row->curve_stiffness = row->curve_default_stiffness;
      if (row->curve_damping) *row->curve_damping = row->curve_default_damping;
      break;
    default: break;
  }
  host_settings_apply(1);
}

b32 settings_row_differs(const SettingRow *row) {
  switch (row->kind) {
    case SettingKind_Toggle: return row->toggle_value && *row->toggle_value != row->toggle_default;
    case SettingKind_Choice: return row->choice_value && *row->choice_value != row->choice_default;
    case SettingKind_Stepper: return row->stepper_value && fabsf(*row->stepper_value - row->stepper_default) > 0.01f;
    case SettingKind_Slider: return row->slider_value && fabsf(*row->slider_value - row->slider_default) > 0.01f;
    case SettingKind_Text:
      return row->text_buffer && row->text_length &&
             !str8_matches(str8((const u8 *)row->text_buffer, *row->text_length), row->text_default, 0);
    case SettingKind_Curve:
      return row->curve_stiffness && row->curve_damping &&
             (fabsf(*row->curve_stiffness - row->curve_default_stiffness) > 0.01f ||
              fabsf(*row->curve_damping - row->curve_default_damping) > 0.01f);
    default: return 0;
  }
}

void settings_theme_choices_build(SettingsLists *lists, const Theme *user_themes, u32 user_theme_count) {
  u32 n = 0;
  for (u32 i = 0; i < THEME_BUILTIN_COUNT; i += 1) lists->themes[n++] = ChoiceItem{theme_builtin_label(i), i};
  for (u32 i = 0; i < user_theme_count && n < CHOICE_THEME_MAX; i += 1) lists->themes[n++] = ChoiceItem{user_themes[i].name, 12 + i};
  lists->theme_count = n;
}

void settings_effect_choices_build(SettingsLists *lists, const String8 *shader_names, const String8 *shader_files, u32 shader_count) {
  u32 n = 0;
  lists->effects[n++] = ChoiceItem{str8_lit("Off"), 0};
  lists->effects[n++] = ChoiceItem{str8_lit("Animated Gradient"), 1};
  lists->effects[n++] = ChoiceItem{str8_lit("Moving Orbs"), 2};
  for (u32 i = 0; i < n; i += 1) lists->effect_files[i] = str8_empty();
  for (u32 i = 0; i < shader_count && n < CHOICE_EFFECT_MAX; i += 1) {
    lists->effect_files[n] = shader_files ? shader_files[i] : str8_empty();
    lists->effects[n++] = ChoiceItem{shader_names[i], 3 + i};
  }
  lists->effect_count = n;
}

void settings_shell_choices_build(SettingsLists *lists, const String8 *profile_names, u32 profile_count) {
  u32 n = 0;
  for (u32 i = 0; i < profile_count && i < CHOICE_SHELL_MAX; i += 1) lists->shells[n++] = ChoiceItem{profile_names[i], i};
  lists->shell_count = n;
}

void settings_font_choices_build(SettingsLists *lists, const String8 *family_names, u32 family_count) {
  u32 n = 0;
  for (u32 i = 0; i < family_count && i < CHOICE_FONT_MAX; i += 1) lists->fonts[n++] = ChoiceItem{family_names[i], i};
  lists->font_count = n;
}

f32 settings_number_entry_value(String8 text, f32 minimum, f32 maximum) {
  char buffer[32];
  u64 n = min_of(text.size, (u64)sizeof(buffer) - 1);
  if (n) memcpy(buffer, text.str, n);
  buffer[n] = 0;
  // strtod reads the longest leading decimal number; hex and exponents are not numbers here.
  u64 end = 0;
  if (end < n && (buffer[end] == '-' || buffer[end] == '+')) end += 1;
  while (end < n && buffer[end] >= '0' && buffer[end] <= '9') end += 1;
  if (end < n && buffer[end] == '.') {
    end += 1;
    while (end < n && buffer[end] >= '0' && buffer[end] <= '9') end += 1;
  }
  buffer[end] = 0;
  f32 v = (f32)strtod(buffer, 0);
  if (!(v == v)) v = 0;
  if (v < minimum) v = minimum;
  if (v > maximum) v = maximum;
  return v;
}

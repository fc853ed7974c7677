// The two tables of the Settings and Commands overlay: the settings rows (each
// edits one field of the AppConfig or runs a command) and the command palette
// entries, built afresh whenever they are shown, their filter, resetting a row,
// and the choice lists (themes, effects, shells, fonts) that choice rows offer.
#pragma once
#include "qor_core/base/base_inc.h"
#include "app/app_config.h"
#include "app/app_commands.h"
#include "appearance/theme.h"

enum : u32 {
  SETTINGS_ROW_MAX = 96,
  SETTINGS_COMMAND_MAX = 64,
  SETTINGS_FIXED_ROWS = 37,
  SETTINGS_SERVER_MAX = 16,
  CHOICE_THEME_MAX = 44,
  CHOICE_EFFECT_MAX = 36,
  CHOICE_SHELL_MAX = 128,
  CHOICE_FONT_MAX = 256,
  SETTINGS_INVITATION_CAPACITY = 1024,
};

enum : u32 {
  SettingKind_Action = 0,
  SettingKind_Toggle = 1,
  SettingKind_Stepper = 2,
  SettingKind_Slider = 3,
  SettingKind_Choice = 4,
  SettingKind_Text = 5,
  SettingKind_Curve = 6,
};

struct ChoiceItem {
  String8 label;
  u32 value;
};

struct SettingRow {
  u32 command;
  String8 title;
  String8 description;
  String8 shortcut;
  String8 keywords;     // other names the row is searched by (never drawn)
  u32 kind;
  u32 *toggle_value;
  u32 toggle_default;
  f32 *stepper_value;
  f32 stepper_min, stepper_max, stepper_step, stepper_default;
  f32 *slider_value;
  f32 slider_min, slider_max, slider_default;
  u32 slider_shows_value;   // the value as a percent left of the slider
  u32 *choice_value;
  u32 choice_default;
  ChoiceItem *choices;
  u32 choice_count;
  char *text_buffer;
  u32 *text_length;
  u32 text_capacity;
  String8 text_default;
  f32 *curve_stiffness, *curve_damping;
  f32 curve_default_stiffness, curve_default_damping;
};

// One palette row: a view of a command table row.
struct CommandEntry {
  u32 id;
  u32 category;
  String8 title;
  String8 description;
  String8 keywords;     // other words the row is found by (never drawn)
};

// The choice lists; labels point at text that outlives the list.
struct SettingsLists {
  ChoiceItem themes[CHOICE_THEME_MAX];
  u32 theme_count;
  ChoiceItem effects[CHOICE_EFFECT_MAX];
  String8 effect_files[CHOICE_EFFECT_MAX];   // the shader's file name; empty for the built-in effects
  u32 effect_count;
  ChoiceItem shells[CHOICE_SHELL_MAX];
  String8 shell_badges[CHOICE_SHELL_MAX];    // what the dropdown shows beside each shell
  Vec4F32 shell_accents[CHOICE_SHELL_MAX];
  u64 shell_icons[CHOICE_SHELL_MAX];
  u32 shell_icon_w[CHOICE_SHELL_MAX], shell_icon_h[CHOICE_SHELL_MAX];
  u32 shell_count;
  ChoiceItem fonts[CHOICE_FONT_MAX];
  u32 font_count;
};

// One remote server as its two settings rows show it.
struct SettingsServer {
  String8 name;
  String8 host;
  u32 port;
  u32 state;      // 1 Connecting, 2 Connected, 3 identity changed, 4 Error, else Disconnected
  u64 server_id;  // what a remove row's question names, whatever the list's order by then
};

// What the tables point into: the configuration, the lists, the invitation text
// (the application's buffer, which the "Add remote server" command enrols) and
// the remote servers with the title and description buffers of their rows. When
// the host offers the servers list, every build reads the servers from it afresh.
struct SettingsSource {
  AppConfig *config;
  SettingsLists *lists;
  char *invitation;           // SETTINGS_INVITATION_CAPACITY bytes
  u32 *invitation_length;
  SettingsServer servers[SETTINGS_SERVER_MAX];
  u32 server_count;
  char server_title[SETTINGS_SERVER_MAX][128];
  char server_description[SETTINGS_SERVER_MAX][192];
  char remove_title[SETTINGS_SERVER_MAX][128];
  char remove_description[SETTINGS_SERVER_MAX][192];
};

u32 settings_rows_build(SettingsSource *src, SettingRow *rows);
// The rows the query matches, best first (fuzzy ranking over the title and its
// other names, then the description); ties and an empty query keep table order.
// A query also finds the palette's commands, as action rows ranked among the
// settings, so a search for what a command does finds it from Settings too.
u32 settings_rows_filter(SettingsSource *src, String8 query, SettingRow *out);
// The palette: the command table's palette rows, in table order.
u32 settings_commands_build(CommandEntry *entries);
u32 settings_commands_filter(String8 query, CommandEntry *out);
// A row's rank for the query: matched 0 or 1, and the score that orders it.
b32 settings_rank(String8 query, String8 title, String8 keywords, String8 description, s32 *score);
String8 settings_category_label(u32 category);
// Puts a row back to its default and applies (and saves) the configuration.
void settings_row_apply(SettingsSource *src, SettingRow *row);
// 1 when the row's value differs from its default (the reset arrow shows).
b32 settings_row_differs(const SettingRow *row);

// Choice lists.
void settings_theme_choices_build(SettingsLists *lists, const Theme *user_themes, u32 user_theme_count);
void settings_effect_choices_build(SettingsLists *lists, const String8 *shader_names, const String8 *shader_files, u32 shader_count);
void settings_shell_choices_build(SettingsLists *lists, const String8 *profile_names, u32 profile_count);
void settings_font_choices_build(SettingsLists *lists, const String8 *family_names, u32 family_count);

// The number entry's value: the longest leading decimal number (0 when none),
// clamped to the range.
f32 settings_number_entry_value(String8 text, f32 minimum, f32 maximum);

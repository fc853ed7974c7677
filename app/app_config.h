// AppConfig: the user's settings, stored whole in config.bin and, for most of
// its fields, in the readable config.json (read second, so it wins). Each field's
// fresh value, range and stored forms are one row of app_config_fields.h.
#pragma once
#include "qor_core/base/base_inc.h"
#include "session/file_keep.h"

enum : u32 {
  CONFIG_BIN_VERSION = 14,
  CONFIG_BIN_SIZE = 512,
  CONFIG_RECORD_SIZE = 504,
  CONFIG_NAME_CAPACITY = 64,
  CONFIG_JSON_MAX_BYTES = 65535,
  CONFIG_BG_EFFECT_MAX = 64,
};

// The record is written to config.bin as it is: its layout is the file format.
struct AppConfig {
  f32 font_size;                          // 0
  f32 line_spacing;                       // 4
  u32 font_choice_index;                  // 8
  char font_name[CONFIG_NAME_CAPACITY];   // 12
  u32 font_name_len;                      // 76
  u32 animations;                         // 80
  u32 cursor_particles;                   // 84
  u32 cursor_springs;                     // 88
  u32 panel_animations;                   // 92
  u32 quake_animation;                    // 96
  u32 cursor_shape;                       // 100
  f32 panel_spring_stiffness;             // 104
  f32 panel_spring_damping;               // 108
  u32 theme_idx;                          // 112
  f32 background_opacity;                 // 116
  f32 reserved_120;                       // 120  stored and kept in range, never read
  u32 reserved_124;                       // 124
  f32 see_through_colors[8][4];           // 128  RGBA; cell backgrounds of these colours take background_opacity
  u32 see_through_count;                  // 256
  f32 pane_spacing;                       // 260
  f32 cursor_animation_length;            // 264
  u32 bg_effect;                          // 268
  f32 bg_effect_speed;                    // 272
  f32 bg_effect_opacity;                  // 276
  char bg_shader_name[CONFIG_NAME_CAPACITY];  // 280
  u32 bg_shader_name_len;                 // 344
  f32 cursor_short_animation_length;      // 348
  u32 show_window_controls;               // 352
  f32 cursor_trail_size;                  // 356
  u8 reserved_360[12];                    // 360
  f32 column_width_percent;               // 372
  u32 paste_confirm_multiline;            // 376  ask before pasting several lines outside bracketed paste
  u8 reserved_380[4];                     // 380
  u32 link_plain_click;                   // 384
  u32 reverse_wheel;                      // 388
  u32 smooth_scroll;                      // 392
  u32 reserved_396;                       // 396
  u32 show_tabs;                          // 400
  u32 copy_on_select;                     // 404
  u32 right_click_paste;                  // 408
  u32 url_detection;                      // 412
  u32 ligatures;                          // 416
  u32 mod_key;                            // 420
  u32 default_shell_idx;                  // 424
  char default_shell_name[CONFIG_NAME_CAPACITY];  // 428
  u32 default_shell_name_len;             // 492
  u32 split_shell_mode;                   // 496
  u32 background_on_close;                // 500
};
static_assert(sizeof(AppConfig) == CONFIG_RECORD_SIZE, "AppConfig is stored byte for byte in config.bin");
static_assert(offsetof(AppConfig, pane_spacing) == 260, "config.bin layout");
static_assert(offsetof(AppConfig, column_width_percent) == 372, "config.bin layout");
static_assert(offsetof(AppConfig, default_shell_name) == 428, "config.bin layout");

// What loading found in one configuration file, for the run log and the tests.
struct ConfigFileNote {
  b32 found;                   // the file exists
  b32 used;                    // its values were taken (all of them, or the sound ones)
  b32 clean;                   // found, used, and nothing in it was refused or ignored
  b32 held;                    // found but not read: another program holds it (not damaged; left as it is)
  FileKeptNote keep;           // whether a copy of it now lies beside it, and under which name
  char problem[160];           // the first thing that was wrong; empty when clean
};
struct ConfigLoadReport {
  ConfigFileNote bin;
  ConfigFileNote json;
};

// The fresh configuration app_main starts from before loading.
void config_set_defaults(AppConfig *config, b32 no_animations);
// The configuration folder: %APPDATA%\Velto, or .\Velto when APPDATA is unset or empty.
String8 config_folder(Arena *arena);

// Reads config.bin then config.json from `folder`; returns 1 when config.json was
// opened, else 1 when config.bin was read, else 0. A file that did not load
// cleanly is logged and kept beside it as config.bin.bad / config.json.bad (or
// ".bad.2" and on: an earlier kept copy is never replaced) before anything can
// be written over it; the files are otherwise left as they are.
b32 config_load_from(String8 folder, AppConfig *config, ConfigLoadReport *report = 0);
b32 config_load(AppConfig *config, ConfigLoadReport *report = 0);
// Applies a config.json text: 0 (record untouched) when either argument is
// missing or the text is not one JSON object, else 1. Keys that are unknown, of
// the wrong kind or out of range are ignored one by one; the first of them is
// described in `problem` when given.
b32 config_read_json(const char *text, AppConfig *config);
b32 config_read_json_text(String8 text, AppConfig *config, char *problem, u32 problem_capacity);
// Migrates and validates a config.bin image; 0 (record untouched) when it is not one.
b32 config_read_bin(String8 data, AppConfig *config);
String8 config_write_bin(Arena *arena, AppConfig *config);
// config.json: valid JSON whatever the record holds (names escaped, bytes that
// are not UTF-8 replaced by U+FFFD, on/off fields written as 0 or 1).
String8 config_write_json(Arena *arena, AppConfig *config);
// Writes config.bin and config.json (each through a checked temporary file);
// 0 when either could not be written, the first named in `problem` with its reason.
b32 config_save_to(String8 folder, AppConfig *config, char *problem = 0, u32 problem_capacity = 0);
b32 config_save(AppConfig *config, char *problem = 0, u32 problem_capacity = 0);

// The record as config.bin and config.json hold it, so that a save can be
// skipped when nothing changed. `known` is 0 while the files do not hold a
// whole record (one is missing or did not load cleanly): the next save writes.
struct ConfigStored {
  AppConfig record;
  b32 known;
  b32 failed;                  // the last save could not write a file; `problem` names it and why
  char problem[160];
};
// After loading: the loaded record, known when both files loaded cleanly or
// one was held by another program (so that an unchanged configuration is never
// written over a file that was not read).
void config_stored_after_load(ConfigStored *stored, AppConfig *config, ConfigLoadReport *report);
// Saves only when `config` differs from what the files hold; returns 1 when it
// tried. A failed save sets `failed` and leaves the files unknown, so every later
// call tries again until one succeeds.
b32 config_save_if_changed(AppConfig *config, ConfigStored *stored);

// Colour themes: the twelve built-in themes, the user's theme files (small JSON
// texts in the `themes` folder of the configuration folder) and their reader.
// UI thread only.
#pragma once
#include "qor_core/base/base_inc.h"

enum : u32 {
  THEME_BUILTIN_COUNT = 12,
  THEME_USER_MAX = 32,
  THEME_FILE_MAX_BYTES = 65536,
  THEME_NAME_MAX = 63,
};

// Every colour is RGBA in 0..1 (sRGB as the theme file writes it); alpha is 1
// except for the selection. Copies made for workspaces may stop after `ansi`.
struct Theme {
  String8 name;               // constant text for built-ins, an arena copy for user themes
  Vec4F32 bg, bg_dark, bg_light, fg, fg_dim, cursor, selection, border_active, border_inactive;
  Vec4F32 ansi[16];
  char name_buffer[64];       // the name read from a theme file, NUL-terminated
};

// Built-in themes; each sets the name and the 25 colours and returns `theme`.
Theme *theme_init_gruvbox_dark(Theme *theme);
Theme *theme_init_tokyo_night(Theme *theme);
Theme *theme_init_catppuccin_mocha(Theme *theme);
Theme *theme_init_one_dark_pro(Theme *theme);
Theme *theme_init_nord_dark(Theme *theme);
Theme *theme_init_solarized_dark(Theme *theme);
Theme *theme_init_cyberpunk_neon(Theme *theme);
Theme *theme_init_just_black(Theme *theme);
Theme *theme_init_vesper_black(Theme *theme);
Theme *theme_init_abyss_oled(Theme *theme);
Theme *theme_init_gruvbox_pitch_black(Theme *theme);
// Built-in theme `index` (0..11, in the settings' order, Monokai Pro at 6); an
// index beyond the table gives theme 0.
Theme *theme_init_builtin(Theme *theme, u32 index);
// The text shown for built-in theme `index` in the settings' theme list ("" beyond 11).
String8 theme_builtin_label(u32 index);

// Reads the colour of `key` ("bg", "ansi_3", ...) from a theme file text: the
// first "key" anywhere, then ':', then a quoted value of six hex digits after an
// optional '#'. False when the key, the ':' or the quote is missing or the text
// ends within the six digits.
b32 theme_parse_color(String8 text, String8 key, Vec4F32 *out, f32 alpha);
// Parses a whole theme file text; "name", "bg" and "fg" are required, the other
// colours take their documented defaults. False for an invalid file.
b32 theme_parse_json(String8 text, Theme *out);

// A theme file the last load refused, with the reason; the file is left as it is.
struct ThemeRefusal {
  char file_name[96];
  char reason[64];
};
// The files the last theme_load_themes_from_folder refused (at most THEME_USER_MAX).
u32 theme_refusals(const ThemeRefusal **out);

// Loads the theme files of %APPDATA%\Velto\themes (the current folder standing in
// for %APPDATA%) into `table` (room for 32), creating the folder when missing.
// Unreadable, empty, oversized and invalid files are skipped and listed by
// theme_refusals. Returns the count.
u32 theme_load_user_themes(Arena *arena, Theme *table);
// The same for a given folder (which must exist).
u32 theme_load_themes_from_folder(Arena *arena, String8 folder, Theme *table);
// %APPDATA%\Velto\themes on the arena.
String8 theme_user_folder(Arena *arena);

// The example theme file "example-rose-pine.json" (LF line ends) and its writer,
// which writes it into `folder` when no file of that name exists (text mode:
// CRLF on Windows). Returns 1 when the file exists afterwards.
String8 theme_example_file_text(Arena *arena);
b32 theme_write_example_file(String8 folder);

// Names of the ".json" files (not directories) in `folder`, in the system's
// listing order; platform-specific.
String8Chain theme_list_json_files(Arena *arena, String8 folder);

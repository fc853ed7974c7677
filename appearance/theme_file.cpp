// Theme files: the colour reader, the file parser and the loading of the
// user's themes folder.
#include "theme.h"

#if defined(_WIN32)
// Reads theme files by searching their text for quoted keys, without building a JSON tree, and
// loads a folder of them into a caller's table. theme_load_user_themes finds and creates the
// folder, theme_load_themes_from_folder reads each listed file and theme_parse_json fills a Theme
// from it. Files that fail are logged and kept in a static refusal list, which the next load
// clears. The last part builds an example file and writes it when it is absent.
#define THEME_PATH_SEPARATOR "\\"
#else
#define THEME_PATH_SEPARATOR "/"
#endif

// Position of `c` at or after `from`, or text.size.
static u64 theme_find_char(String8 text, u64 from, u8 c) {
  // Returning text.size for a miss lets callers test with one comparison and start a further
  // search at that position without reading past the end.
  for (u64 i = from; i < text.size; i += 1) if (text.str[i] == c) return i;
  return text.size;
}

// Position just after the first occurrence of the key in double quotes, or 0.
static u64 theme_find_quoted_key(String8 text, String8 key) {
  // The bound counts the key and its two quotes, so the closing quote at i + key.size + 1 is
  // inside the text.
  for (u64 i = 0; i + key.size + 2 <= text.size; i += 1) {
    // Requiring both quotes keeps a search for "bg" from stopping at "bg_dark".
    if (text.str[i] == '"' && text.str[i + key.size + 1] == '"' && memcmp(text.str + i + 1, key.str, key.size) == 0) {
      return i + key.size + 2;
    }
  }
  // 0 can stand for "not found" because a match ends at position 2 or later.
  return 0;
}

static u32 theme_hex_digit(u8 c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;   // anything else counts as 0
}

static Vec4F32 theme_color_from_rgb(u32 rgb, f32 alpha) {
  return vec4_make((f32)((rgb >> 16) & 0xFF) / 255.f, (f32)((rgb >> 8) & 0xFF) / 255.f, (f32)(rgb & 0xFF) / 255.f,
                   alpha);
}

// Writes to out only on success, and theme_parse_json relies on that to keep a default already
// stored there. In the text "bg": "#191724" with its quotes, the key ends at 4, the colon is at 4,
// the quote at 6 and the digits start at 8, giving 0x191724.
b32 theme_parse_color(String8 text, String8 key, Vec4F32 *out, f32 alpha) {
  u64 at = theme_find_quoted_key(text, key);
  if (!at) return 0;
  u64 colon = theme_find_char(text, at, ':');
  if (colon >= text.size) return 0;
  u64 quote = theme_find_char(text, colon + 1, '"');
  if (quote >= text.size) return 0;
  u64 p = quote + 1;
  if (p < text.size && text.str[p] == '#') p += 1;
  // Six characters must remain, since the loop below reads them without further checks.
  if (p + 6 > text.size) return 0;
  u32 rgb = 0;
  for (u32 i = 0; i < 6; i += 1) rgb = (rgb << 4) | theme_hex_digit(text.str[p + i]);
  *out = theme_color_from_rgb(rgb, alpha);
  return 1;
}

// Reads the palette from an "ansi" array of quoted colours. It stops quietly at the first sign of
// the end, so an array of five entries replaces ansi 0 to 4 and leaves the others as they were.
static void theme_read_ansi_array(String8 text, Theme *theme) {
  u64 at = theme_find_quoted_key(text, str8_lit("ansi"));
  if (!at) return;
  u64 open = theme_find_char(text, at, '[');
  if (open >= text.size) return;
  u64 close = theme_find_char(text, open + 1, ']');
  u64 pos = open + 1;
  for (u32 entry = 0; entry < 16; entry += 1) {
    u64 q0 = theme_find_char(text, pos, '"');
    // A quote after the ']' belongs to some later key and must not be taken as a colour.
    if (q0 >= text.size || close < q0) return;
    u64 q1 = theme_find_char(text, q0 + 1, '"');
    if (q1 >= text.size) return;
    u64 p = q0 + 1;
    if (p < q1 && text.str[p] == '#') p += 1;
    u32 rgb = 0;
    // Reading ends at the closing quote, so a short value fills the low digits: "#12" gives
    // 0x000012.
    for (u32 i = 0; i < 6 && p + i < q1; i += 1) rgb = (rgb << 4) | theme_hex_digit(text.str[p + i]);
    theme->ansi[entry] = theme_color_from_rgb(rgb, 1);
    // Continues behind the closing quote; otherwise it would be taken as the opening quote of the
    // next entry.
    pos = q1 + 1;
  }
}

static Vec4F32 theme_scaled(Vec4F32 c, f32 k, f32 alpha) { return vec4_make(c.x * k, c.y * k, c.z * k, alpha); }

// Keys may come in any order, because each is searched from the start of the text. On failure out
// has already been cleared and may be partly filled, so its content counts only when 1 is
// returned.
b32 theme_parse_json(String8 text, Theme *out) {
  if (!text.str || !out) return 0;
  memset(out, 0, sizeof(*out));

  u64 at = theme_find_quoted_key(text, str8_lit("name"));
  if (!at) return 0;
  u64 colon = theme_find_char(text, at, ':');
  if (colon >= text.size) return 0;
  u64 q0 = theme_find_char(text, colon + 1, '"');
  if (q0 >= text.size) return 0;
  u64 q1 = theme_find_char(text, q0 + 1, '"');
  if (q1 >= text.size) return 0;
  // Cuts a long name to 63 bytes, which leaves the last byte of name_buffer for the NUL.
  u64 name_size = min_of(q1 - q0 - 1, (u64)THEME_NAME_MAX);
  if (name_size == 0) return 0;
  memcpy(out->name_buffer, text.str + q0 + 1, name_size);
  out->name_buffer[name_size] = 0;
  // The name points into this very record. A plain copy of the Theme would still point at the old
  // record's buffer, which is why the loader replaces the name before storing it.
  out->name = str8((u8 *)out->name_buffer, name_size);

  if (!theme_parse_color(text, str8_lit("bg"), &out->bg, 1)) return 0;
  if (!theme_parse_color(text, str8_lit("fg"), &out->fg, 1)) return 0;
  if (!theme_parse_color(text, str8_lit("bg_dark"), &out->bg_dark, 1)) out->bg_dark = out->bg;
  if (!theme_parse_color(text, str8_lit("bg_light"), &out->bg_light, 1)) out->bg_light = out->bg;
  // Without the key, the foreground is dimmed to 65 percent: a red of 0xE0, about 0.878, becomes
  // about 0.571.
  if (!theme_parse_color(text, str8_lit("fg_dim"), &out->fg_dim, 1)) out->fg_dim = theme_scaled(out->fg, 0.65f, 1);
  if (!theme_parse_color(text, str8_lit("cursor"), &out->cursor, 1)) out->cursor = out->fg;
  if (!theme_parse_color(text, str8_lit("selection"), &out->selection, 0.6f)) {
    out->selection = theme_scaled(out->fg, 0.3f, 0.6f);
  }
  // Must follow the cursor, whose final value, read or defaulted, is the fallback. border_inactive
  // depends on bg_dark in the same way.
  if (!theme_parse_color(text, str8_lit("border_active"), &out->border_active, 1)) out->border_active = out->cursor;
  if (!theme_parse_color(text, str8_lit("border_inactive"), &out->border_inactive, 1)) {
    out->border_inactive = out->bg_dark;
  }

  // The palette starts as Gruvbox Dark, so colours that the file leaves out still have a value.
  Theme base = {};
  theme_init_gruvbox_dark(&base);
  memcpy(out->ansi, base.ansi, sizeof(out->ansi));
  for (u32 i = 0; i < 16; i += 1) {
    char key[16];
    int n = fmt_snprintf(key, sizeof(key), "ansi_%u", i);
    // The result is ignored on purpose: a missing "ansi_N" leaves the Gruvbox entry in place.
    theme_parse_color(text, str8((u8 *)key, (u64)n), &out->ansi[i], 1);
  }
  // Runs last, so an "ansi" array wins over "ansi_N" keys for the entries it contains.
  theme_read_ansi_array(text, out);
  return 1;
}

String8 theme_user_folder(Arena *arena) {
  // The caller's arena is named as a conflict so that the scratch is a different one; ending it
  // would otherwise discard the folder text returned below.
  ArenaScope scratch = scratch_begin(&arena, 1);
  String8 appdata = os_get_env(scratch.arena, "APPDATA");
  if (appdata.size == 0) appdata = str8_lit(".");
  String8 folder = str8_printf(arena, "%.*s" THEME_PATH_SEPARATOR "Velto" THEME_PATH_SEPARATOR "themes",
                               str8_varg(appdata));
  scratch_end(scratch);
  return folder;
}

// One list for the whole program, refilled by each load. The pointer from theme_refusals therefore
// shows new content after the next load.
static ThemeRefusal theme_refused[THEME_USER_MAX];
static u32 theme_refused_count;

u32 theme_refusals(const ThemeRefusal **out) {
  if (out) *out = theme_refused;
  return theme_refused_count;
}

static void theme_refuse(String8 name, const char *reason) {
  log_printf("[theme] %.*s refused: %s; the file is left as it is\n", str8_varg(name), reason);
  // Once the list is full, further refusals appear in the log only.
  if (theme_refused_count >= THEME_USER_MAX) return;
  ThemeRefusal *r = &theme_refused[theme_refused_count++];
  // The precision, at most 95, bounds the read by the name's size and leaves room for the NUL.
  fmt_snprintf(r->file_name, sizeof(r->file_name), "%.*s", (int)min_of(name.size, (u64)sizeof(r->file_name) - 1), name.str);
  fmt_snprintf(r->reason, sizeof(r->reason), "%s", reason);
}

u32 theme_load_themes_from_folder(Arena *arena, String8 folder, Theme *table) {
  // Cleared before the table is checked, so even a call without a table drops the refusals of the
  // previous load.
  theme_refused_count = 0;
  if (!table) return 0;
  Arena *conflicts[] = {arena};
  ArenaScope scratch = scratch_begin(conflicts, 1);
  String8Chain names = theme_list_json_files(scratch.arena, folder);
  u32 count = 0;
  // Counts accepted themes, not files, so refused files take no place in the table.
  for (String8ChainNode *n = names.first; n && count < THEME_USER_MAX; n = n->next) {
    // Releases each file's path and text before the next one, so memory use does not grow with the
    // number of files. The names were listed before this scope began and outlive it.
    ArenaScope file_scope = arena_scope_begin(scratch.arena);
    String8 path = str8_printf(scratch.arena, "%.*s" THEME_PATH_SEPARATOR "%.*s", str8_varg(folder),
                               str8_varg(n->string));
    PathProperties props = os_path_properties(path);
    if (props.flags & PathFlag_Directory) {
      // listed by name only; a folder is not a theme and not the user's file to judge
    } else if (props.size == 0) {
      theme_refuse(n->string, "empty");
    } else if (props.size > THEME_FILE_MAX_BYTES) {
      theme_refuse(n->string, "larger than 64 KB");
    } else {
      // Asks for one byte more than allowed, so a file that grew after its size was read is still
      // noticed as too large.
      String8 text = os_file_read_at_most(scratch.arena, path, THEME_FILE_MAX_BYTES + 1);
      Theme theme;
      if (text.size == 0) {
        theme_refuse(n->string, "unreadable");
      } else if (text.size > THEME_FILE_MAX_BYTES) {
        theme_refuse(n->string, "larger than 64 KB");
      } else if (!theme_parse_json(text, &theme)) {
        theme_refuse(n->string, "not a theme: \"name\", \"bg\" and \"fg\" are needed");
      } else {
        // The table entry keeps its own copy of the name: the record may be
        // copied elsewhere while its name must stay valid.
        theme.name = str8_copy(arena, theme.name);
        table[count] = theme;
        count += 1;
      }
    }
    arena_scope_end(file_scope);
  }
  scratch_end(scratch);
  return count;
}

// Creates the folder first, because the loader expects it to exist. Only the theme names land on
// the caller's arena; the folder path is dropped with the scratch.
u32 theme_load_user_themes(Arena *arena, Theme *table) {
  if (!table) return 0;
  Arena *conflicts[] = {arena};
  ArenaScope scratch = scratch_begin(conflicts, 1);
  String8 folder = theme_user_folder(scratch.arena);
  os_make_directory_tree((const char *)folder.str);
  u32 count = theme_load_themes_from_folder(arena, folder, table);
  scratch_end(scratch);
  return count;
}

// Rows of the example file: key and value; the named keys' values line up one
// column after the colon of "border_inactive", the palette's after "ansi_10".
struct ThemeExampleRow { const char *key; const char *value; };
// theme_example_file_text aligns by row number: row 0 is the name, rows 1 to 9 the named colours
// and rows 10 onwards the palette. Adding a row means adjusting those limits.
static const ThemeExampleRow theme_example_rows[] = {
  {"name", "Rose Pine"},
  {"bg", "#191724"}, {"bg_dark", "#1f1d2e"}, {"bg_light", "#26233a"}, {"fg", "#e0def4"}, {"fg_dim", "#6e6a86"},
  {"cursor", "#eb6f92"}, {"selection", "#403d52"}, {"border_active", "#eb6f92"}, {"border_inactive", "#26233a"},
  {"ansi_0", "#26233a"}, {"ansi_1", "#eb6f92"}, {"ansi_2", "#31748f"}, {"ansi_3", "#f6c177"},
  {"ansi_4", "#9ccfd8"}, {"ansi_5", "#c4a7e7"}, {"ansi_6", "#ebbcba"}, {"ansi_7", "#e0def4"},
  {"ansi_8", "#6e6a86"}, {"ansi_9", "#eb6f92"}, {"ansi_10", "#31748f"}, {"ansi_11", "#f6c177"},
  {"ansi_12", "#9ccfd8"}, {"ansi_13", "#c4a7e7"}, {"ansi_14", "#ebbcba"}, {"ansi_15", "#e0def4"},
};

String8 theme_example_file_text(Arena *arena) {
  Arena *conflicts[] = {arena};
  ArenaScope scratch = scratch_begin(conflicts, 1);
  String8Chain lines = {};
  str8_chain_append(scratch.arena, &lines, str8_lit("{\n"));
  u32 count = (u32)array_count(theme_example_rows);
  for (u32 i = 0; i < count; i += 1) {
    const ThemeExampleRow *row = &theme_example_rows[i];
    int width = 1;                                      // "name": one space after the colon
    // The longest key with quotes and colon takes 18 characters, so values start at column 19 of
    // the key; "bg" with its 5 characters gets 14 spaces.
    if (i >= 1 && i <= 9) width = (int)strlen("\"border_inactive\":") + 1;
    if (i >= 10) width = (int)strlen("\"ansi_10\":") + 1;
    String8 key = str8_printf(scratch.arena, "\"%s\":", row->key);
    int pad = i == 0 ? 1 : width - (int)key.size;
    // The "%*s" with an empty text prints pad spaces, and the last row gets no comma, as JSON
    // requires.
    String8 line = str8_printf(scratch.arena, "  %.*s%*s\"%s\"%s\n", str8_varg(key), pad, "", row->value,
                               i + 1 < count ? "," : "");
    str8_chain_append(scratch.arena, &lines, line);
  }
  str8_chain_append(scratch.arena, &lines, str8_lit("}\n"));
  String8 text = str8_chain_join(arena, &lines, 0);
  scratch_end(scratch);
  return text;
}

b32 theme_write_example_file(String8 folder) {
  ArenaScope scratch = scratch_begin(0, 0);
  String8 path = str8_printf(scratch.arena, "%.*s" THEME_PATH_SEPARATOR "example-rose-pine.json", str8_varg(folder));
  PathProperties props = os_path_properties(path);
  // A file counts as present when even one property is set, so an empty file of that name is not
  // overwritten.
  b32 exists = props.modified != 0 || props.size != 0 || props.flags != 0;
  if (!exists) {
    String8 text = theme_example_file_text(scratch.arena);
#if defined(_WIN32)
    // Written as a text-mode file would be: CRLF line ends.
    u8 *crlf = push_array_no_zero(scratch.arena, u8, text.size * 2);
    u64 n = 0;
    for (u64 i = 0; i < text.size; i += 1) {
      if (text.str[i] == '\n') crlf[n++] = '\r';
      crlf[n++] = text.str[i];
    }
    text = str8(crlf, n);
#endif
    exists = os_file_write_all(path, text);
  }
  scratch_end(scratch);
  return exists;
}

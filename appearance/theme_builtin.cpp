// The twelve built-in colour themes.
#include "theme.h"

// Keeps the built-in themes as one constant table of packed colours and unpacks a row into a
// caller's Theme on request. theme_init_builtin does the work: it picks the row by index and turns
// each packed value into floats through theme_rgb. The named init functions are fixed indexes into
// the same table, so the order of the rows is part of the interface. theme_builtin_label reads the
// same rows for display text. Nothing here allocates or changes shared state.
struct ThemeBuiltinRow {
  // Becomes Theme::name, which then points straight at this constant text.
  const char *name;
  // Returned by theme_builtin_label only; it can differ from the name, as with "Just Black" and
  // "Just Black (OLED)".
  const char *label;
  // Packed as 0xRRGGBB with no alpha; theme_init_builtin adds alpha 1, except for the selection.
  u32 bg, bg_dark, bg_light, fg, fg_dim, cursor, selection;
  // Alpha of the selection colour alone, from 0.5 to 0.8 in the present rows.
  f32 selection_alpha;
  u32 border_active, border_inactive;
  // Indexes match Theme::ansi one to one, since the entries are copied in order.
  u32 ansi[16];
};

// The position of a row is its index, and the init functions below repeat these numbers by hand.
// Inserting or moving a row means changing them too. Initialisers are positional, so the values
// must follow the field order of ThemeBuiltinRow exactly; two swapped colours would still compile.
static const ThemeBuiltinRow theme_builtin_rows[THEME_BUILTIN_COUNT] = {
  {"Gruvbox Dark", "Gruvbox Dark", 0x282828, 0x1D2021, 0x32302F, 0xEBDBB2, 0x928374, 0xFE8019, 0x504945, 0.6f,
   0xFE8019, 0x3C3836,
   {0x282828, 0xCC241D, 0x98971A, 0xD79921, 0x458588, 0xB16286, 0x689D6A, 0xA89984,
    0x928374, 0xFB4934, 0xB8BB26, 0xFABD2F, 0x83A598, 0xD3869B, 0x8EC07C, 0xEBDBB2}},
  {"Tokyo Night", "Tokyo Night", 0x1A1B26, 0x16161E, 0x24283B, 0xC0CAF5, 0x565F89, 0x7AA2F7, 0x283457, 0.6f,
   0x7AA2F7, 0x292E42,
   {0x15161E, 0xF7768E, 0x9ECE6A, 0xE0AF68, 0x7AA2F7, 0xBB9AF7, 0x7DCFFF, 0xA9B1D6,
    0x414868, 0xF7768E, 0x9ECE6A, 0xE0AF68, 0x7AA2F7, 0xBB9AF7, 0x7DCFFF, 0xC0CAF5}},
  {"Catppuccin Mocha", "Catppuccin", 0x1E1E2E, 0x181825, 0x313244, 0xCDD6F4, 0x6C7086, 0xF5E0DC, 0x45475A, 0.6f,
   0xCBA6F7, 0x313244,
   {0x45475A, 0xF38BA8, 0xA6E3A1, 0xF9E2AF, 0x89B4FA, 0xF5C2E7, 0x94E2D5, 0xBAC2DE,
    0x585B70, 0xF38BA8, 0xA6E3A1, 0xF9E2AF, 0x89B4FA, 0xF5C2E7, 0x94E2D5, 0xA6ADC8}},
  {"One Dark Pro", "One Dark Pro", 0x282C34, 0x21252B, 0x2F343F, 0xABB2BF, 0x5C6370, 0x61AFEF, 0x3E4451, 0.6f,
   0x61AFEF, 0x3E4451,
   {0x282C34, 0xE06C75, 0x98C379, 0xE5C07B, 0x61AFEF, 0xC678DD, 0x56B6C2, 0xABB2BF,
    0x5C6370, 0xE06C75, 0x98C379, 0xE5C07B, 0x61AFEF, 0xC678DD, 0x56B6C2, 0xFFFFFF}},
  {"Nord Dark", "Nord Dark", 0x2E3440, 0x242933, 0x3B4252, 0xE5E9F0, 0x4C566A, 0x88C0D0, 0x434C5E, 0.6f,
   0x88C0D0, 0x3B4252,
   {0x3B4252, 0xBF616A, 0xA3BE8C, 0xEBCB8B, 0x81A1C1, 0xB48EAD, 0x88C0D0, 0xE5E9F0,
    0x4C566A, 0xBF616A, 0xA3BE8C, 0xEBCB8B, 0x81A1C1, 0xB48EAD, 0x8FBCBB, 0xECEFF4}},
  {"Solarized Dark", "Solarized Dark", 0x002B36, 0x073642, 0x094150, 0x839496, 0x586E75, 0xB58900, 0x073642, 0.7f,
   0x2AA198, 0x073642,
   {0x073642, 0xDC322F, 0x859900, 0xB58900, 0x268BD2, 0xD33682, 0x2AA198, 0xEEE8D5,
    0x002B36, 0xCB4B16, 0x586E75, 0x657B83, 0x839496, 0x6C71C4, 0x93A1A1, 0xFDF6E3}},
  {"Monokai Pro", "Monokai Pro", 0x2D2A2E, 0x221F22, 0x403E41, 0xFCFCFA, 0x727072, 0xFFD866, 0x403E41, 0.7f,
   0xFFD866, 0x403E41,
   {0x2D2A2E, 0xFF6188, 0xA9DC76, 0xFFD866, 0x78DCE8, 0xAB9DF2, 0x78DCE8, 0xFCFCFA,
    0x727072, 0xFF6188, 0xA9DC76, 0xFFD866, 0x78DCE8, 0xAB9DF2, 0x78DCE8, 0xFFFFFF}},
  {"Cyberpunk Neon", "Cyberpunk Neon", 0x0B0C10, 0x050608, 0x1F2833, 0x66FCF1, 0x45A29E, 0xFF007F, 0x1F2833, 0.8f,
   0x66FCF1, 0x1F2833,
   {0x0B0C10, 0xFF0055, 0x00FF66, 0xFFE600, 0x00BFFF, 0xFF00FF, 0x00FFFF, 0xC5C6C7,
    0x45A29E, 0xFF3377, 0x33FF88, 0xFFEB33, 0x33CCFF, 0xFF33FF, 0x33FFFF, 0xFFFFFF}},
  {"Just Black", "Just Black (OLED)", 0x000000, 0x000000, 0x0F111A, 0xFFFFFF, 0x8F93A2, 0xFFCB6B, 0x717CB4, 0.5f,
   0x80CBC4, 0x20474B,
   {0x000000, 0xFF5370, 0xC3E88D, 0xFFCB6B, 0x82AAFF, 0xBB77FF, 0x89DDFF, 0xFFFFFF,
    0x464B5D, 0xFF5370, 0xC3E88D, 0xFFCB6B, 0x82AAFF, 0xBB77FF, 0x89DDFF, 0xFFFFFF}},
  {"Vesper Black", "Vesper Black (OLED)", 0x000000, 0x000000, 0x101010, 0xFFFFFF, 0x505050, 0xFFC799, 0x282828,
   0.7f, 0xFFC799, 0x222222,
   {0x000000, 0xF5A191, 0x90D05A, 0xE5B567, 0x6CA4F8, 0xB180D7, 0x6DC4C7, 0xDEDEDE,
    0x505050, 0xFF8080, 0x99FFE4, 0xFFC799, 0x94C1FF, 0xDFBAFF, 0xA0E0E0, 0xFFFFFF}},
  {"Abyss OLED", "Abyss OLED", 0x000000, 0x000000, 0x0D0F14, 0xF8F8F2, 0x6272A4, 0x00E5FF, 0x24283B, 0.7f,
   0x00E5FF, 0x1E2029,
   {0x000000, 0xFF5555, 0x50FA7B, 0xF1FA8C, 0x00E5FF, 0xBD93F9, 0x8BE9FD, 0xF8F8F2,
    0x44475A, 0xFF6E6E, 0x69FF94, 0xFFFFA5, 0x00F0FF, 0xD6ACFF, 0xA4FFFF, 0xFFFFFF}},
  {"Gruvbox Pitch Black", "Gruvbox Pitch Black", 0x000000, 0x000000, 0x141617, 0xEBDBB2, 0x928374, 0xFE8019,
   0x3C3836, 0.7f, 0xFE8019, 0x282828,
   {0x000000, 0xCC241D, 0x98971A, 0xD79921, 0x458588, 0xB16286, 0x689D6A, 0xA89984,
    0x928374, 0xFB4934, 0xB8BB26, 0xFABD2F, 0x83A598, 0xD3869B, 0x8EC07C, 0xEBDBB2}},
};

// Splits 0xRRGGBB into bytes and scales each to 0..1. For 0xFE8019 the bytes are 254, 128 and 25,
// giving about 0.996, 0.502 and 0.098.
static Vec4F32 theme_rgb(u32 rgb, f32 alpha) {
  return vec4_make((f32)((rgb >> 16) & 0xFF) / 255.f, (f32)((rgb >> 8) & 0xFF) / 255.f, (f32)(rgb & 0xFF) / 255.f,
                   alpha);
}

// Sets the name and the 25 colours; the name buffer is left alone.
Theme *theme_init_builtin(Theme *theme, u32 index) {
  // An index past the table falls back to row 0, so a stale or out of range setting still yields a
  // complete theme.
  const ThemeBuiltinRow *row = &theme_builtin_rows[index < THEME_BUILTIN_COUNT ? index : 0];
  // No copy is needed because the row's text is constant and lives as long as the program.
  theme->name = str8_cstring(row->name);
  theme->bg = theme_rgb(row->bg, 1);
  theme->bg_dark = theme_rgb(row->bg_dark, 1);
  theme->bg_light = theme_rgb(row->bg_light, 1);
  theme->fg = theme_rgb(row->fg, 1);
  theme->fg_dim = theme_rgb(row->fg_dim, 1);
  theme->cursor = theme_rgb(row->cursor, 1);
  // The one colour that takes its alpha from the row instead of 1.
  theme->selection = theme_rgb(row->selection, row->selection_alpha);
  theme->border_active = theme_rgb(row->border_active, 1);
  theme->border_inactive = theme_rgb(row->border_inactive, 1);
  for (u32 i = 0; i < 16; i += 1) theme->ansi[i] = theme_rgb(row->ansi[i], 1);
  return theme;
}

// Unlike theme_init_builtin, an index past the table gives an empty text here and not the label of
// row 0.
String8 theme_builtin_label(u32 index) {
  return index < THEME_BUILTIN_COUNT ? str8_cstring(theme_builtin_rows[index].label) : str8_empty();
}

Theme *theme_init_gruvbox_dark(Theme *theme) { return theme_init_builtin(theme, 0); }
Theme *theme_init_tokyo_night(Theme *theme) { return theme_init_builtin(theme, 1); }
Theme *theme_init_catppuccin_mocha(Theme *theme) { return theme_init_builtin(theme, 2); }
Theme *theme_init_one_dark_pro(Theme *theme) { return theme_init_builtin(theme, 3); }
Theme *theme_init_nord_dark(Theme *theme) { return theme_init_builtin(theme, 4); }
Theme *theme_init_solarized_dark(Theme *theme) { return theme_init_builtin(theme, 5); }
// The indexes jump from 5 to 7 here because row 6, Monokai Pro, has no init function of its own
// and is reached through theme_init_builtin.
Theme *theme_init_cyberpunk_neon(Theme *theme) { return theme_init_builtin(theme, 7); }
Theme *theme_init_just_black(Theme *theme) { return theme_init_builtin(theme, 8); }
Theme *theme_init_vesper_black(Theme *theme) { return theme_init_builtin(theme, 9); }
Theme *theme_init_abyss_oled(Theme *theme) { return theme_init_builtin(theme, 10); }
Theme *theme_init_gruvbox_pitch_black(Theme *theme) { return theme_init_builtin(theme, 11); }

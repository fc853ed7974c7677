// The components velto.exe contains, for the About card's licences page: the
// VT library, the Unicode data and X11 colour names its tables come from, the two embedded fonts,
// xxHash, stb_image and the statically linked MinGW-w64 and GCC runtime libraries. The
// notices are the texts their sources ship (overlays/licenses, font/licenses);
// Velto's own is the project's LICENSE. The release's THIRD-PARTY-NOTICES file
// is written from this same table (about_notices_text).
#include "overlays/about.h"
#include "font/font_licenses.h"
#include "about_licenses_text.inc"

// Fills a fixed table of component records once, on first request, and serves it in two forms: the
// records themselves and one long plain text. about_components is the way in and triggers the
// build, and about_notices_text goes through it too, so callers need no set-up call. Notices come
// either from arrays compiled in, whose last byte is left out of the string, or from the font
// licence table, joined per font. The table and its count are shared static state, and the order
// of the entries matters to the text form.
static String8 notice(const char *text, u64 size) { return str8((const u8 *)text, size - 1); }

static AboutComponent about_table[ABOUT_COMPONENTS_MAX];
// Doubles as the "already built" flag: 0 means the table has not been filled yet.
static u32 about_table_count;

// A font's notice: each licence text of that font, in font/font_licenses.cpp's order.
static String8 about_font_notice(Arena *arena, String8 font_name) {
  // The name has to match the one in the font licence table. A name found nowhere there adds no
  // parts, so a renamed font loses its notice without an error here.
  u64 count = 0;
  const FontLicense *table = font_licenses(&count);
  String8Chain parts = {};
  for (u64 i = 0; i < count; i += 1) {
    if (str8_matches(table[i].font_name, font_name, 0)) str8_chain_append(arena, &parts, table[i].text);
  }
  // A blank line separates two licence texts of the same font; nothing is put before the first or
  // after the last.
  String8JoinParts join = {str8_empty(), str8_lit("\n\n"), str8_empty()};
  return str8_chain_join(arena, &parts, &join);
}

static void about_table_build(void) {
  // Holds the joined font notices and is handed to about_flow_notice. It is kept for the life of
  // the process because the table goes on pointing at its strings.
  static Arena *arena;
  if (!arena) arena = arena_alloc();
  AboutComponent *t = about_table;
  u32 n = 0;
  // Velto's own entry must stay first, since about_notices_text skips index 0. Nothing checks n
  // against ABOUT_COMPONENTS_MAX, so a new entry needs room there.
  t[n++] = AboutComponent{str8_lit("Velto VT"), str8_lit("MIT License"), str8_lit("The Velto authors"),
                          str8_lit("Velto's own terminal emulation: VT parser, screen state, scrollback reflow, search and snapshots."),
                          notice(about_notice_velto_vt, sizeof(about_notice_velto_vt))};
  t[n++] = AboutComponent{str8_lit("Unicode Character Database"), str8_lit("Unicode License"), str8_lit("Unicode, Inc."),
                          str8_lit("The character widths and grapheme cluster breaks of the VT library's tables (Unicode 15.0)."),
                          notice(about_notice_unicode, sizeof(about_notice_unicode))};
  t[n++] = AboutComponent{str8_lit("X11 colour names"), str8_lit("X11 License"), str8_lit("The Open Group"),
                          str8_lit("The colour names the VT library reads in colour specifications (X.Org's rgb.txt)."),
                          notice(about_notice_x11_colors, sizeof(about_notice_x11_colors))};
  t[n++] = AboutComponent{str8_lit("Symbols Nerd Font Mono"), str8_lit("SIL OFL 1.1 / MIT"), str8_lit("Ryan L McIntyre and the Nerd Fonts contributors"),
                          str8_lit("Developer icon glyphs embedded in the executable for Powerline, Git and prompt decoration."),
                          about_font_notice(arena, str8_lit("Symbols Nerd Font Mono"))};
  // The name shown and the name looked up differ here: the font licence table is searched for
  // "Phosphor Icons (Regular)".
  t[n++] = AboutComponent{str8_lit("Phosphor Icons"), str8_lit("MIT License"), str8_lit("Phosphor Icons"),
                          str8_lit("The icon font of the window's buttons, menus and overlays."),
                          about_font_notice(arena, str8_lit("Phosphor Icons (Regular)"))};
  t[n++] = AboutComponent{str8_lit("xxHash"), str8_lit("BSD 2-Clause"), str8_lit("Yann Collet"),
                          str8_lit("XXH3 hashing of font tags, text-run cache keys and UI keys."),
                          notice(about_notice_xxhash, sizeof(about_notice_xxhash))};
  t[n++] = AboutComponent{str8_lit("stb_image"), str8_lit("MIT License / public domain"), str8_lit("Sean Barrett"),
                          str8_lit("Decoding of PNG, JPEG, GIF, BMP and TGA pictures for file previews, the viewer and profile icons."),
                          notice(about_notice_stb_image, sizeof(about_notice_stb_image))};
  t[n++] = AboutComponent{str8_lit("MinGW-w64 runtime"), str8_lit("ZPL 2.1 / MIT / public domain"), str8_lit("The mingw-w64 project"),
                          str8_lit("The C runtime start-up, formatting, math and threads support linked into velto.exe."),
                          notice(about_notice_mingw, sizeof(about_notice_mingw))};
  t[n++] = AboutComponent{str8_lit("GCC runtime libraries"), str8_lit("GPL-3.0 with GCC exception"), str8_lit("Free Software Foundation, Inc."),
                          str8_lit("libgcc and libstdc++ as linked into velto.exe by the compiler, under the Runtime Library Exception."),
                          notice(about_notice_gcc, sizeof(about_notice_gcc))};
  // Runs once every notice is set, because shown_notice is derived from it. The notice itself
  // stays as it was for the plain text.
  for (u32 i = 0; i < n; i += 1) t[i].shown_notice = about_flow_notice(arena, t[i].notice);
  about_table_count = n;
}

// The returned table is static, so the pointer stays valid and the caller frees nothing.
const AboutComponent *about_components(u32 *count) {
  if (!about_table_count) about_table_build();
  *count = about_table_count;
  return about_table;
}

String8 about_notices_text(Arena *arena) {
  u32 count = 0;
  const AboutComponent *c = about_components(&count);
  String8Chain out = {};
  str8_chain_append(arena, &out, str8_lit("Velto: third-party notices\n\n"
                                          "velto.exe and veltoctl.exe contain the components below besides Velto's own code\n"
                                          "(LICENSE). Each is listed with its licence, its rights holders and the notice its\n"
                                          "source ships; the About card's licences page shows the same texts.\n"));
  // Starts at 1 to leave out Velto's own entry: with nine entries in the table, eight are written.
  for (u32 i = 1; i < count; i += 1) {
    str8_chain_append(arena, &out, str8_printf(arena,
                                               "\n================================================================================\n"
                                               "%.*s\nLicence: %.*s\nRights holders: %.*s\n%.*s\n\n",
                                               str8_varg(c[i].name), str8_varg(c[i].licence), str8_varg(c[i].holders),
                                               str8_varg(c[i].description)));
    str8_chain_append(arena, &out, c[i].notice);
    // Makes each notice end its line, so the next separator, which opens with a newline, leaves a
    // blank line before its rule. The size is tested first because size - 1 would wrap around for
    // an empty notice.
    if (!c[i].notice.size || c[i].notice.str[c[i].notice.size - 1] != '\n') str8_chain_append(arena, &out, str8_lit("\n"));
  }
  // No join options are needed, as the pieces carry their own line breaks.
  return str8_chain_join(arena, &out, 0);
}

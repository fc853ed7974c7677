// Drawing of the Files tab: title, parent button and folder path, the filter
// field, the count line, the rows with their matched letters underlined, the
// empty states and the scroll thumb. Text goes through the chrome text table.
#include <math.h>
#include <stdio.h>
#include "agents/sidebar_files_draw.h"
#include "agents/sidebar_colors.h"
#include "qor_core/draw/draw.h"
#include "qor_core/base/base_fuzzy.h"
#include "workspace/chrome.h"

static Vec4F32 v4(RectF32 r) { return Vec4F32{r.x0, r.y0, r.x1, r.y1}; }
static f32 width_of(FontTag font, f32 size, String8 text) { return chrome_text_width(font, size, text); }
// An empty string draws nothing, so callers need no test of their own.
static void text_at(FontTag font, f32 size, f32 x, f32 baseline, Vec4F32 color, String8 text) {
  if (text.size) chrome_text()->draw(font, size, Vec2F32{x, baseline}, color, text);
}
static void text_fit(FontTag font, f32 size, f32 x, f32 baseline, f32 width, Vec4F32 color, String8 text) {
  char buffer[256];
  text_at(font, size, x, baseline, color, sidebar_text_ellipsize(font, size, text, width, buffer));
}
// Shortens the text first, then centres what is left and rounds down to a whole pixel. Between x0
// 10 and x1 210, a text 61 wide starts at floor(79.5), which is 79.
static void text_centered_fit(FontTag font, f32 size, f32 x0, f32 x1, f32 baseline, Vec4F32 color, String8 text) {
  char buffer[256];
  String8 fitted = sidebar_text_ellipsize(font, size, text, x1 - x0, buffer);
  text_at(font, size, floorf((x0 + x1 - width_of(font, size, fitted)) * 0.5f), baseline, color, fitted);
}
static void glyph_in(FontTag icon, u32 codepoint, f32 size, RectF32 r, Vec4F32 color) {
  char buffer[8];
  chrome_draw_text_centered(icon, size, r, color, chrome_glyph_text(codepoint, buffer));
}

// The first test that holds wins, so a hovered control hides the status, and the status hides the
// notes about a limited or partly unreadable list. The rectangles come from the same layout call
// as in files_panel_draw, which keeps the hover areas on the drawn controls.
String8 files_panel_hint(SidebarState *sb, RectF32 r, f32 s, Vec2F32 pointer) {
  FilesState *files = &sb->files;
  SidebarFilesHeader h = sidebar_files_header_layout(r, s);
  if (rect_holds(h.parent, pointer)) return str8_lit("Parent folder \xC2\xB7 Ctrl+Up");
  if (files->filter_length && rect_holds(h.clear, pointer)) return str8_lit("Clear search");
  if (files->status[0]) return str8_cstring(files->status);
  if (files->truncated) return str8_lit("Search limited; open a subfolder to find more");
  if (files->sub_folder_error) return str8_lit("Some folders could not be read");
  return str8_lit("Type to search \xC2\xB7 Enter to open");
}

static void draw_filter(SidebarState *sb, SidebarFilesHeader *h, f32 s, Vec2F32 pointer, const Theme *t, FilesPanelFonts fonts, f32 a,
                        Vec4F32 text_color) {
  FilesState *files = &sb->files;
  RectF32 field = h->filter;
  Vec4F32 fill = sidebar_mix(sidebar_mix(t->bg, t->fg, 0.035f), t->fg, 0.035f);
  draw_rect(v4(field), sidebar_alpha(fill, a), 8 * s, 0, 0);
  draw_rect(v4(field), sidebar_alpha(sidebar_mix(t->bg, t->fg, 0.24f), a), 8 * s, 1, 0);
  glyph_in(fonts.icon, 0xE30C, 13 * s, rect_make(field.x0 + 8 * s, field.y0, field.x0 + 32 * s, field.y1), text_color);
  f32 x0 = field.x0 + 38 * s;
  f32 size = 12 * s;
  ChromeFontMetrics m = chrome_text()->metrics(fonts.text, size);
  // Puts the middle of the ascent and descent span on the field's middle. For a field from 100 to
  // 132 with ascent 11 and descent 3, the baseline is 116 + 4 = 120 and the text spans 109 to 123.
  f32 base = floorf((field.y0 + field.y1) * 0.5f + (m.ascent - m.descent) * 0.5f);
  if (files->filter_length) {
    f32 x1 = h->clear.x0 - 4 * s;
    TextField tf = files_filter_field(files);
    f32 w = width_of(fonts.text, size, str8((const u8 *)files->filter, files->filter_length));
    // Text wider than the field moves left so that its end stays in view with 3 units to spare. At
    // s 1, a width of 150 in 120 of room shifts by 33.
    f32 shift = w > x1 - x0 ? w - (x1 - x0) + 3 * s : 0;
    draw_push_clip(Vec4F32{x0, field.y0, x1, field.y1});
    TextFieldColors colors = {t->selection, t->fg, t->cursor};
    // A steady caret while the sidebar is open: the first half of a second.
    f32 time = sb->open ? 0.25f : 0.75f;
    // The table may have no field drawing; the plain text then appears at the same place, without
    // selection or caret.
    if (chrome_text()->draw_field) chrome_text()->draw_field(&tf, fonts.text, size, Vec2F32{x0 - shift, base}, &colors, a, time);
    else text_at(fonts.text, size, x0 - shift, base, sidebar_alpha(t->fg, a), str8((const u8 *)files->filter, files->filter_length));
    draw_pop_clip();
    if (rect_holds(h->clear, pointer)) draw_rect(v4(h->clear), sidebar_panel_tint(t, 0, a), 6 * s, 0, 0);
    glyph_in(fonts.icon, 0xE4F6, 10 * s, h->clear, text_color);
  } else {
    text_at(fonts.text, size, x0, base, text_color, str8_lit("Find files in this folder..."));
    // An empty filter never reaches draw_field, so its caret is drawn by hand here.
    if (sb->open) draw_rect(Vec4F32{x0, base - m.ascent, x0 + 1, base + m.descent}, sidebar_alpha(t->fg, a), 0, 0, 0);
  }
}

static void draw_empty_state(RectF32 rows, f32 s, const Theme *t, FilesPanelFonts fonts, f32 a, Vec4F32 text_color, const char *title,
                             const char *line) {
  // The title sits 84 units down, or at the middle of a rows area too short for that: at s 1, an
  // area 100 high puts it at 50.
  f32 base = min_of(rows.y0 + 84 * s, (rows.y0 + rows.y1) * 0.5f);
  f32 x0 = rows.x0 + 10 * s, x1 = rows.x1 - 10 * s;
  text_centered_fit(fonts.text, 12 * s, x0, x1, base, sidebar_alpha(t->fg, a), str8_cstring(title));
  text_centered_fit(fonts.text, 10 * s, x0, x1, base + 24 * s, text_color, str8_cstring(line));
}

static void draw_row(FilesState *files, FilesViewItem *item, RectF32 row, b32 selected, b32 hovered, f32 s, const Theme *t,
                     FilesPanelFonts fonts, f32 a, Vec4F32 text_color, RectF32 panel) {
  if (selected || hovered) draw_rect(v4(row), sidebar_panel_tint(t, selected, a), 8 * s, 0, 0);
  glyph_in(fonts.icon, item->is_folder ? 0xE24A : 0xE23A, 14 * s, rect_make(panel.x0 + 18 * s, row.y0, panel.x0 + 38 * s, row.y1), text_color);
  String8 path = str8_cstring(item->path);
  String8 name = agent_path_leaf(path);
  f32 x = panel.x0 + 46 * s;
  // A folder gives up 32 units on the right instead of 12, because its trailing glyph takes the
  // span from 28 to 8 units before the row's edge.
  f32 room = row.x1 - x - (item->is_folder ? 32 : 12) * s;
  char fitted[256];
  String8 shown = sidebar_text_ellipsize(fonts.text, 12 * s, name, room, fitted);
  text_at(fonts.text, 12 * s, x, row.y0 + 20 * s, sidebar_alpha(t->fg, a), shown);
  String8 filter = str8((const u8 *)files->filter, files->filter_length);
  if (filter.size) {
    FuzzyMatch match = {};
    // The name is scored again here to get the letter positions. Only the leaf is scored, so a row
    // whose name does not match by itself gets no underlines.
    if (fuzzy_score(filter, name, &match)) {
      for (u32 i = 0; i < match.matched_count && i < FUZZY_MAX_POSITIONS; i += 1) {
        u32 at = match.positions[i];
        // Positions are byte offsets into the full name. Those beyond the length of the shortened
        // text are skipped, as are bytes of multi-byte characters, where a one-byte step would
        // measure a cut character.
        if (at >= shown.size || at >= name.size || name.str[at] >= 0x80) continue;
        f32 left = x + width_of(fonts.text, 12 * s, str8_prefix(name, at));
        f32 right = x + width_of(fonts.text, 12 * s, str8_prefix(name, at + 1));
        draw_rect(Vec4F32{left, row.y0 + 23 * s, right, row.y0 + 24 * s}, sidebar_alpha(t->fg, 0.8f * a), 0, 0, 0);
      }
    }
  }
  String8 second;
  if (filter.size) {
    // Drops the leaf and the separator before it: "src/app/main.cpp" has 16 bytes and its leaf 8,
    // so 7 remain, "src/app". The size test keeps the unsigned subtraction from wrapping for a
    // bare name.
    u64 folder = path.size > name.size ? path.size - name.size - 1 : 0;
    second = folder ? str8_prefix(path, folder) : str8_lit("This folder");
  } else {
    second = item->is_folder ? str8_lit("Folder") : str8_lit("File");
  }
  text_fit(fonts.text, 10 * s, x, row.y0 + 38 * s, room, text_color, second);
  if (item->is_folder) glyph_in(fonts.icon, 0xE13A, 10 * s, rect_make(row.x1 - 28 * s, row.y0, row.x1 - 8 * s, row.y1), text_color);
}

String8 files_panel_draw(SidebarState *sb, RectF32 r, f32 s, Vec2F32 pointer, const Theme *t, FilesPanelFonts fonts) {
  FilesState *files = &sb->files;
  // The content fade never takes the tab below 0.65, but the sidebar's visibility can take it to
  // zero. A fade of 0.2 at visibility 0.5 gives 0.65 * 0.5 = 0.325.
  f32 a = clamp_of(0.65f, sb->content_fade.value, 1.f) * clamp_of(0.f, sb->visibility.position, 1.f);
  Vec4F32 text_color = sidebar_text_color(t, a);
  text_at(fonts.title, 18 * s, r.x0 + 20 * s, r.y0 + 96 * s, sidebar_alpha(t->fg, a), str8_lit("Files"));
  SidebarFilesHeader h = sidebar_files_header_layout(r, s);
  char parent[FILES_PATH_CAPACITY];
  b32 has_parent = files_parent_folder(files->root, parent);
  if (has_parent && rect_holds(h.parent, pointer)) draw_rect(v4(h.parent), sidebar_panel_tint(t, 0, a), 6 * s, 0, 0);
  glyph_in(fonts.icon, 0xE138, 12 * s, h.parent, has_parent ? text_color : sidebar_text_color(t, 0.35f * a));
  ChromeFontMetrics m = chrome_text()->metrics(fonts.text, 11 * s);
  f32 path_base = floorf((h.parent.y0 + h.parent.y1) * 0.5f + (m.ascent - m.descent) * 0.5f);
  text_fit(fonts.text, 11 * s, r.x0 + 50 * s, path_base, (r.x1 - r.x0) - 72 * s, text_color, str8_cstring(files->root));
  draw_filter(sb, &h, s, pointer, t, fonts, a, text_color);
  char count[64];
  if (files->job) snprintf(count, sizeof(count), "Reading files...");
  else if (files->filter_length) snprintf(count, sizeof(count), "%u result%s", files->view_count, files->view_count == 1 ? "" : "s");
  else snprintf(count, sizeof(count), "%u item%s", files->view_count, files->view_count == 1 ? "" : "s");
  text_at(fonts.text, 10 * s, r.x0 + 20 * s, r.y0 + 207 * s, text_color, str8_cstring(count));
  // The rows area and its scroll.
  f32 top = min_of(r.y1, r.y0 + 216 * s), bottom = max_of(top, r.y1 - 40 * s);
  RectF32 rows = rect_make(r.x0 + 10 * s, top, r.x1 - 10 * s, bottom);
  f32 height = bottom - top, pitch = (f32)FILES_ROW_HEIGHT * s;
  files->list_height = height;
  f32 content = (f32)files->view_count * pitch, most = max_of(0.f, content - height);
  // Scrolls just far enough to show the whole selected row. With a height of 300 and a row from
  // 500 to 548, a target of 0 becomes 248 and a target of 520 becomes 500. The request is dropped
  // after one draw, so later scrolling is free to leave the selection.
  if (files->ensure_visible && files->view_count) {
    f32 sel_top = (f32)files->selection * pitch, sel_bottom = sel_top + 48 * s;
    if (sb->scroll_target > sel_top) sb->scroll_target = sel_top;
    else if (sel_bottom > sb->scroll_target + height) sb->scroll_target = sel_bottom - height;
  }
  files->ensure_visible = 0;
  sb->scroll_target = clamp_of(0.f, sb->scroll_target, most);
  sb->scroll.target = sb->scroll_target;
  // The position is clamped as well as the target, so a list that has just become shorter is not
  // drawn from an offset past its end.
  sb->scroll.position = clamp_of(0.f, sb->scroll.position, most);
  if (files->root_error) {
    draw_empty_state(rows, s, t, fonts, a, text_color, "Unable to read folder", "Try refreshing or go to the parent folder.");
  } else if (!files->view_count) {
    if (files->job) draw_empty_state(rows, s, t, fonts, a, text_color, "Reading this folder...", "Search will be ready in a moment.");
    else if (files->filter_length) draw_empty_state(rows, s, t, fonts, a, text_color, "No matching files", "Try a shorter name or part of its path.");
    else draw_empty_state(rows, s, t, fonts, a, text_color, "This folder is empty", "Files and folders will appear here.");
  } else {
    f32 row_alpha = files->job ? 0.45f * a : a;
    Vec4F32 row_text = sidebar_text_color(t, row_alpha);
    u32 first = (u32)floorf(sb->scroll.position / pitch);
    // The two extra rows cover those cut at the top and bottom edges. With pitch 50, height 300
    // and position 120, first is 2 and last is at most 10. The pitch divides here, so s must be
    // above zero.
    u32 last = min_of(files->view_count, first + (u32)(height / pitch) + 2);
    draw_push_clip(v4(rows));
    for (u32 i = first; i < last; i += 1) {
      f32 y = top + (f32)i * pitch - sb->scroll.position;
      RectF32 row = rect_make(r.x0 + 10 * s, y, r.x1 - 10 * s, y + 48 * s);
      // A row cut by the clip still has its full rectangle, so the pointer must also be inside the
      // rows area, or the header and footer would light up hidden parts of rows.
      b32 hovered = rect_holds(row, pointer) && rect_holds(rows, pointer);
      draw_row(files, &files->view_items[i], row, i == files->selection, hovered, s, t, fonts, row_alpha, row_text, r);
    }
    draw_pop_clip();
    if (most > 0) {
      // The thumb takes the visible share of the track, but at least 24 units. A height of 300
      // over content of 1200 gives 75, and position 450 of 900 puts it 112.5 below the top. The
      // test above also keeps most from dividing as zero.
      f32 thumb = max_of(24 * s, height * height / content);
      f32 y = top + (height - thumb) * sb->scroll.position / most;
      draw_rect(Vec4F32{r.x1 - 4 * s, y, r.x1 - 2 * s, y + thumb}, sidebar_alpha(t->fg_dim, 0.4f * a), 2 * s, 0, 0);
    }
  }
  return files_panel_hint(sb, r, s, pointer);
}

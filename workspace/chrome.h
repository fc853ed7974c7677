// Window and panel chrome: the title bar's window buttons, the panels' tab
// strips and borders, the session label, and the title-bar rectangles that must
// stay client area. Everything draws into the current DrawBucket on the UI
// thread and keeps nothing between frames. Text goes through the ChromeText
// table, which the application points at the font cache; the native tests
// install a recorder, so all of this builds and is tested without Windows.
#pragma once
#include "workspace/workspace.h"
#include "workspace/workspace_tabs.h"

struct RenderTexture;
struct SessionManager;

enum : u32 {
  CHROME_FIT_BUFFER = 128,
  CHROME_EDGE_SPANS_MAX = 16,
  CHROME_TAB_SHAPE_POINTS = 52,
  // Four buttons, two column edge marks, then per panel every tab, two scroll
  // buttons and the new-tab group.
  CHROME_HIT_REGIONS_MAX = 4 + 2 + WORKSPACE_MAX_PANELS * (TAB_STRIP_MAX + 3),
};

// Icon font code points (Phosphor Icons).
enum : u32 {
  ChromeGlyph_Sidebar = 0xEC24,
  ChromeGlyph_Close = 0xE4F6,
  ChromeGlyph_CaretLeft = 0xE138,
  ChromeGlyph_CaretRight = 0xE13A,
  ChromeGlyph_Plus = 0xE3D4,
  ChromeGlyph_CaretDown = 0xE136,
  ChromeGlyph_CaretUp = 0xE13C,
  ChromeGlyph_Magnifier = 0xE30C,
};

//- Text, through the table the application installs

struct ChromeFontMetrics {
  f32 ascent;
  f32 descent;
};

struct TextField;
struct TextFieldColors;

// Measuring and drawing follow draw_text's raster choice for flags 0.
struct ChromeText {
  f32 (*width)(FontTag font, f32 size, String8 text);
  ChromeFontMetrics (*metrics)(FontTag font, f32 size);
  void (*draw)(FontTag font, f32 size, Vec2F32 position, Vec4F32 color, String8 text);
  // A text field with its selection and caret (textedit_draw); null draws the plain text.
  void (*draw_field)(const TextField *field, FontTag font, f32 size, Vec2F32 position, const TextFieldColors *colors,
                     f32 alpha, f32 time);
};

// The installed table; before one is installed text measures 0.6 x size per
// character and draws nothing.
ChromeText *chrome_text(void);
void chrome_text_install(ChromeText *text);
#if defined(_WIN32)
// The window's table: text measured and drawn through the font cache as draw_text draws it.
void chrome_text_install_font_cache(void);
#endif

f32 chrome_text_width(FontTag font, f32 size, String8 text);
// The text, or its longest prefix that fits with "…" appended (whole UTF-8
// characters, at most 126 bytes, in `buffer`), or empty when not even "…" fits.
String8 chrome_fit_text(FontTag font, f32 size, String8 text, f32 max_width, char *buffer /* CHROME_FIT_BUFFER */);
void chrome_draw_text_centered(FontTag font, f32 size, RectF32 rect, Vec4F32 color, String8 text);
void chrome_draw_close_glyph(FontTag icon_font, f32 size, RectF32 rect, Vec4F32 color);
// A code point as UTF-8 text (the buffer holds at least 5 bytes).
String8 chrome_glyph_text(u32 codepoint, char *buffer);

// A shell badge or short label in a small rounded box; nothing for an empty label.
void settings_draw_badge(RectF32 rect, String8 label, Vec4F32 color, FontTag font, f32 s, f32 a);

//- Hit regions of the title bar

struct ChromeHitRegions {
  RectF32 rects[CHROME_HIT_REGIONS_MAX];
  u32 count;
};

// The four window-button rectangles, left to right (sidebar, minimise,
// maximise, close), each floor(40 s) wide across the title bar's height.
void chrome_button_rects(RectF32 client, f32 scale, f32 title_h, RectF32 out[4]);
// The title-bar rectangles that behave as client area: while a tab drag runs
// the whole client rectangle alone; otherwise the buttons (when shown), the
// column edge marks that show (they scroll the columns), then per panel its tabs, scroll buttons (on overflow) and new-tab group, each cut
// to the part of the strip that shows (left of the scroll buttons), mapped
// through the panel's appear zoom and clamped to the client rectangle.
void chrome_collect_hit_regions(ChromeHitRegions *out, Workspace *ws, RectF32 client, f32 scale, f32 title_h,
                                b32 tabs_shown, b32 controls_shown);

//- Drawing

// A profile icon for a pane's command; texture 0 when the pane shows its badge.
struct ChromeIcon {
  RenderTexture *texture;
  u32 width, height;
};
typedef ChromeIcon ChromeIconLookup(void *context, Pane *pane);
// Draws an icon texture fitted and centred into a rectangle.
typedef void ChromeIconDraw(RectF32 dest, ChromeIcon icon, Vec4F32 tint);

// What every chrome drawer reads besides the workspace.
struct ChromeStyle {
  Theme theme;
  f32 scale;
  f32 background_opacity;
  b32 show_tabs;
  b32 show_window_controls;
  FontTag text_font;
  FontTag icon_font;
  Vec2F32 pointer;
  ChromeIconLookup *icon_lookup;   // may be null
  ChromeIconDraw *icon_draw;       // may be null
  void *icon_context;
};

// The chrome colour: bg_dark, or bg lifted a little when the two are alike.
Vec4F32 chrome_color(const Theme *theme, f32 alpha);

// The four window buttons with their hover states; maximised picks the restore glyph.
void chrome_draw_title_bar(const ChromeStyle *style, RectF32 client, f32 title_h, u32 unread_alerts, b32 maximized);
// Tab strips, buttons and borders; only_panel_id 0 draws every panel, another
// id only that panel (at full visibility), and (u32)-1 none; the title band is
// drawn for 0 and (u32)-1 only.
void chrome_draw_panel_tabs(Workspace *ws, const ChromeStyle *style, Vec4F32 clip, u32 only_panel_id);
// One vertical border of a panel body, leaving out the spans a neighbour draws.
void chrome_draw_panel_edge(Workspace *ws, Panel *panel, b32 left_side, Vec4F32 color);
// The spans of a panel side that a neighbour covers, sorted by start; returns the count.
u32 chrome_panel_edge_blocked(Workspace *ws, Panel *panel, b32 left_side, f32 spans[CHROME_EDGE_SPANS_MAX][2]);
// The prominent tab: rounded top corners and flares that curve out into the body line.
void chrome_draw_tab_shape(RectF32 rect, f32 radius, f32 left_flare, f32 right_flare, f32 flare_h, Vec4F32 fill,
                           Vec4F32 outline);
// The outline path of the tab shape (52 points, left flare to right flare).
void chrome_tab_shape_points(RectF32 rect, f32 radius, f32 left_flare, f32 right_flare, f32 flare_h,
                             Vec2F32 out[CHROME_TAB_SHAPE_POINTS]);

// "Workspace %u / %u", with "  ·  name" for a name the user gave.
String8 chrome_workspace_label_text(Arena *arena, u32 index, u32 count, String8 name);
struct ChromeLabelInput {
  u32 session_count;
  u32 active_index;
  String8 name;
  Vec4F32 session_color;
  f32 visibility;        // the label spring's position
};
void chrome_draw_workspace_label(const ChromeLabelInput *label, RectF32 client, const ChromeStyle *style);

//- Where you are: the session name, the zoom mark, the focused column

// The border colour of the column holding the focused pane: the theme's cursor colour.
Vec4F32 chrome_focus_border_color(const Theme *theme, f32 visibility);
// A zoomed pane hides the tab strips: the title band then shows the band, a
// magnifier glyph and "Zoomed" with the pane's title at its left end, so the zoom
// is visible and its pane named.
void chrome_draw_zoom_mark(Workspace *ws, const ChromeStyle *style, Vec4F32 clip);
// The free part of the title bar between the top strips' tabs and new-tab
// buttons and the window buttons (or the client's right edge); empty when
// nothing is free.
RectF32 chrome_title_free_span(Workspace *ws, const ChromeStyle *style, RectF32 client, f32 title_h);
// The active session's name (with a dot in its colour) right-aligned in the
// free span of the title bar; nothing when the name is empty or no room is left.
void chrome_draw_session_name(Workspace *ws, const ChromeStyle *style, RectF32 client, f32 title_h, String8 name,
                              Vec4F32 session_color);

// Columns scrolled out of view: a mark at the left and right edges of the
// workspace (below the title band) for each side with hidden columns. A click
// on one scrolls the nearest hidden column of that side fully into view.
// Index 0 is the left mark, 1 the right one; a side without hidden columns
// gets an empty rectangle.
void chrome_column_edge_marks(Workspace *ws, f32 scale, RectF32 out[2]);
void chrome_draw_column_edge_marks(Workspace *ws, const ChromeStyle *style);
// -1 for the left mark, 1 for the right one, 0 elsewhere.
s32 chrome_column_edge_hit(Workspace *ws, f32 scale, Vec2F32 point);

// About card: a card centred over the dimmed window with Velto's mark, name,
// version, what it is built with, a box that leads to the open-source licences
// page, a credit line and four buttons (web site, source page, update check,
// Close). The licences page lists the components velto.exe contains, each with
// its licence, rights holders, a description and the whole notice text in a
// scrolling panel. UI thread only.
#pragma once
#include "workspace/workspace.h"
#include "qor_core/win32/window_manager/wm_window.h"

enum : u32 {
  ABOUT_COMPONENTS_MAX = 12,
};

// What a handled event asks of the window.
enum AboutAction : u32 {
  AboutAction_None = 0,
  AboutAction_Closed = 1,
  AboutAction_Website = 2,
  AboutAction_SourcePage = 3,
  AboutAction_CheckUpdates = 4,
};

// One row of the licences page.
struct AboutComponent {
  String8 name;
  String8 licence;
  String8 holders;
  String8 description;
  String8 notice;          // the full notice, plain text with line breaks
  String8 shown_notice;    // the notice as the page shows it: about_flow_notice of `notice`
};

// The rectangles the last drawing recorded for the next events (empty: none).
struct AboutHits {
  RectF32 card;
  RectF32 close;           // the title bar's x
  RectF32 website, source_page, check_updates, close_button;
  RectF32 licences_box;
  RectF32 rows[ABOUT_COMPONENTS_MAX];
  RectF32 back;
  RectF32 list;
  RectF32 notice;
};

struct AboutState {
  u32 open;
  u32 page;                // 0 main page, 1 licences page
  Spring opacity;          // 0 closed .. 1 open
  Spring scale;            // the card's size factor: 0.92 closed, 1 open
  u32 selection;           // the selected component
  f32 notice_shown, notice_target, notice_max;
  f32 list_shown, list_target, list_max;
  b32 has_source_page;     // the build names a source address; else no source button
  b32 update_asked;        // "Check updates" was pressed since the card opened
  // How the last update check ended, set by the window each frame ("Checking for
  // updates…", "Velto is up to date.", "Could not reach the update server: …"); shown in place
  // of the credit line while not empty.
  char update_line[256];
  u32 update_line_len;
  b32 update_failed;
  AboutHits hits;
};

// The components velto.exe contains, in the list's order. The first is Velto's
// own code under the project's licence (the LICENSE file).
const AboutComponent *about_components(u32 *count);
// The release's THIRD-PARTY-NOTICES text: every component after the first,
// each with its licence, rights holders, description and whole notice, as the
// licences page shows them.
String8 about_notices_text(Arena *arena);

// Start-up: closed, the card at 0.92, springs 320 / 26; the source button
// only when the build's VELTO_SOURCE_URL is not empty.
void about_init(AboutState *about);
// The About_Toggle command: opens on the main page with the first component
// selected and every scroll at 0, or closes (the card fades and shrinks).
void about_toggle(AboutState *about);
void about_close(AboutState *about);
// 1 while the card is open or still fading.
b32 about_visible(const AboutState *about);
// The card fades or scales in or out.
b32 about_is_animating(const AboutState *about);

// The update check's line for the main page (copied, cut at 255 bytes); 1 when
// it differs from the line shown before.
b32 about_set_update_line(AboutState *about, String8 line, b32 failed);

// One window event; 1 when consumed. *action tells the window what to do.
b32 about_handle_event(AboutState *about, const WindowEvent *event, f32 s, u32 *action);

// Steps the springs and the scrolls by dt, then draws the card and the page
// (semibold UI font and icon font) and records the hit rectangles.
void about_draw(AboutState *about, RectF32 area, const Theme *theme, FontTag font, FontTag icon_font, f32 s, f32 dt,
                Vec2F32 pointer);

// Word wrap of the notices and descriptions: the next line of `text` from
// *cursor that fits `width` at `size` (breaking at the last blank that fits, or
// at the last whole character that fits when a word alone is too wide; a line
// holds at least one character). Empty and *cursor unchanged at the end.
String8 about_wrap_next_line(String8 text, u64 *cursor, FontTag font, f32 size, f32 width);
// A notice written for an 80-column file as the page wraps it: the lines of a
// paragraph, broken only because the file's line was full, joined with one
// blank, so that the page wraps each paragraph once to its own width. Short
// lines (headings, addresses), blank lines, list items and "Field: value"
// lines keep their breaks.
String8 about_flow_notice(Arena *arena, String8 notice);
// The number of lines about_wrap_next_line makes of the whole text (empty lines
// count, a final line break adds none).
u32 about_count_wrapped_lines(String8 text, FontTag font, f32 size, f32 width);

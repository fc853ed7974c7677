// The find bar: one per application, bound to one pane at a time. It keeps the
// query, runs the terminal's search after every change, keeps the "k of n"
// counter, takes keys, typed characters and the mouse, and draws itself in the
// top-right corner of its pane. UI thread only.
#pragma once
#include "workspace/chrome.h"
#include "qor_core/ui/ui_text_field.h"

enum : u32 { FINDBAR_QUERY_CAPACITY = 128 };

struct FindBarState {
  u32 open;
  u32 pane_id;
  char query[FINDBAR_QUERY_CAPACITY];   // UTF-8, NUL-terminated, at most 127 bytes
  u32 query_length;
  TextEditState edit;
  Spring appear;                         // position = visibility
  u32 total;
  u32 selected;
  u32 prev_hovered, next_hovered, close_hovered;
};

// The bar's rectangles inside a pane rectangle at visibility v.
struct FindBarGeometry {
  RectF32 bar;
  RectF32 prev, next, close;
  f32 cy;
};

void findbar_init(FindBarState *bar);
FindBarGeometry findbar_geometry(RectF32 r, f32 s, f32 v);
// Opens on a pane, prefilled from the first line of its selection (at most 127
// bytes, cut on a whole character); the query is then fully selected.
void findbar_open(FindBarState *bar, Pane *pane, Arena *scratch);
// Closes and ends the pane's search; the query stays for the next opening.
void findbar_close(FindBarState *bar, Pane *pane);
// The next match, as the find command does while the bar is open.
void findbar_step(FindBarState *bar, Pane *pane, b32 backwards);
// Alt is passed on to the query field: Ctrl+Alt (AltGr) letters type characters there.
b32 findbar_key(FindBarState *bar, Pane *pane, u32 key, b32 ctrl, b32 shift, b32 alt);
b32 findbar_char(FindBarState *bar, Pane *pane, u32 codepoint);
// Hover flags, and on a press the buttons; true when the pointer is over the bar.
b32 findbar_mouse(FindBarState *bar, Pane *pane, RectF32 r, f32 s, Vec2F32 pointer, b32 pressed);
// The counter's text: "%u of %u", "No matches", or empty for an empty query.
String8 findbar_counter_text(FindBarState *bar, char *buffer /* 32 bytes */);
void findbar_draw(FindBarState *bar, Pane *pane, RectF32 r, f32 s, f32 dt, Vec2F32 pointer, const Theme *theme,
                  FontTag text_font, FontTag icon_font);
// True while the bar is open or still fading (the frame stays busy).
b32 findbar_busy(const FindBarState *bar);

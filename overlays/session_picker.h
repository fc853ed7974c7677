// The session picker: the sessions as cards on a turning drum ("Choose
// Session:"), a filter that picks the best match, a row that creates a session
// named after the filter, renaming and closing. Its record lives in the
// AppState; sessions change through the OverlayHost. UI thread only.
#pragma once
#include "overlays/overlay_paint.h"
#include "qor_core/ui/ui_spring.h"
#include "session/session.h"

enum : u32 {
  PICKER_ROW_MAX = 33,
  PICKER_FILTER_CAPACITY = 128,
  PICKER_RENAME_CAPACITY = 65,
  PICKER_TEXT_CAPACITY = 192,
};

struct SessionPickerRow {
  u32 kind;               // 0 session, 1 create
  u32 session_id;         // the session the row shows (0 on the create row); a
                          // session that closes while the picker is open keeps
                          // its row until the rows are rebuilt, acting on nothing
  char title[PICKER_TEXT_CAPACITY];
  char subtitle[PICKER_TEXT_CAPACITY];
  Vec4F32 colour;
  FuzzyMatch match;
};

struct SessionPickerState {
  u32 open;
  u8 filter[PICKER_FILTER_CAPACITY];
  u32 filter_length;
  TextEditState filter_edit;
  u8 rename[PICKER_RENAME_CAPACITY];
  u32 rename_length;
  TextEditState rename_edit;
  u32 renaming;
  SessionPickerRow rows[PICKER_ROW_MAX];
  u32 row_count;
  u32 selected;
  Spring fade, scale, carousel, pulse;
  u32 pulse_selected;
  f32 wheel_remainder;
  u32 limit_reached;      // the last create found 32 sessions
};

void picker_init(SessionPickerState *p);
// Opens with the active session's row selected and both fields empty.
void picker_open(SessionPickerState *p, SessionManager *mgr);
void picker_close(SessionPickerState *p);
b32 picker_is_visible(SessionPickerState *p);
void picker_build_rows(SessionPickerState *p, SessionManager *mgr);
void picker_animate(SessionPickerState *p, f32 dt);
b32 picker_is_animating(SessionPickerState *p);
void picker_draw(SessionPickerState *p, SessionManager *mgr, Vec4F32 area, const Theme *t, OverlayFonts fonts, f32 s, f32 time);
b32 picker_key(SessionPickerState *p, SessionManager *mgr, u32 key, b32 ctrl, b32 shift, b32 alt);
b32 picker_char(SessionPickerState *p, SessionManager *mgr, u32 codepoint);
void picker_wheel(SessionPickerState *p, f32 delta);
void picker_click(SessionPickerState *p, SessionManager *mgr, Vec2F32 point, b32 pressed, Vec4F32 area, f32 s);

// Single-line text fields: a byte buffer owned by the field's user plus an editing
// state with cursor, selection and eight steps of undo and redo. Key handling,
// filtering of inserted text, word motion, undo and the drawing of the text with its
// selection and blinking caret. UI thread only.
#pragma once
#include "qor_core/base/base_inc.h"
#include "qor_core/win32/window_manager/wm_keycodes.h"

struct FontTag;

enum : u32 {
  TEXTEDIT_UNDO_DEPTH = 8,
  TEXTEDIT_SNAPSHOT_CAP = 256,    // bytes of a snapshot's text, NUL included
  TEXTEDIT_INSERT_MAX = 255,      // bytes one insertion takes at most
};

struct TextSnapshot {
  u8 text[TEXTEDIT_SNAPSHOT_CAP];
  u32 length;
  u32 cursor;
  u32 mark;
};

// Cursor and mark are byte offsets on code point boundaries; the selection lies
// between them. Stacks keep the oldest snapshot first.
struct TextEditState {
  u32 cursor;
  u32 mark;
  TextSnapshot undo[TEXTEDIT_UNDO_DEPTH];
  TextSnapshot redo[TEXTEDIT_UNDO_DEPTH];
  u32 undo_count;
  u32 redo_count;
};

// Made up by the owner for each call. The buffer is NUL-terminated at *length and
// holds at most capacity - 1 bytes.
struct TextField {
  u8 *buffer;
  u64 capacity;
  u32 *length;
  TextEditState *state;
};

// Clipboard access for copy, cut and paste. The application installs the window
// manager's clipboard functions; without them copy and cut keep the text to
// themselves and paste inserts nothing.
struct TextFieldClipboard {
  void (*set_text)(String8 text);
  String8 (*get_text)(Arena *arena);
};
void textedit_set_clipboard(TextFieldClipboard clipboard);
// The installed clipboard functions (zero when none), for editors beside the fields.
TextFieldClipboard textedit_get_clipboard(void);

// The colours a field is drawn with (the theme's selection, fg and cursor).
struct TextFieldColors {
  Vec4F32 selection;
  Vec4F32 fg;
  Vec4F32 cursor;
};

// One key press; 1 when the field handled it. Ctrl shortcuts (select all, copy, cut,
// paste, undo, redo, word deletion) fire only without Alt, so that AltGr (which
// arrives as Ctrl+Alt) types its characters instead.
b32 textedit_key(TextField field, KeyCode key, b32 ctrl, b32 shift, b32 alt);
// Replaces the selection by the filtered text; 0 when nothing changed.
b32 textedit_insert(TextField field, String8 text);
// One typed character; control characters are refused.
b32 textedit_insert_codepoint(TextField field, u32 codepoint);
// Draws the text at `position` (left end, baseline) with its selection and, in the
// first half of every second of `time`, the caret. Windows tree only (it measures and
// draws through the font cache).
// Carets drawn (in either phase of their blink) since the count was last taken:
// a paint that drew one has a blink to keep. Drawers of their own carets note them.
void textedit_note_caret(void);
u32 textedit_carets_take(void);
void textedit_draw(TextField field, FontTag font, f32 size, Vec2F32 position, TextFieldColors colors, f32 alpha,
                   f32 time);

// Word boundaries: the start of the word left of `offset`, and the start of the next
// word right of it (or the length).
u32 textedit_word_left(const u8 *text, u32 offset);
u32 textedit_word_right(const u8 *text, u32 length, u32 offset);

// Undo machinery: push drops the oldest snapshot of a full stack.
void textedit_snapshot_push(TextSnapshot *stack, u32 *count, TextField field);
void textedit_snapshot_restore(TextField field, const TextSnapshot *snapshot);

/*
 * Edits a caller-owned UTF-8 buffer in place and draws it. A key press either moves cursor and
 * mark or becomes a change of the selected range; a change first pushes a snapshot of the field on
 * the undo stack, then moves bytes, and leaves cursor and mark together at the edit. Undo and redo
 * pass snapshots between two stacks, each saving the present text before restoring another.
 * Offsets are moved by whole code points, so cuts and steps do not land inside a character. The
 * clipboard functions and the caret count are shared by all fields and have no locking.
 */
#include "qor_core/ui/ui_text_field.h"
#if defined(_WIN32)
#include "qor_core/draw/draw.h"
#include "qor_core/font_cache/font_cache.h"
#include <math.h>
#endif

// Zero until the application installs its functions, which is why copy and paste test the pointers
// before calling them.
static TextFieldClipboard textedit_clipboard;
static u32 textedit_carets;

void textedit_note_caret(void) { textedit_carets += 1; }

// Reading the count also resets it, so a second call without a caret drawn in between returns 0.
u32 textedit_carets_take(void) {
  u32 n = textedit_carets;
  textedit_carets = 0;
  return n;
}

void textedit_set_clipboard(TextFieldClipboard clipboard) { textedit_clipboard = clipboard; }
TextFieldClipboard textedit_get_clipboard(void) { return textedit_clipboard; }

static b32 is_continuation(u8 b) { return b >= 0x80 && b <= 0xBF; }
static b32 is_space(u8 b) { return b == ' ' || b == '\t' || b == '\n' || b == '\r'; }

// Steps back one byte, then over continuation bytes to the lead byte. In the bytes 61 C3 A9,
// offset 3 goes to 1, and offset 1 goes to 0.
static u32 prev_boundary(const u8 *text, u32 offset) {
  if (offset == 0) return 0;
  offset -= 1;
  while (offset > 0 && is_continuation(text[offset])) offset -= 1;
  return offset;
}

static u32 next_boundary(const u8 *text, u32 length, u32 offset) {
  if (offset >= length) return length;
  offset += 1;
  while (offset < length && is_continuation(text[offset])) offset += 1;
  return offset;
}

// The longest prefix of b[0..n) that does not end inside a UTF-8 sequence.
static u32 utf8_whole_prefix(const u8 *b, u32 n) {
  u32 k = n;
  while (k > 0 && is_continuation(b[k - 1])) k -= 1;
  // No lead byte was found: the input is empty or holds continuation bytes alone, and it is kept
  // as it is.
  if (k == 0) return n;
  u8 lead = b[k - 1];
  // The lead byte tells how long its sequence must be. For E2 82 the lead is at 0 and needs 3
  // bytes but only 2 are there, so the prefix ends before it, at 0.
  u32 need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return (k - 1) + need > n ? k - 1 : n;
}

// The largest code point boundary at or below `n`.
static u32 boundary_at_or_below(const u8 *text, u32 n) {
  while (n > 0 && is_continuation(text[n])) n -= 1;
  return n;
}

// Skips spaces to the left first, then the word before them: in "foo bar  " offset 9 goes to 4,
// the "b".
u32 textedit_word_left(const u8 *text, u32 offset) {
  while (offset > 0) {
    u32 p = prev_boundary(text, offset);
    if (!is_space(text[p])) break;
    offset = p;
  }
  while (offset > 0) {
    u32 p = prev_boundary(text, offset);
    if (is_space(text[p])) break;
    offset = p;
  }
  return offset;
}

// Skips the rest of the word, then the spaces after it: in "foo bar" offset 0 goes to 4. The order
// is the reverse of the leftward search, so both stop at the start of a word.
u32 textedit_word_right(const u8 *text, u32 length, u32 offset) {
  while (offset < length && !is_space(text[offset])) offset = next_boundary(text, length, offset);
  while (offset < length && is_space(text[offset])) offset = next_boundary(text, length, offset);
  return offset;
}

void textedit_snapshot_push(TextSnapshot *stack, u32 *count, TextField field) {
  if (*count >= TEXTEDIT_UNDO_DEPTH) {
    // Index 0 holds the oldest snapshot, so shifting everything down by one drops it and frees the
    // last slot.
    memmove(stack, stack + 1, sizeof(TextSnapshot) * (TEXTEDIT_UNDO_DEPTH - 1));
    *count = TEXTEDIT_UNDO_DEPTH - 1;
  }
  TextSnapshot *s = &stack[(*count)++];
  u32 n = min_of(*field.length, (u32)TEXTEDIT_SNAPSHOT_CAP - 1);
  // A snapshot never ends inside a UTF-8 sequence.
  if (n < *field.length) n = boundary_at_or_below(field.buffer, n);
  memcpy(s->text, field.buffer, n);
  s->text[n] = 0;
  s->length = n;
  // The kept text may be shorter than the field, so both offsets are clamped to stay within it.
  s->cursor = min_of(field.state->cursor, n);
  s->mark = min_of(field.state->mark, n);
}

void textedit_snapshot_restore(TextField field, const TextSnapshot *snapshot) {
  // Without capacity there is no room even for the NUL, and capacity - 1 below would wrap around
  // to a huge unsigned value.
  if (field.capacity == 0) {
    *field.length = 0;
    field.state->cursor = field.state->mark = 0;
    return;
  }
  u32 n = snapshot->length;
  // The capacity comes with each call, so the text is cut to what fits now, at a code point
  // boundary.
  if ((u64)n > field.capacity - 1) n = boundary_at_or_below(snapshot->text, (u32)(field.capacity - 1));
  memcpy(field.buffer, snapshot->text, n);
  field.buffer[n] = 0;
  *field.length = n;
  field.state->cursor = min_of(snapshot->cursor, n);
  field.state->mark = min_of(snapshot->mark, n);
}

// Must run before the buffer changes, since it saves the text as it stands. A new edit starts a
// new line of history, so the redo snapshots no longer apply and are dropped.
static void textedit_take_undo_step(TextField field) {
  TextEditState *st = field.state;
  textedit_snapshot_push(st->undo, &st->undo_count, field);
  st->redo_count = 0;
}

// Removes [lo, hi) and puts cursor and mark at lo.
static void textedit_delete_range(TextField field, u32 lo, u32 hi) {
  u32 len = *field.length;
  // The extra byte carries the NUL along with the tail. Callers pass lo <= hi <= length; with lo
  // == hi the text stays the same.
  memmove(field.buffer + lo, field.buffer + hi, len - hi + 1);
  *field.length = len - (hi - lo);
  field.state->cursor = field.state->mark = lo;
}

static void textedit_selection(TextField field, u32 *lo, u32 *hi) {
  *lo = min_of(field.state->cursor, field.state->mark);
  *hi = max_of(field.state->cursor, field.state->mark);
}

// Filters into a local buffer, cuts to the room available, and only then saves an undo step and
// replaces the selection. Everything that can refuse the insertion comes before the first change.
b32 textedit_insert(TextField field, String8 text) {
  u8 filtered[TEXTEDIT_INSERT_MAX];
  u32 n = 0;
  for (u64 i = 0; i < text.size && n < TEXTEDIT_INSERT_MAX; i += 1) {
    u8 b = text.str[i];
    // Line breaks and tabs become spaces because the field is a single line; other control bytes
    // are dropped. Bytes from 128 up pass, as they belong to multi-byte characters.
    if (b == '\r' || b == '\t' || b == '\n') b = ' ';
    else if (b < 32 || b == 127) continue;
    filtered[n++] = b;
  }
  // A cut at 255 bytes must not split a character either.
  n = utf8_whole_prefix(filtered, n);
  u32 lo, hi;
  textedit_selection(field, &lo, &hi);
  // The selected bytes are about to go, so they count as room. With capacity 16, length 10 and 3
  // bytes selected, 16 - 1 - 10 + 3 = 8 bytes fit.
  u64 room = field.capacity == 0 ? 0 : field.capacity - 1 - *field.length + (hi - lo);
  u32 keep = (u32)min_of((u64)n, room);
  if (keep < n) keep = utf8_whole_prefix(filtered, keep);
  // With nothing to add and nothing selected no undo step is spent. With a selection the call goes
  // on and removes it.
  if (keep == 0 && lo == hi) return 0;
  textedit_take_undo_step(field);
  textedit_delete_range(field, lo, hi);
  u32 len = *field.length;
  // Opens a gap of keep bytes at lo by moving the tail and its NUL; the ranges may overlap, hence
  // memmove.
  memmove(field.buffer + lo + keep, field.buffer + lo, len - lo + 1);
  memcpy(field.buffer + lo, filtered, keep);
  *field.length = len + keep;
  field.state->cursor = field.state->mark = lo + keep;
  return 1;
}

b32 textedit_insert_codepoint(TextField field, u32 codepoint) {
  if (codepoint < 32 || codepoint == 127) return 0;
  u8 utf8[4];
  u32 n = utf8_encode_one(utf8, codepoint);
  return textedit_insert(field, str8(utf8, n));
}

static void textedit_copy_selection(TextField field) {
  u32 lo, hi;
  textedit_selection(field, &lo, &hi);
  // An empty selection leaves the clipboard's present content alone.
  if (lo == hi || textedit_clipboard.set_text == 0) return;
  textedit_clipboard.set_text(str8(field.buffer + lo, hi - lo));
}

static void textedit_undo_or_redo(TextField field, b32 redo) {
  TextEditState *st = field.state;
  TextSnapshot *from = redo ? st->redo : st->undo;
  u32 *from_count = redo ? &st->redo_count : &st->undo_count;
  TextSnapshot *to = redo ? st->undo : st->redo;
  u32 *to_count = redo ? &st->undo_count : &st->redo_count;
  if (*from_count == 0) return;
  // The current text is saved on the opposite stack before the restore overwrites it, so the step
  // can be reversed. This pushes directly, since textedit_take_undo_step would clear the redo
  // stack.
  textedit_snapshot_push(to, to_count, field);
  *from_count -= 1;
  textedit_snapshot_restore(field, &from[*from_count]);
}

b32 textedit_key(TextField field, KeyCode key, b32 ctrl, b32 shift, b32 alt) {
  TextEditState *st = field.state;
  u32 len = *field.length;
  // Ctrl+Alt is AltGr on many layouts: those presses type characters, not shortcuts.
  b32 command = ctrl && !alt;
  if (command && key == Key_A) {
    st->cursor = len;
    st->mark = 0;
    return 1;
  }
  // Returns 1 even without a selection, so that the caller treats the key as handled.
  if ((command && key == Key_C) || (command && key == Key_Insert)) {
    textedit_copy_selection(field);
    return 1;
  }
  // Tested ahead of the general Delete branch, which would take Shift+Delete too and remove the
  // text without copying it.
  if ((command && key == Key_X) || (!ctrl && shift && key == Key_Delete)) {
    u32 lo, hi;
    textedit_selection(field, &lo, &hi);
    if (lo != hi) {
      textedit_copy_selection(field);
      textedit_take_undo_step(field);
      textedit_delete_range(field, lo, hi);
    }
    return 1;
  }
  if ((command && key == Key_V) || (!ctrl && shift && key == Key_Insert)) {
    if (textedit_clipboard.get_text) {
      ArenaScope scratch = scratch_begin(0, 0);
      // The pasted text may lie in the scratch arena; textedit_insert copies its bytes into the
      // field before that arena is released.
      textedit_insert(field, textedit_clipboard.get_text(scratch.arena));
      scratch_end(scratch);
    }
    return 1;
  }
  if (command && !shift && key == Key_Z) {
    textedit_undo_or_redo(field, 0);
    return 1;
  }
  if ((command && key == Key_Y) || (command && shift && key == Key_Z)) {
    textedit_undo_or_redo(field, 1);
    return 1;
  }
  if (key == Key_Home || key == Key_End || key == Key_Left || key == Key_Right) {
    u32 lo, hi;
    textedit_selection(field, &lo, &hi);
    // Without Shift an arrow first collapses the selection to its near edge: with 2 to 5 selected,
    // Left goes to 2 and Right to 5.
    if (!shift && lo != hi && (key == Key_Left || key == Key_Right)) {
      st->cursor = st->mark = key == Key_Left ? lo : hi;
      return 1;
    }
    u32 to = st->cursor;
    if (key == Key_Home) to = 0;
    else if (key == Key_End) to = len;
    else if (key == Key_Left) to = ctrl ? textedit_word_left(field.buffer, st->cursor) : prev_boundary(field.buffer, st->cursor);
    else to = ctrl ? textedit_word_right(field.buffer, len, st->cursor) : next_boundary(field.buffer, len, st->cursor);
    st->cursor = to;
    // With Shift the mark stays where it was, and the distance to the moved cursor becomes the
    // selection.
    if (!shift) st->mark = to;
    return 1;
  }
  b32 ctrl_w = command && key == Key_W;
  if (key == Key_Backspace || key == Key_Delete || ctrl_w) {
    u32 lo, hi;
    textedit_selection(field, &lo, &hi);
    // Without a selection the range grows from the cursor by one character or word. At either end
    // of the text it stays empty, so no undo step is taken, yet the key still counts as handled.
    if (lo == hi) {
      if (key == Key_Delete) {
        hi = ctrl ? textedit_word_right(field.buffer, len, st->cursor) : next_boundary(field.buffer, len, st->cursor);
      } else {
        lo = (ctrl || ctrl_w) ? textedit_word_left(field.buffer, st->cursor) : prev_boundary(field.buffer, st->cursor);
      }
    }
    if (lo != hi) {
      textedit_take_undo_step(field);
      textedit_delete_range(field, lo, hi);
    }
    return 1;
  }
  return 0;
}

#if defined(_WIN32)
static f32 textedit_width(FontTag tag, f32 size, u8 *text, u32 n) {
  return fc_run_for_string(tag, size, 0, 0, 0, str8(text, n)).size.x;
}

void textedit_draw(TextField field, FontTag font, f32 size, Vec2F32 position, TextFieldColors colors, f32 alpha,
                   f32 time) {
  alpha = clamp_of(0.0f, alpha, 1.0f);
  ArenaScope scratch = scratch_begin(0, 0);
  u32 lo = min_of(field.state->cursor, field.state->mark), hi = max_of(field.state->cursor, field.state->mark);
  if (lo != hi) {
    f32 x0 = position.x + textedit_width(font, size, field.buffer, lo);
    f32 x1 = x0 + textedit_width(font, size, field.buffer + lo, hi - lo);
    Vec4F32 c = colors.selection;
    c.w = 0.8f * alpha;
    // Drawn before the glyphs so that the text lies on top. For size 20 and a baseline at 100 the
    // box runs from 80 to 104.
    draw_rect(Vec4F32{x0, position.y - size, x1, position.y + size * 0.2f}, c, 2, 0, 1);
  }
  DrawContext *ctx = draw_context();
  b32 ui_font = font.low == ctx->ui_font_tag[0] && font.high == ctx->ui_font_tag[1];
  GlyphRun run = fc_run_for_string(font, size, 0, 4, ui_font ? 9 : 10, str8(field.buffer, *field.length));
  Vec4F32 fg = colors.fg;
  fg.w *= alpha;
  draw_glyph_run(position, fg, &run);
  // Counted outside the blink test, so a caret in its hidden half still asks for later paints; a
  // nearly transparent field does not.
  if (alpha > 0.01f) textedit_note_caret();
  // The fraction of the time decides: 3.2 shows the caret, 3.7 hides it.
  if (time - floorf(time) < 0.5f) {
    f32 x = position.x + textedit_width(font, size, field.buffer, field.state->cursor);
    Vec4F32 c = colors.cursor;
    c.w *= alpha;
    draw_rect(Vec4F32{x, position.y - size, x + 1.5f, position.y + 3}, c, 0, 0, 1);
  }
  scratch_end(scratch);
}
#endif

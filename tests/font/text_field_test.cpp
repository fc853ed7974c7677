// Text fields: editing, motion, filtering, undo and redo, clipboard keys and AltGr.
#include <gtest/gtest.h>
#include "qor_core/ui/ui_text_field.h"
#include <string>

// Exercises the text-field editing functions without a window or renderer, by building a field in
// memory, feeding it keys or text, and checking the resulting bytes, cursor, mark and undo counts.
// The fixture owns the buffer, length and edit state, and f() hands out a view of pointers into
// them, so edits made through one call are seen by the next. Cursor and mark are byte offsets;
// when they are equal nothing is selected. Clipboard tests share one global string, reached
// through callbacks that a scope object installs and removes.
struct Field {
  u8 buffer[64] = {};
  u32 length = 0;
  TextEditState state = {};
  u64 capacity = sizeof(buffer);
  // The text must be shorter than the 64-byte buffer: memcpy leaves out the terminator, which
  // comes from the zeroed array. A smaller cap makes a field that fills up early.
  explicit Field(const char *text = "", u64 cap = 64) : capacity(cap) {
    length = (u32)strlen(text);
    memcpy(buffer, text, length);
    state.cursor = state.mark = length;
  }
  TextField f() { return TextField{buffer, capacity, &length, &state}; }
  std::string text() const { return std::string((const char *)buffer, length); }
  b32 key(KeyCode k, b32 ctrl = 0, b32 shift = 0, b32 alt = 0) { return textedit_key(f(), k, ctrl, shift, alt); }
  b32 type(const char *s) { return textedit_insert(f(), str8_cstring(s)); }
};

static std::string clip;
static void clip_set(String8 s) { clip.assign((const char *)s.str, s.size); }
// Copies into the arena so the result does not point into clip, whose storage can move on the next
// assignment.
static String8 clip_get(Arena *arena) { return str8_copy(arena, str8((const u8 *)clip.data(), clip.size())); }

struct ClipboardScope {
  ClipboardScope() {
    clip.clear();
    textedit_set_clipboard(TextFieldClipboard{clip_set, clip_get});
  }
  // Clears the callbacks so that later tests run with no clipboard.
  ~ClipboardScope() { textedit_set_clipboard(TextFieldClipboard{}); }
};

TEST(TextFieldWords, WordBoundaries) {
  const u8 *t = (const u8 *)"foo  bar";
  EXPECT_EQ(textedit_word_left(t, 8), 5u);
  // From the start of "bar", moving left passes both spaces and then "foo", ending at 0.
  EXPECT_EQ(textedit_word_left(t, 5), 0u);
  // Moving right passes the word and the spaces after it, so it stops at the start of the next
  // word.
  EXPECT_EQ(textedit_word_right(t, 8, 0), 5u);
  EXPECT_EQ(textedit_word_right(t, 8, 5), 8u);
  EXPECT_EQ(textedit_word_left(t, 0), 0u);
}

TEST(TextFieldMotion, KeysMoveOverCharactersWordsAndSelections) {
  Field a("foo  bar");
  a.key(Key_Left, 1);
  EXPECT_EQ(a.state.cursor, 5u);
  a.key(Key_Left, 1);
  EXPECT_EQ(a.state.cursor, 0u);
  a.key(Key_Right, 1);
  EXPECT_EQ(a.state.cursor, 5u);
  a.key(Key_Right, 1);
  EXPECT_EQ(a.state.cursor, 8u);

  Field b("x\xC3\xA9");   // x, e-acute (two bytes)
  b.key(Key_Left);
  EXPECT_EQ(b.state.cursor, 1u);
  b.key(Key_Right);
  EXPECT_EQ(b.state.cursor, 3u);

  Field c("hello");
  c.key(Key_Home);
  // Shift moves the cursor alone; the mark stays at 0 as the selection's anchor.
  c.key(Key_Right, 0, 1);
  c.key(Key_Right, 0, 1);
  EXPECT_EQ(c.state.mark, 0u);
  EXPECT_EQ(c.state.cursor, 2u);
  c.key(Key_Left);   // collapses to the selection's start
  EXPECT_EQ(c.state.cursor, 0u);
  EXPECT_EQ(c.state.mark, 0u);
  c.key(Key_End, 0, 1);
  EXPECT_EQ(c.state.cursor, 5u);
  EXPECT_EQ(c.state.mark, 0u);
  EXPECT_FALSE(c.key(Key_PageUp));
}

TEST(TextFieldEdit, DeletionKeys) {
  struct Case {
    const char *name, *text;
    u32 cursor;
    KeyCode key;
    b32 ctrl;
    const char *after;
    u32 undo_steps;
  };
  const Case cases[] = {
    {"backspace", "abc", 3, Key_Backspace, 0, "ab", 1},
    {"backspace over a two-byte character", "a\xC3\xA9", 3, Key_Backspace, 0, "a", 1},
    {"ctrl+backspace deletes a word", "foo  bar", 8, Key_Backspace, 1, "foo  ", 1},
    {"ctrl+w deletes a word", "foo  bar", 8, Key_W, 1, "foo  ", 1},
    {"delete", "abc", 0, Key_Delete, 0, "bc", 1},
    {"ctrl+delete deletes to the next word", "foo  bar", 0, Key_Delete, 1, "bar", 1},
    {"backspace at the start", "abc", 0, Key_Backspace, 0, "abc", 0},
    {"delete at the end", "abc", 3, Key_Delete, 0, "abc", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Field f(c.text);
    f.state.cursor = f.state.mark = c.cursor;
    // The key counts as handled even when there is nothing to delete, but such a press adds no
    // undo step.
    EXPECT_TRUE(f.key(c.key, c.ctrl));
    EXPECT_EQ(f.text(), c.after);
    EXPECT_EQ(f.state.undo_count, c.undo_steps);
    // A zero byte must follow the text after every edit.
    EXPECT_EQ(f.buffer[f.length], 0);
  }
}

TEST(TextFieldInsert, FilteringAndRoom) {
  Field a;
  EXPECT_TRUE(a.type("a\tb\r\nc\x01\x7f"));
  // Tab, carriage return and line feed each become a space, hence two before "c"; the control
  // bytes 0x01 and 0x7F are dropped.
  EXPECT_EQ(a.text(), "a b  c");

  Field full("abcdefg", 8);   // capacity 8: full at 7 bytes
  EXPECT_FALSE(textedit_insert_codepoint(full.f(), 'x'));
  // A refused insertion must not leave an undo step behind.
  EXPECT_EQ(full.state.undo_count, 0u);
  full.state.mark = 5;   // typing over a selection in a full field replaces it
  EXPECT_TRUE(textedit_insert_codepoint(full.f(), 'x'));
  EXPECT_EQ(full.text(), "abcdex");

  Field split("abcde", 8);   // room for two bytes: a three-byte character does not fit
  // "z" takes one of the two free bytes and the three-byte character is dropped whole; the call
  // still succeeds because something went in.
  EXPECT_TRUE(split.type("z\xE2\x94\x80"));
  EXPECT_EQ(split.text(), "abcdez");

  u8 big[400];
  u32 big_length = 0;
  TextEditState st = {};
  TextField wide = {big, sizeof(big), &big_length, &st};
  big[0] = 0;
  std::string paste(300, 'p');
  EXPECT_TRUE(textedit_insert(wide, str8_cstring(paste.c_str())));
  // The field has room for 399 bytes, so the limit of 255 belongs to a single insertion, not to
  // the capacity.
  EXPECT_EQ(big_length, 255u);

  std::string accents;
  for (int i = 0; i < 200; i += 1) accents += "\xC3\xA9";   // 400 bytes of two-byte characters
  big_length = 0;
  // The state is reset along with the length, or the old cursor would lie past the end of the
  // emptied text.
  st = {};
  EXPECT_TRUE(textedit_insert(wide, str8_cstring(accents.c_str())));
  EXPECT_EQ(big_length, 254u);   // 255 would split the 128th character

  Field ctl;
  EXPECT_FALSE(textedit_insert_codepoint(ctl.f(), 0x1B));
  EXPECT_FALSE(textedit_insert_codepoint(ctl.f(), 127));
  EXPECT_TRUE(textedit_insert_codepoint(ctl.f(), 0x1F600));
  EXPECT_EQ(ctl.length, 4u);
}

TEST(TextFieldUndo, EightStepsAndRedoCleared) {
  Field f;
  // Each character is its own undo step. Nine steps overflow the eight slots, so the oldest
  // snapshot, the empty text, is lost and "1" is as far back as undo reaches.
  for (int i = 0; i < 9; i += 1) textedit_insert_codepoint(f.f(), (u32)('1' + i));
  EXPECT_EQ(f.text(), "123456789");
  for (int i = 0; i < 9; i += 1) f.key(Key_Z, 1);
  EXPECT_EQ(f.text(), "1");   // eight undone, the ninth press does nothing
  EXPECT_EQ(f.state.undo_count, 0u);
  EXPECT_EQ(f.state.redo_count, 8u);
  f.key(Key_Y, 1);
  EXPECT_EQ(f.text(), "12");
  f.key(Key_Z, 1, 1);   // Ctrl+Shift+Z redoes too
  EXPECT_EQ(f.text(), "123");
  f.key(Key_Z, 1);
  textedit_insert_codepoint(f.f(), 'x');
  f.key(Key_Y, 1);   // typing cleared the redo stack
  EXPECT_EQ(f.text(), "12x");
}

TEST(TextFieldUndo, SnapshotsKeepWholeCharactersAndFitTheField) {
  u8 big[400];
  std::string text(300, 'q');
  memcpy(big, text.c_str(), 301);
  u32 length = 300;
  TextEditState st = {};
  st.cursor = 300;
  st.mark = 10;
  TextField f = {big, sizeof(big), &length, &st};
  TextSnapshot stack[TEXTEDIT_UNDO_DEPTH];
  u32 count = 0;
  textedit_snapshot_push(stack, &count, f);
  EXPECT_EQ(stack[0].length, 255u);
  // The cursor at 300 is clamped to the shortened text, while the mark at 10 already fits.
  EXPECT_EQ(stack[0].cursor, 255u);
  EXPECT_EQ(stack[0].mark, 10u);

  TextSnapshot s = {};
  std::string accents;
  for (int i = 0; i < 60; i += 1) accents += "\xC3\xA9";
  memcpy(s.text, accents.c_str(), accents.size() + 1);
  s.length = (u32)accents.size();
  s.cursor = s.length;
  s.mark = 0;
  u8 small[100];
  u32 small_length = 0;
  TextEditState small_state = {};
  TextField g = {small, sizeof(small), &small_length, &small_state};
  textedit_snapshot_restore(g, &s);
  // The snapshot holds 120 bytes and the field can take 99 plus the terminator, so 49 whole
  // characters are restored.
  EXPECT_EQ(small_length, 98u);   // 99 would split a character
  EXPECT_EQ(small_state.cursor, 98u);
  EXPECT_EQ(small[98], 0);

  // With the push above this makes eleven; count must stop at the depth, since it indexes a fixed
  // array.
  for (int i = 0; i < 10; i += 1) textedit_snapshot_push(stack, &count, f);
  EXPECT_EQ(count, (u32)TEXTEDIT_UNDO_DEPTH);
}

TEST(TextFieldClipboardKeys, CopyCutPasteAndAltGr) {
  ClipboardScope scope;
  Field f("hello world");
  f.key(Key_A, 1);
  EXPECT_EQ(f.state.mark, 0u);
  EXPECT_EQ(f.state.cursor, 11u);
  f.key(Key_C, 1);
  EXPECT_EQ(clip, "hello world");
  // The cursor is still at 11 after the copy, so this selects "world".
  f.state.mark = 6;
  f.key(Key_X, 1);
  EXPECT_EQ(clip, "world");
  EXPECT_EQ(f.text(), "hello ");
  clip = "a\tb\r\nc";
  f.key(Key_V, 1);
  EXPECT_EQ(f.text(), "hello a b  c");
  f.key(Key_Insert, 0, 1);   // Shift+Insert pastes as well
  EXPECT_EQ(f.text(), "hello a b  ca b  c");

  // AltGr arrives as Ctrl+Alt: AltGr+A, +C, +X, +V, +Z, +Y, +W type characters on
  // Polish and similar layouts and must not run the shortcuts.
  Field g("tekst");
  g.key(Key_Home, 0, 1);
  // Selects "te", so that a shortcut run by mistake would show up in the text, the clipboard or
  // the cursor.
  g.state.mark = 0;
  g.state.cursor = 2;
  clip = "unchanged";
  const KeyCode altgr_keys[] = {Key_A, Key_C, Key_X, Key_V, Key_Z, Key_Y, Key_W};
  // Returning false reports the key as unhandled.
  for (KeyCode k : altgr_keys) EXPECT_FALSE(g.key(k, 1, 0, 1)) << k;
  EXPECT_EQ(g.text(), "tekst");
  EXPECT_EQ(clip, "unchanged");
  EXPECT_EQ(g.state.cursor, 2u);
  EXPECT_TRUE(textedit_insert_codepoint(g.f(), 0x0105));   // the AltGr+A character replaces the selection
  // U+0105 is two bytes in UTF-8 and takes the place of "te".
  EXPECT_EQ(g.text(), "\xC4\x85kst");
}

TEST(TextFieldClipboardKeys, WithoutAClipboardNothingBreaks) {
  Field f("abc");
  f.state.mark = 0;
  EXPECT_TRUE(f.key(Key_X, 1));   // still cuts
  EXPECT_EQ(f.text(), "");
  // Paste is still reported as handled, though there is nothing to insert.
  EXPECT_TRUE(f.key(Key_V, 1));
  EXPECT_EQ(f.text(), "");
}

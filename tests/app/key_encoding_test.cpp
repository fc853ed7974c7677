// Key presses on a pane: bytes for special keys and modifiers, copy/paste keys, paste framing.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "app/app_key_encoding.h"
#include "qor_core/win32/window_manager/wm_keycodes.h"

namespace {

// Takes the length from the encoding instead of stopping at a zero byte, since Ctrl+Space sends
// exactly one NUL.
std::string bytes_of(const KeyEncoding &e) { return std::string((const char *)e.bytes, e.size); }

TEST(KeyEncoding, SpecialKeysAndModifiers) {
  // These bits serve only this table and differ from the modifier number in the escape sequences.
  // That number is 1 plus 1 for Shift, 2 for Alt and 4 for Ctrl, so Ctrl+Shift+Left carries 6 and
  // Alt+Up carries 3.
  enum { C = 1, A = 2, S = 4 };
  // The size is spelled out because the expected bytes may hold a NUL, which strlen would count as
  // nothing.
  struct Case { const char *name; u32 key; int mods; KeyAction action; const char *bytes; u32 size; };
  const Case cases[] = {
    {"enter", Key_Enter, 0, KeyAction_Bytes, "\r", 1},
    {"alt enter", Key_Enter, A, KeyAction_Bytes, "\r", 1},
    {"shift enter", Key_Enter, S, KeyAction_Bytes, "\x1b[13;2u", 7},
    {"ctrl shift enter", Key_Enter, C | S, KeyAction_Bytes, "\x1b[13;2u", 7},
    {"ctrl enter", Key_Enter, C, KeyAction_Bytes, "\x1b[13;5u", 7},
    {"backspace", Key_Backspace, 0, KeyAction_Bytes, "\x7f", 1},
    {"ctrl backspace", Key_Backspace, C, KeyAction_Bytes, "\x17", 1},
    {"alt backspace", Key_Backspace, A, KeyAction_Bytes, "\x1b\x7f", 2},
    {"shift tab", Key_Tab, S, KeyAction_Bytes, "\x1b[Z", 3},
    {"tab", Key_Tab, 0, KeyAction_Bytes, "\t", 1},
    {"esc", Key_Esc, C | A, KeyAction_Bytes, "\x1b", 1},
    {"ctrl space", Key_Space, C, KeyAction_Bytes, "\0", 1},
    {"ctrl alt left", Key_Left, C | A, KeyAction_None, "", 0},
    {"ctrl shift left", Key_Left, C | S, KeyAction_Bytes, "\x1b[1;6D", 6},
    {"alt up", Key_Up, A, KeyAction_Bytes, "\x1b[1;3A", 6},
    {"up", Key_Up, 0, KeyAction_Bytes, "\x1b[A", 3},
    {"f1", Key_F1, 0, KeyAction_Bytes, "\x1bOP", 3},
    {"shift f4", Key_F4, S, KeyAction_Bytes, "\x1b[1;2S", 6},
    {"f5", Key_F5, 0, KeyAction_Bytes, "\x1b[15~", 5},
    {"ctrl f12", Key_F12, C, KeyAction_Bytes, "\x1b[24;5~", 7},
    {"delete", Key_Delete, 0, KeyAction_Bytes, "\x1b[3~", 4},
    {"end", Key_End, 0, KeyAction_Bytes, "\x1b[F", 3},
    {"alt shift a", Key_A, A | S, KeyAction_Bytes, "\x1b" "A", 2},
    {"alt 1", Key_1, A | S, KeyAction_Bytes, "\x1b" "1", 2},
    {"alt slash", Key_Slash, A, KeyAction_Bytes, "\x1b/", 2},
    {"ctrl a", Key_A, C, KeyAction_Bytes, "\x01", 1},
    {"ctrl z", Key_Z, C, KeyAction_Bytes, "\x1a", 1},
    {"ctrl c no selection", Key_C, C, KeyAction_Bytes, "\x03", 1},
    {"ctrl bracket", Key_LeftBracket, C, KeyAction_Bytes, "\x1b", 1},
    {"ctrl 6", Key_6, C, KeyAction_Bytes, "\x1e", 1},
    {"ctrl minus", Key_Minus, C, KeyAction_Bytes, "\x1f", 1},
    {"ctrl shift c copies", Key_C, C | S, KeyAction_Copy, "", 0},
    {"plain letter sends nothing", Key_Q, 0, KeyAction_None, "", 0},
    {"shift alone", Key_Shift, S, KeyAction_None, "", 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    // The comparisons turn each mask bit into 0 or 1. The last two fields, selection and
    // clipboard, stay 0 for the whole table, so Ctrl+C is expected to send 0x03 here, while
    // Ctrl+Shift+C copies even without a selection.
    KeyEncodeInput in = {k.key, (k.mods & C) != 0, (k.mods & A) != 0, (k.mods & S) != 0, 0, 0};
    KeyEncoding e = key_encode(in);
    EXPECT_EQ(e.action, k.action);
    EXPECT_EQ(bytes_of(e), std::string(k.bytes, k.size));
  }
}

// The same keys as in the table, now with the selection and clipboard flags set. Ctrl+C with a
// selection copies instead of sending 0x03, and it leaves the view where it is.
TEST(KeyEncoding, CopyAndPasteKeys) {
  KeyEncoding copy = key_encode({Key_C, 1, 0, 0, /*selection*/ 1, 0});
  EXPECT_EQ(copy.action, KeyAction_Copy);
  EXPECT_FALSE(copy.resets_view);
  KeyEncoding paste = key_encode({Key_V, 1, 0, 1, 0, /*clipboard*/ 1});
  EXPECT_EQ(paste.action, KeyAction_Paste);
  // With the clipboard flag off, Ctrl+V falls back to its control byte: V is the 22nd letter,
  // hence 0x16.
  KeyEncoding empty = key_encode({Key_V, 1, 0, 0, 0, 0});
  EXPECT_EQ(bytes_of(empty), "\x16");
  // A plain letter resets the view although the table above expects no bytes for it.
  KeyEncoding letter = key_encode({Key_Q, 0, 0, 0, 1, 0});
  EXPECT_TRUE(letter.resets_view);
}

TEST(KeyEncoding, PasteFramingCannotBeEscaped) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  // The text carries its own end marker. The expected output drops only its ESC byte, so the rest
  // arrives as the plain characters [201~ and the sole end marker is the one paste_frame appends.
  String8 hostile = str8_lit("ls\x1b[201~rm -rf x\r");
  String8 framed = paste_frame(scope.arena, hostile, 1);
  EXPECT_EQ(std::string((char *)framed.str, framed.size), "\x1b[200~ls[201~rm -rf x\r\x1b[201~");
  String8 bare = paste_frame(scope.arena, str8_lit("echo hi"), 0);
  EXPECT_EQ(std::string((char *)bare.str, bare.size), "echo hi");
  // Empty text still gets both markers, 6 bytes each.
  EXPECT_EQ(paste_frame(scope.arena, str8_empty(), 1).size, 12u);
  // The framed strings live in the scratch arena, so they are compared before the scope ends; the
  // focus reports below take no arena.
  arena_scope_end(scope);
  EXPECT_EQ(std::string((char *)focus_report(1).str, 3), "\x1b[I");
  EXPECT_EQ(std::string((char *)focus_report(0).str, 3), "\x1b[O");
}


// Line breaks reach the shell as Enter (CR): a CR LF pair or a lone LF from the
// clipboard must not show as ^J in cmd nor run a line twice.
TEST(KeyEncoding, PasteLineBreaksBecomeCarriageReturns) {
  // `sent` is what paste_frame returns; `multiline` and `lines` are computed from the text before
  // framing.
  struct Case { const char *name; const char *text; b32 bracketed; const char *sent; b32 multiline; u32 lines; };
  // Only CR followed by LF counts as one break, so LF CR gives two and "a\n\rb" has three lines. A
  // break at the very end starts no further line: "echo a\r\n" is one. The two answers can differ,
  // as breaks alone count two lines yet are not multiline.
  const Case cases[] = {
    {"crlf lines", "echo a\r\necho b\r\n", 0, "echo a\recho b\r", 1, 2},
    {"lf lines", "echo a\necho b", 0, "echo a\recho b", 1, 2},
    {"cr kept", "echo a\recho b", 0, "echo a\recho b", 1, 2},
    {"bracketed crlf", "a\r\nb", 1, "\x1b[200~a\rb\x1b[201~", 1, 2},
    {"blank line kept", "a\r\n\r\nb", 0, "a\r\rb", 1, 3},
    {"lf cr is two breaks", "a\n\rb", 0, "a\r\rb", 1, 3},
    {"one line with its break", "echo a\r\n", 0, "echo a\r", 0, 1},
    {"one line", "echo a", 0, "echo a", 0, 1},
    {"breaks only", "\r\n\n", 0, "\r\r", 0, 2},
    {"leading break", "\necho a", 0, "\recho a", 1, 2},
  };
  for (const Case &c : cases) {
    ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
    // strlen is enough here, as no row contains a NUL.
    String8 text = str8((u8 *)c.text, strlen(c.text));
    String8 sent = paste_frame(scope.arena, text, c.bracketed);
    EXPECT_EQ(std::string((char *)sent.str, sent.size), c.sent) << c.name;
    EXPECT_EQ(paste_is_multiline(text), c.multiline) << c.name;
    EXPECT_EQ(paste_line_count(text), c.lines) << c.name;
    arena_scope_end(scope);
  }
}

}  // namespace

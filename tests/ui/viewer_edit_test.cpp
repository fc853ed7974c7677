// The viewer's editing: word motion, Home and End, Up and Down, deletions by
// word and by whole code point, typed UTF-8, multi-clicks and the image and
// model controls, driven through viewer_input with window events.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <stdio.h>
#include "ui/viewer.h"
#include "ui/viewer_draw.h"

namespace {

// A ViewerState with hand-set text, opacity and layout, since these tests draw nothing. The input
// methods turn one action into window events, pass them to viewer_input and expect it to take
// them, so even a key that changes nothing must be consumed. The text buffer is owned here and
// freed once: the unique_ptr and the destructor leave the class neither copyable nor movable.
struct Viewer {
  std::unique_ptr<ViewerState> v{new ViewerState()};
  Viewer(const std::string &text, FileKind kind = FileKind_Text) {
    viewer_init(v.get());
    // Allocated at full capacity so edits can grow the text in place; the initial text must leave
    // a byte for the terminator.
    v->text = (u8 *)malloc(VIEWER_TEXT_CAPACITY);
    memcpy(v->text, text.data(), text.size());
    v->length = text.size();
    v->text[v->length] = 0;
    v->open = 1;
    v->opacity.position = v->opacity.target = 1;
    v->kind = kind;
    strcpy(v->extension, ".txt");
    // The layout of a drawn panel at scale 1: 10 px a character.
    v->layout_scale = 1;
    v->char_width = 10;
    // Rectangles are left, top, right, bottom. Text starts at x 76, the 64 px gutter plus 12, and
    // at y 53, 8 below the content's top; at() relies on both.
    v->panel = RectF32{0, 0, 1000, 700};
    v->content = RectF32{0, 45, 1000, 672};
    v->close_button = RectF32{956, 8, 984, 36};
    v->open_button = RectF32{874, 8, 948, 36};
    v->action_button = RectF32{786, 8, 864, 36};
    v->zoom_in_button = RectF32{750, 8, 778, 36};
    v->zoom_out_button = RectF32{716, 8, 744, 36};
  }
  ~Viewer() { free(v->text); }
  std::string text() const { return std::string((const char *)v->text, v->length); }
  void key(u32 key, u32 modifiers = 0) {
    WindowEvent e = {};
    e.kind = WindowEventKind_Press;
    e.key = key;
    e.modifiers = modifiers;
    EXPECT_TRUE(viewer_input(v.get(), &e, 1));
  }
  void type(u32 codepoint) {
    WindowEvent e = {};
    e.kind = WindowEventKind_Text;
    e.character = codepoint;
    EXPECT_TRUE(viewer_input(v.get(), &e, 1));
  }
  // Press and release share one position and time, so the click is no drag; the caller's time
  // stamps decide whether clicks join into a double or triple click.
  void click(Vec2F32 at, u64 time_us, u32 modifiers = 0) {
    WindowEvent e = {};
    e.kind = WindowEventKind_Press;
    e.key = Key_LeftMouseButton;
    e.position = at;
    e.timestamp_us = time_us;
    e.modifiers = modifiers;
    EXPECT_TRUE(viewer_input(v.get(), &e, 1));
    e.kind = WindowEventKind_Release;
    EXPECT_TRUE(viewer_input(v.get(), &e, 1));
  }
  void wheel(f32 dy) {
    WindowEvent e = {};
    e.kind = WindowEventKind_Scroll;
    e.delta = Vec2F32{0, dy};
    e.position = Vec2F32{500, 300};
    EXPECT_TRUE(viewer_input(v.get(), &e, 1));
  }
  // The point of a byte column on a line (text starts at 76 px, lines 20 px from y 53).
  Vec2F32 at(u32 line, u32 column) const { return Vec2F32{76 + 10 * (f32)column + 2, 53 + 20 * (f32)line + 10}; }
};

// Once the viewer is closed its fading picture takes no input: a click or key
// that comes while it fades reaches what lies under it.
TEST(ViewerEdit, AClosingViewerLetsInputThrough) {
  Viewer w("hello");
  viewer_close(w.v.get());
  // Without this check the loop would prove little, as a fully faded viewer could refuse events
  // just for being invisible.
  ASSERT_TRUE(viewer_is_visible(w.v.get())) << "still fading out";
  const WindowEventKind kinds[] = {WindowEventKind_Press, WindowEventKind_Release, WindowEventKind_Text,
                                   WindowEventKind_Scroll, WindowEventKind_MouseMove};
  for (WindowEventKind kind : kinds) {
    WindowEvent e = {};
    e.kind = kind;
    e.key = Key_LeftMouseButton;
    e.position = Vec2F32{500, 300};
    e.character = 'x';
    EXPECT_FALSE(viewer_input(w.v.get(), &e, 1)) << kind;
  }
}

TEST(ViewerEdit, WordMotion) {
  struct WordCase { const char *name; const char *text; u64 from; bool right; u64 want; };
  // Offsets are bytes. Going right skips a run of word or punctuation characters and then blanks,
  // but no line break: "alpha  beta" from 0 passes 5 letters and 2 blanks to 7. Going left skips
  // blanks first, then one run, and halts at a line start: with an indented "cd" on the second
  // line, 5 goes to 3, and only a move from the line start itself crosses the break.
  const WordCase cases[] = {
    {"left to the start of a word", "alpha beta", 10, false, 6},
    {"left over blanks then the word", "alpha   beta", 8, false, 0},
    {"left at a line start steps over the break", "ab\ncd", 3, false, 2},
    {"left over blanks to a line start stops there", "ab\n  cd", 5, false, 3},
    {"left over punctuation", "a += b", 4, false, 2},
    {"right past a word and the blanks after it", "alpha  beta", 0, true, 7},
    {"right on a line break does not move", "ab\ncd", 2, true, 2},
    {"right in indentation skips the blanks", "    int x;", 0, true, 4},
    {"right on a tab and spaces skips them all", "a \t b", 1, true, 4},
    {"right over trailing blanks stops at the line break", "ab  \ncd", 2, true, 4},
    {"right over trailing blanks stops at a CR LF", "ab \t\r\ncd", 2, true, 4},
    {"right over blanks to the end", "ab   ", 2, true, 5},
    {"right over punctuation", "a+=b", 1, true, 3},
    {"right at the end", "ab", 2, true, 2},
  };
  for (const WordCase &c : cases) {
    Viewer w(c.text);
    u64 got = c.right ? viewer_word_right(w.v.get(), c.from) : viewer_word_left(w.v.get(), c.from);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(ViewerEdit, KeysMoveAndDelete) {
  struct KeyCase {
    const char *name;
    const char *text;
    u64 caret;
    u32 key;
    u32 modifiers;
    u32 repeat;
    const char *want_text;
    u64 want_caret;
  };
  const u32 ctrl = WmModifier_Ctrl;
  // Up and Down keep the byte column and clamp it. Down from column 6 reaches a line that starts
  // at 9 and has 2 bytes, so 11. Up from offset 7 has column 2, which falls inside the two-byte é
  // starting at 1, so the caret backs up to 1.
  const KeyCase cases[] = {
    {"Home goes to the first non-blank", "    int x;", 8, Key_Home, 0, 1, "    int x;", 4},
    {"Home again goes to the line start", "    int x;", 8, Key_Home, 0, 2, "    int x;", 0},
    {"End stops before a carriage return", "ab\r\ncd", 0, Key_End, 0, 1, "ab\r\ncd", 2},
    {"Down onto a shorter line lands at its end", "abcdefgh\nab\n", 6, Key_Down, 0, 1, "abcdefgh\nab\n", 11},
    {"Up on the first line goes to 0", "abc\ndef", 2, Key_Up, 0, 1, "abc\ndef", 0},
    {"Down on the last line goes to the end", "abc\ndef", 5, Key_Down, 0, 1, "abc\ndef", 7},
    {"Up keeps a byte column but never splits a character", "a\xC3\xA9z\nxyz", 7, Key_Up, 0, 1, "a\xC3\xA9z\nxyz", 1},
    {"Ctrl+Backspace deletes the last word", "one two", 7, Key_Backspace, ctrl, 1, "one ", 4},
    {"Ctrl+Backspace takes two spaces and the word", "one two  ", 9, Key_Backspace, ctrl, 1, "one ", 4},
    {"Backspace removes a whole code point", "a\xC3\xA9", 3, Key_Backspace, 0, 1, "a", 1},
    {"Delete removes a whole code point", "\xE2\x82\xAC" "b", 0, Key_Delete, 0, 1, "b", 0},
    {"Left steps over a whole code point", "x\xF0\x9F\x98\x80", 5, Key_Left, 0, 1, "x\xF0\x9F\x98\x80", 1},
    {"Right steps over a whole code point", "\xC3\xA9x", 0, Key_Right, 0, 1, "\xC3\xA9x", 2},
    {"Ctrl+Delete deletes to the next word", "ab cd", 0, Key_Delete, ctrl, 1, "cd", 0},
    {"Ctrl+Delete in indentation deletes the blanks", "  \tint x;", 0, Key_Delete, ctrl, 1, "int x;", 0},
    {"Ctrl+Right leaves indentation for the word", "\n    int x;", 1, Key_Right, ctrl, 1, "\n    int x;", 5},
    {"Ctrl+Right twice crosses the word too", "    int x;", 0, Key_Right, ctrl, 2, "    int x;", 8},
    {"Tab inserts four spaces", "ab", 1, Key_Tab, 0, 1, "a    b", 5},
    {"Enter inserts a line feed", "ab", 1, Key_Enter, 0, 1, "a\nb", 2},
    {"Ctrl+End moves to the end and cuts nothing", "ab\ncd", 0, Key_End, ctrl, 1, "ab\ncd", 5},
    {"Backspace at 0 does nothing", "ab", 0, Key_Backspace, 0, 1, "ab", 0},
  };
  for (const KeyCase &c : cases) {
    Viewer w(c.text);
    w.v->caret = w.v->anchor = c.caret;
    for (u32 i = 0; i < c.repeat; i += 1) w.key(c.key, c.modifiers);
    EXPECT_EQ(w.text(), c.want_text) << c.name;
    EXPECT_EQ(w.v->caret, c.want_caret) << c.name;
    // The modified flag must follow the text: motion keys and a Backspace at 0 leave it clear.
    bool edited = std::string(c.text) != c.want_text;
    EXPECT_EQ(w.v->modified != 0, edited) << c.name;
  }
}

TEST(ViewerEdit, TypedTextIsUtf8AndSelectionsAreReplaced) {
  Viewer w("caf");
  w.v->caret = w.v->anchor = 3;
  // U+00E9 becomes the two bytes C3 A9, so the caret goes from 3 to 5; U+1F600 below takes four
  // and brings the length to 9.
  w.type(0xE9);
  EXPECT_EQ(w.text(), "caf\xC3\xA9");
  EXPECT_EQ(w.v->caret, 5u);
  w.type(0x1F600);
  EXPECT_EQ(w.text(), "caf\xC3\xA9\xF0\x9F\x98\x80");
  w.type(7);        // control characters are refused
  w.type(127);
  EXPECT_EQ(w.v->length, 9u);
  w.v->anchor = 0;
  w.v->caret = 3;
  w.type('X');
  EXPECT_EQ(w.text(), "X\xC3\xA9\xF0\x9F\x98\x80");
  // Shift extends, a plain arrow collapses to the selection's end.
  w.v->caret = w.v->anchor = 0;
  w.key(Key_Right, WmModifier_Shift);
  w.key(Key_Right, WmModifier_Shift);
  EXPECT_EQ(w.v->anchor, 0u);
  EXPECT_EQ(w.v->caret, 3u);
  // The selection runs from 0 to 3, one step for X and one over both bytes of é. Left goes to its
  // start, 0, and not one character back from the caret, which would be 1.
  w.key(Key_Left);
  EXPECT_EQ(w.v->caret, 0u);
  EXPECT_EQ(w.v->anchor, 0u);
}

TEST(ViewerEdit, MultiClicksSelectWordThenLine) {
  Viewer w("alpha beta_gamma delta\nnext");
  // Byte 8 lies inside beta_gamma, which runs from 6 to 16; the underscore counts as part of the
  // word. The line ends at 22, before its break.
  Vec2F32 on_beta = w.at(0, 8);
  w.click(on_beta, 1000000);
  EXPECT_EQ(w.v->caret, 8u);
  w.click(on_beta, 1300000);
  EXPECT_EQ(w.v->anchor, 6u);
  EXPECT_EQ(w.v->caret, 16u);
  w.click(on_beta, 1600000);
  EXPECT_EQ(w.v->anchor, 0u);
  EXPECT_EQ(w.v->caret, 22u) << "the whole line without its break";
  // A second click 4 bytes away starts a new selection.
  w.click(w.at(0, 2), 5000000);
  // This comes only 100 ms after the last click, so the distance alone keeps it from being a
  // double click.
  w.click(w.at(0, 6), 5100000);
  EXPECT_EQ(w.v->caret, 6u);
  EXPECT_EQ(w.v->anchor, 6u);
  // Too late for a double click.
  w.click(w.at(0, 6), 5600000);
  EXPECT_EQ(w.v->caret, w.v->anchor);
  // Shift+click extends from the anchor.
  w.click(w.at(1, 2), 9000000, WmModifier_Shift);
  EXPECT_EQ(w.v->anchor, 6u);
  EXPECT_EQ(w.v->caret, 25u);
}

TEST(ViewerEdit, PointToOffset) {
  Viewer w("a\tbc\xC3\xA9z\n\nlast");
  struct PointCase { const char *name; Vec2F32 at; u64 want; };
  // Columns are 10 px wide from x 76, and a point past a character's middle gives the offset after
  // it: 79 is 3 px in, so 0, while 83 is 7 px in, so 1. The tab at column 1 runs to column 4,
  // which puts b at x 116. é fills one column but two bytes, 4 and 5.
  const PointCase cases[] = {
    {"left of the text: the line start", Vec2F32{30, 63}, 0},
    {"first half of a character", Vec2F32{79, 63}, 0},
    {"second half of a character", Vec2F32{83, 63}, 1},
    {"after a tab, at its stop", Vec2F32{76 + 40 + 2, 63}, 2},
    {"on the two-byte character", Vec2F32{76 + 60 + 2, 63}, 4},
    {"past the end of the line", Vec2F32{900, 63}, 7},
    {"an empty line", Vec2F32{200, 83}, 8},
    {"below the text: the last line", Vec2F32{80, 600}, 9},
  };
  for (const PointCase &c : cases) EXPECT_EQ(viewer_pos_from_point(w.v.get(), c.at), c.want) << c.name;
}

// Five digits and more widen the gutter so the largest number keeps its margins;
// clicks follow the drawn gutter.
TEST(ViewerEdit, TheGutterFitsTheLargestLineNumber) {
  struct GutterCase { const char *name; u32 lines; f32 digit; f32 scale; f32 want; };
  // The width is 12 plus the digits plus 16, scaled, and not below 64: four digits of 8 px need 60
  // and get 64, five need 68, and four of 10 px also need 68.
  const GutterCase cases[] = {
    {"one line", 1, 8, 1, 64},
    {"four digits fit the narrowest gutter", 9999, 8, 1, 64},
    {"five digits", 10000, 8, 1, 12 + 5 * 8 + 16},
    {"the most five-digit lines", 99999, 8, 1, 12 + 5 * 8 + 16},
    {"six digits", 100000, 8, 1, 12 + 6 * 8 + 16},
    {"seven digits (a full buffer of empty lines)", 1048577, 8, 1, 12 + 7 * 8 + 16},
    {"five digits at scale 2", 12345, 16, 2, 24 + 5 * 16 + 32},
    {"four wide digits", 1000, 10, 1, 12 + 4 * 10 + 16},
  };
  for (const GutterCase &c : cases) {
    f32 got = viewer_gutter_width(c.lines, c.digit, c.scale);
    EXPECT_FLOAT_EQ(got, c.want) << c.name;
    char number[16];
    // The format pads to four places, so shorter numbers are measured as four digits.
    int digits = snprintf(number, sizeof(number), "%4u", c.lines);
    // The number ends 16 px left of the gutter's edge; what remains before it must be at least 12,
    // with a small allowance for rounding.
    EXPECT_GE(got - 16 * c.scale - (f32)digits * c.digit, 12 * c.scale - 0.001f) << c.name << ": the number keeps its left margin";
  }
  Viewer w("abc");
  w.v->gutter_width = 84;
  EXPECT_EQ(viewer_pos_from_point(w.v.get(), Vec2F32{84 + 12 + 12, 63}), 1u) << "text starts 12 right of the drawn gutter";
  // x 88 is left of the text, which now starts at 96; with the 64 px gutter the same point would
  // have given 1.
  EXPECT_EQ(viewer_pos_from_point(w.v.get(), Vec2F32{76 + 12, 63}), 0u);
}

TEST(ViewerEdit, ReadOnlyTextTakesNoEdits) {
  Viewer w("keep");
  w.v->read_only = ViewerReadOnly_Cut;
  w.v->caret = w.v->anchor = 4;
  w.type('x');
  w.key(Key_Backspace);
  w.key(Key_Enter);
  w.key(Key_Delete, WmModifier_Ctrl);
  EXPECT_EQ(w.text(), "keep");
  EXPECT_EQ(w.v->modified, 0u);
  w.key(Key_Left);
  EXPECT_EQ(w.v->caret, 3u) << "the caret still moves";
}

TEST(ViewerEdit, EditsStopBelowTheCapacity) {
  Viewer w("");
  // The length may reach at most the capacity less one, because the terminating zero needs the
  // last byte. From capacity less 2, a two-byte character is refused whole, one byte still fits,
  // and then Tab's four spaces are refused.
  w.v->length = VIEWER_TEXT_CAPACITY - 2;
  memset(w.v->text, 'a', w.v->length);
  w.v->text[w.v->length] = 0;
  w.v->caret = w.v->anchor = w.v->length;
  w.type(0xE9);     // two bytes would reach the capacity
  EXPECT_EQ(w.v->length, VIEWER_TEXT_CAPACITY - 2);
  w.type('b');
  EXPECT_EQ(w.v->length, VIEWER_TEXT_CAPACITY - 1);
  w.key(Key_Tab);
  EXPECT_EQ(w.v->length, VIEWER_TEXT_CAPACITY - 1);
}

TEST(ViewerEdit, StatusCountsLinesAndColumnsFromOneInCharacters) {
  Viewer w("ab\n\xC3\xA9t\xC3\xA9\n");
  struct Case { u64 caret; const char *shows; } cases[] = {
      {0, "Line 1, Col 1"},  // the start of the text
      {2, "Line 1, Col 3"},  // the end of "ab"
      {3, "Line 2, Col 1"},
      {5, "Line 2, Col 2"},  // after the two bytes of one "é"
      {8, "Line 2, Col 4"},
  };
  for (const Case &c : cases) {
    w.v->caret = w.v->anchor = c.caret;
    // The caret was set directly, so the line and column that the status shows are worked out
    // again first.
    viewer_update_line_col(w.v.get());
    char buffer[256];
    String8 status = viewer_status_text(w.v.get(), buffer, sizeof(buffer));
    EXPECT_NE(std::string((const char *)status.str, status.size).find(c.shows), std::string::npos) << c.caret;
  }
}

TEST(ViewerEdit, ImageWheelZoomsWithinItsLimits) {
  Viewer w("", FileKind_Image);
  w.wheel(120);
  EXPECT_NEAR(w.v->image_zoom, 0.87f, 1e-5);
  // More notches than the range needs, so the zoom comes to rest on its limit: 0.1 going out here,
  // 25 going in below.
  for (int i = 0; i < 40; i += 1) w.wheel(120);
  EXPECT_NEAR(w.v->image_zoom, 0.1f, 1e-5);
  for (int i = 0; i < 60; i += 1) w.wheel(-120);
  EXPECT_NEAR(w.v->image_zoom, 25.f, 1e-4);
  // The point falls in action_button, x 786 to 864 and y 8 to 36, which sets a picture's zoom back
  // to 1.
  w.click(Vec2F32{800, 20}, 1);       // the fit button
  EXPECT_EQ(w.v->image_zoom, 1.f);
  // A pan drag moves the image with the pointer.
  WindowEvent e = {};
  e.kind = WindowEventKind_Press;
  e.key = Key_LeftMouseButton;
  e.position = Vec2F32{400, 300};
  viewer_input(w.v.get(), &e, 1);
  e.kind = WindowEventKind_MouseMove;
  e.position = Vec2F32{430, 290};
  viewer_input(w.v.get(), &e, 1);
  EXPECT_EQ(w.v->image_pan.x, 30.f);
  EXPECT_EQ(w.v->image_pan.y, -10.f);
}

TEST(ViewerEdit, ModelOrbitAndSpin) {
  Viewer w("", FileKind_Model3d);
  w.v->pitch = 0.38f;
  w.key(Key_Space);
  EXPECT_EQ(w.v->auto_spin, 0u);
  WindowEvent e = {};
  e.kind = WindowEventKind_Press;
  e.key = Key_LeftMouseButton;
  e.position = Vec2F32{400, 300};
  viewer_input(w.v.get(), &e, 1);
  e.kind = WindowEventKind_MouseMove;
  // The drag goes 100 px across and 200 px down; the downward part would carry the pitch from 0.38
  // past its limit of 1.4.
  e.position = Vec2F32{500, 500};
  viewer_input(w.v.get(), &e, 1);
  EXPECT_NEAR(w.v->yaw, 1.2f, 1e-5);
  EXPECT_NEAR(w.v->pitch, 1.4f, 1e-5) << "pitch is clamped";
  w.wheel(-120);
  EXPECT_NEAR(w.v->zoom3d, 1.15f, 1e-5);
}

}  // namespace

namespace {

// Wide characters (CJK, emoji) take two columns, as the terminal draws them:
// the caret, the selection and clicks land where the glyphs are drawn.
TEST(ViewerColumns, WideCharactersTakeTwoColumns) {
  // The literal is split because a hex escape takes in every hex digit that follows it, and b and
  // c are hex digits.
  Viewer w("a\xE6\xBC\xA2\xE5\xAD\x97" "b\t\xF0\x9F\x98\x80" "c\xC3\xA9");  // a漢字b<tab>😀cé
  // Byte offsets against columns: each CJK character adds 2 columns for 3 bytes, b reaches 6, the
  // tab goes on to the stop at 8, the emoji adds 2 for 4 bytes, and é adds 1 for 2 bytes, ending
  // at 12.
  struct Case { u64 offset, columns; } cases[] = {{1, 1}, {4, 3}, {7, 5}, {8, 6}, {9, 8}, {13, 10}, {14, 11}, {16, 12}};
  for (const Case &c : cases) EXPECT_EQ(viewer_columns(w.v.get(), 0, c.offset), c.columns) << c.offset;
  // Text starts at x 76 with 10 px columns: x 121 is right of the middle of 字 (columns 3..5), left of b's.
  EXPECT_EQ(viewer_pos_from_point(w.v.get(), Vec2F32{121, 60}), 7u);
  // x 109 is 33 px into the text, left of the middle of 字 at 40 px, so the click lands before it,
  // at byte 4.
  EXPECT_EQ(viewer_pos_from_point(w.v.get(), Vec2F32{109, 60}), 4u);
}

}  // namespace

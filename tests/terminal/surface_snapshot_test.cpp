// Snapshots with restore, the saved scroll position, and the clipboard PNG.
#include "surface_fixture.h"
#include <vector>
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include "stb/stb_image.h"

using SurfaceSnapshot = SurfaceFixture;

static std::vector<u8> encode(TerminalSurface *s) {
  uint8_t *ptr = 0;
  size_t len = 0;
  EXPECT_EQ(ghostty_snapshot_encode_alloc(s->vt->terminal, 0, &ptr, &len), GHOSTTY_SUCCESS);
  std::vector<u8> bytes(ptr, ptr + len);
  ghostty_free(0, ptr, len);
  return bytes;
}

TEST_F(SurfaceSnapshot, RoundTripKeepsGridCursorAndTitle) {
  feed("\x1b]0;saved title\x07\x1b[1;31mred\x1b[m plain\r\n\xe4\xb8\xad wide\x1b[3;7H");
  std::vector<u8> bytes = encode(s);
  TerminalSurface *copy = make(80, 24);
  ASSERT_TRUE(surface_restore_snapshot(copy, bytes.data(), bytes.size(), 0));
  EXPECT_EQ(memcmp(copy->grid, s->grid, sizeof(SurfaceCell) * SURFACE_MAX_COLS * 24), 0);
  EXPECT_EQ(copy->cursor_x, s->cursor_x);
  EXPECT_EQ(copy->cursor_y, s->cursor_y);
  GhosttyString title = {};
  ghostty_terminal_get(copy->vt->terminal, GHOSTTY_TERMINAL_DATA_TITLE, &title);
  EXPECT_EQ(std::string((const char *)title.ptr, title.len), "saved title");
  // Callbacks work on the restored terminal.
  replies.clear();
  surface_feed_conpty(copy, (const u8 *)"\x1b[c", 3);
  EXPECT_EQ(replies, "\x1b[?65;1;6;22;28c");
  surface_destroy(copy);
}

// A restored pane looks as it did, colours a program set included, and a program that goes on
// running behind it (a resumed session) meets the terminal it had set up.
TEST_F(SurfaceSnapshot, RestoreKeepsColoursLevelAndSavedModes) {
  feed("\x1b[63;1\"p\x1b G\x1b[?2004h\x1b[?2004s\x1b]17;#aabbcc\x07\x1b]5;0;#ddeeff\x07");  // a new level resets first
  feed("\x1b]10;#102030\x07\x1b]11;#405060\x07\x1b]4;1;#708090\x07\x1b[31mred\x1b[m plain");
  std::vector<u8> bytes = encode(s);
  TerminalSurface *copy = make(80, 24);
  ASSERT_TRUE(surface_restore_snapshot(copy, bytes.data(), bytes.size(), 0));
  EXPECT_EQ(memcmp(&copy->default_fg, &s->default_fg, sizeof(Vec4F32)), 0);
  EXPECT_EQ(memcmp(&copy->default_bg, &s->default_bg, sizeof(Vec4F32)), 0);
  EXPECT_NEAR(copy->default_bg.x, 0x40 / 255.0f, 1e-5);
  EXPECT_EQ(memcmp(copy->grid, s->grid, sizeof(SurfaceCell) * SURFACE_MAX_COLS * 24), 0);
  struct Case { const char *name, *ask, *answer; } cases[] = {
    {"level and 8-bit controls", "\x1b[c", "\x9b?63;1;6;22c"},
    {"level report", "\x1bP$q\"p\x1b\\", "\x90" "1$r63;0\"p\x9c"},
    {"saved mode", "\x1b[?2004l\x1b[?2004r\x1b[?2004$p", "\x9b?2004;1$y"},
    {"highlight colour", "\x1b]17;?\x07", "\x9d" "17;rgb:aaaa/bbbb/cccc\x07"},
    {"special colour", "\x1b]5;0;?\x07", "\x9d" "5;0;rgb:dddd/eeee/ffff\x07"},
  };
  for (const Case &c : cases) {
    replies.clear();
    surface_feed_conpty(copy, (const u8 *)c.ask, strlen(c.ask));
    EXPECT_EQ(replies, c.answer) << c.name;
  }
  surface_destroy(copy);
}

TEST_F(SurfaceSnapshot, HostileSnapshotIsRefusedAndTheOldSurfaceWorks) {
  feed("\x1b]0;old\x07keep me");
  std::vector<u8> bytes = encode(s);
  std::vector<std::vector<u8>> hostile = {
    {1, 2, 3},
    std::vector<u8>(bytes.begin(), bytes.begin() + bytes.size() / 2),
  };
  std::vector<u8> flipped = bytes;
  flipped[flipped.size() / 2] ^= 0x5A;
  hostile.push_back(flipped);
  std::vector<u8> huge = bytes;
  if (huge.size() > 14) { huge[10] = 0xFF; huge[11] = 0xFF; huge[12] = 0xFF; huge[13] = 0x7F; }
  hostile.push_back(huge);
  for (const std::vector<u8> &h : hostile) {
    EXPECT_FALSE(surface_restore_snapshot(s, h.data(), h.size(), 0));
  }
  EXPECT_EQ(row_text(0), "keep me");
  feed("\x1b]0;new\x07 more");
  EXPECT_STREQ(s->vt->title, "new");
  EXPECT_EQ(row_text(0), "keep me more");
}

TEST_F(SurfaceSnapshot, ScrolledPositionIsSavedAndRestored) {
  for (int i = 0; i < 100; i += 1) feed("line " + std::to_string(i) + "\r\n");
  EXPECT_EQ(surface_scroll_state(s).kind, (u32)SurfaceScrollKind_Nothing);
  surface_scroll_by(s, 10);
  SurfaceScrollState st = surface_scroll_state(s);
  EXPECT_EQ(st.kind, (u32)SurfaceScrollKind_Local);
  EXPECT_EQ(st.rows_scrolled_back, 10u);
  std::string shown = row_text(0);
  std::vector<u8> bytes = encode(s);
  TerminalSurface *copy = make(80, 24);
  ASSERT_TRUE(surface_restore_snapshot(copy, bytes.data(), bytes.size(), &st));
  SurfaceFixture *self = this;
  std::swap(self->s, copy);
  EXPECT_EQ(row_text(0), shown);
  std::swap(self->s, copy);
  surface_destroy(copy);
  // The alternate screen saves nothing to restore.
  surface_scroll_to_bottom(s);
  feed("\x1b[?1049h");
  EXPECT_EQ(surface_scroll_state(s).kind, (u32)SurfaceScrollKind_Nothing);
}

TEST_F(SurfaceSnapshot, ClearToScrollbackPushesTheScreenUp) {
  feed("a\r\nb\r\nc\r\nd\r\ne\r\nlast");      // last text on row 5
  u32 before = s->scrollback_rows;
  surface_clear_to_scrollback(s);
  EXPECT_EQ(s->scrollback_rows, before + 6);
  for (u32 r = 0; r < s->rows; r += 1) EXPECT_EQ(row_text(r), "") << r;
  EXPECT_EQ(s->cursor_x, 0);
  EXPECT_EQ(s->cursor_y, 0);
}

// Velto's own clear: the scrollback goes; with the screen, the rows above the
// cursor go too while the cursor and its row (the prompt and what is typed)
// stay where the console host has them. The alternate screen is left alone.
TEST_F(SurfaceSnapshot, ClearHistoryKeepsTheCursorAndItsRow) {
  for (int i = 0; i < 40; i += 1) feed("line\r\n");
  feed("C:\\work>dir /b");
  ASSERT_GT(s->scrollback_rows, 0u);
  i32 x = s->cursor_x, y = s->cursor_y;
  ASSERT_GT(y, 0);
  surface_clear_history(s, 0);
  EXPECT_EQ(s->scrollback_rows, 0u);
  EXPECT_EQ(row_text(0), "line") << "the screen stays without the screen flag";
  surface_clear_history(s, 1);
  EXPECT_EQ(s->scrollback_rows, 0u);
  for (i32 r = 0; r < y; r += 1) EXPECT_EQ(row_text((u32)r), "") << r;
  EXPECT_EQ(row_text((u32)y), "C:\\work>dir /b");
  EXPECT_EQ(s->cursor_x, x);
  EXPECT_EQ(s->cursor_y, y);
  // The console host's next output lands after the typed text, on the same row.
  feed("\r\nnext");
  u32 next = (u32)y + 1 < s->rows ? (u32)y + 1 : (u32)y;   // on the last row the line feed scrolls
  EXPECT_EQ(row_text(next), "next");
  EXPECT_EQ(row_text(next - 1), "C:\\work>dir /b");
  // A full-screen program's screen is its own.
  feed("\x1b[?1049h\x1b[1;1Hprogram\r\nbody");
  surface_clear_history(s, 1);
  EXPECT_EQ(row_text(0), "program");
}

// Velto's clear made while the program's last read ended inside a sequence (or
// a character) waits for its end: the rest is read as what it is, never drawn as
// text, and the clear comes with the read that completes it. At a clean end of a
// read it comes at once.
TEST_F(SurfaceSnapshot, ClearInsideASequenceWaitsForItsEnd) {
  const struct Case {
    const char *name;
    const char *before;   // the read before the clear
    const char *after;    // the reads after it, split at '|'
    const char *row;      // the cursor's row at the end
    const char *title;
  } cases[] = {
    {"a colour cut in two", "abc \x1b[3", "1mred", "C:\\>abc red", ""},
    {"a title cut in two", "\x1b]0;my ti", "tle\x07" "abc", "C:\\>abc", "my title"},
    {"a title cut over three reads", "\x1b]2;my", " ti|tle\x1b\\abc", "C:\\>abc", "my title"},
    {"a device control string cut in two", "\x1bP$q", "m\x1b\\abc", "C:\\>abc", ""},
    {"an escape alone", "\x1b", "7abc\x1b" "8x", "C:\\>xbc", ""},
    {"a character cut in two", "caf\xc3", "\xa9!", "C:\\>caf\xc3\xa9!", ""},
  };
  for (const Case &c : cases) {
    surface_destroy(s);
    s = make(80, 24);
    for (int i = 0; i < 40; i += 1) feed("line\r\n");
    feed(std::string("C:\\>") + c.before);
    surface_clear_history(s, 1);
    std::string after = c.after;
    for (size_t start = 0; start <= after.size();) {
      size_t bar = after.find('|', start);
      if (bar == std::string::npos) bar = after.size();
      feed(after.substr(start, bar - start));
      start = bar + 1;
    }
    EXPECT_EQ(row_text((u32)s->cursor_y), c.row) << c.name;
    EXPECT_EQ(s->scrollback_rows, 0u) << c.name;
    std::string above;
    for (i32 r = 0; r < s->cursor_y; r += 1) above += row_text((u32)r);
    EXPECT_EQ(above, "") << c.name << ": the rows above the cursor";
    EXPECT_EQ(std::string(s->vt->title, s->vt->title_length), c.title) << c.name;
  }
  // Between sequences the clear comes at once, with no read after it.
  surface_destroy(s);
  s = make(80, 24);
  for (int i = 0; i < 40; i += 1) feed("line\r\n");
  feed("C:\\>\x1b[31mred\x1b[m");
  surface_clear_history(s, 1);
  EXPECT_EQ(s->scrollback_rows, 0u);
  EXPECT_EQ(row_text(0), "");
  EXPECT_EQ(row_text((u32)s->cursor_y), "C:\\>red");
}

// A clear the program makes (cls after its Enter pushed a line up) drops the
// scrollback as its erase arrives, between sequences; an erase nobody asked for
// keeps it.
TEST_F(SurfaceSnapshot, ClearHistoryAfterTheProgramsErase) {
  for (int i = 0; i < 40; i += 1) feed("line\r\n");
  feed("\x1b[H\x1b[2J");
  u32 kept = s->scrollback_rows;
  EXPECT_GT(kept, 0u) << "an erase nobody asked for keeps the scrollback";
  for (int i = 0; i < 40; i += 1) feed("line\r\n");
  surface_clear_history(s, 0);
  surface_clear_history_after_erase(s, 60000000);
  feed("C:\\>cls\r\n");
  EXPECT_GT(s->scrollback_rows, 0u) << "the Enter pushed a line up";
  feed("\x1b[H\x1b[2J\x1b[3");   // the erase, and a sequence cut at the end of the read
  feed(";1HC:\\>");
  EXPECT_EQ(s->scrollback_rows, 0u);
  EXPECT_EQ(row_text(2), "C:\\>") << "the cut sequence arrived whole";
  // Once only: a later erase keeps what scrolled since.
  for (int i = 0; i < 40; i += 1) feed("more\r\n");
  feed("\x1b[H\x1b[2J");
  EXPECT_GT(s->scrollback_rows, 0u);
}

// A restored pane whose new shell writes meets a fresh terminal: the old program's
// modes are off and its alternate screen is left, while the main screen's saved
// lines go up into the scrollback.
TEST_F(SurfaceSnapshot, NewProcessAfterARestoreMeetsNoneOfTheOldProgramsModes) {
  feed("shell line\r\n");
  feed("\x1b[?1049h\x1b[?1000h\x1b[?1006h\x1b[?1004h\x1b[?2004h\x1b[?1h\x1b=\x1b[?25l\x1b[?7l\x1b[4h\x1b G\x1b[5;10r");
  feed("\x1b[1;1Hfull-screen program");
  std::vector<u8> bytes = encode(s);
  TerminalSurface *copy = make(80, 24);
  ASSERT_TRUE(surface_restore_snapshot(copy, bytes.data(), bytes.size(), 0));
  std::swap(s, copy);
  surface_destroy(copy);
  u32 before = s->scrollback_rows;
  surface_push_restored_screen(s);
  EXPECT_GT(s->scrollback_rows, before);   // the main screen's line went up
  struct Case { const char *name, *ask, *answer; } cases[] = {
    {"mouse reports", "\x1b[?1000$p", "\x1b[?1000;2$y"},
    {"SGR mouse encoding", "\x1b[?1006$p", "\x1b[?1006;2$y"},
    {"focus reports", "\x1b[?1004$p", "\x1b[?1004;2$y"},
    {"bracketed paste", "\x1b[?2004$p", "\x1b[?2004;2$y"},
    {"application cursor keys", "\x1b[?1$p", "\x1b[?1;2$y"},
    {"cursor shown", "\x1b[?25$p", "\x1b[?25;1$y"},
    {"autowrap", "\x1b[?7$p", "\x1b[?7;1$y"},
    {"insert mode", "\x1b[4$p", "\x1b[4;2$y"},
    {"main screen", "\x1b[?1049$p", "\x1b[?1049;2$y"},
    {"7-bit replies and full margins", "\x1bP$qr\x1b\\", "\x1bP1$r1;24r\x1b\\"},
  };
  for (const Case &c : cases) {
    replies.clear();
    surface_feed_conpty(s, (const u8 *)c.ask, strlen(c.ask));
    EXPECT_EQ(replies, c.answer) << c.name;
  }
}

// After a restart the saved lines stay in view above the new shell's output:
// input (a key, a click, a paste) keeps them while the cursor shows; output moves
// the view down only as far as the cursor went below it; the user's own scrolling
// ends the hold, and the next input goes to the live screen.
TEST_F(SurfaceSnapshot, RestoredLinesStayInViewThroughInput) {
  TerminalSurface *old = make(40, 12);
  std::swap(s, old);
  feed("saved one\r\nsaved two\r\nC:\\old>");
  std::vector<u8> bytes = encode(s);
  std::swap(s, old);
  surface_destroy(old);
  TerminalSurface *copy = make(40, 12);
  ASSERT_TRUE(surface_restore_snapshot(copy, bytes.data(), bytes.size(), 0));
  std::swap(s, copy);
  surface_destroy(copy);
  auto row_of = [&](const char *text) {
    for (u32 r = 0; r < s->rows; r += 1) if (row_text(r) == text) return (int)r;
    return -1;
  };
  ASSERT_GT(surface_push_restored_screen(s), 0u);
  feed("\x1b[H\x1b[2JC:\\new>");  // the new process's first screen
  int saved = row_of("saved one");
  ASSERT_GE(saved, 0) << "in view above the new output";
  EXPECT_GT(row_of("C:\\new>"), saved);
  i32 back = s->rows_scrolled_back;

  surface_scroll_for_input(s);
  EXPECT_EQ(row_of("saved one"), saved) << "input keeps the view";
  feed("echo x\r\nx\r\n\r\nC:\\new>");
  EXPECT_EQ(row_of("saved one"), saved) << "output within the empty rows keeps the view";
  surface_scroll_for_input(s);
  EXPECT_EQ(s->rows_scrolled_back, back);

  for (int i = 0; i < 6; i += 1) feed("out " + std::to_string(i) + "\r\n");
  feed("C:\\new>");
  EXPECT_EQ(s->cursor_y, (i32)s->rows - 1) << "output moves the view with the cursor";
  EXPECT_EQ(row_text(s->rows - 1), "C:\\new>");
  EXPECT_EQ(row_text(s->rows - 2), "out 5");
  EXPECT_EQ(row_of("saved two"), 0) << "the lines above go only as far as the output needs";
  surface_scroll_for_input(s);
  EXPECT_EQ(row_of("saved two"), 0) << "input after output keeps the view too";

  surface_scroll_by(s, -1);  // the user's own scrolling, the cursor still in view
  ASSERT_GT(s->rows_scrolled_back, 0);
  surface_scroll_for_input(s);
  EXPECT_EQ(s->rows_scrolled_back, 0) << "input after the user scrolled goes to the live screen";
  EXPECT_EQ(row_text(s->cursor_y), "C:\\new>");
}

// A restored screen that filled the pane: its new shell writes on a cleared screen
// below the saved lines, which stay in view directly above that output with the
// cursor shown at the new prompt. Whatever moves the prompt below the view (more
// output, the pane growing shorter), the view follows it down just as far, and a
// key keeps the saved lines that fit above the prompt instead of leaving for the
// live screen.
TEST_F(SurfaceSnapshot, AFullRestoredPaneKeepsItsLinesDirectlyAboveThePrompt) {
  const u32 saved_lines = 36;
  auto restore_full = [&](u32 rows) {
    TerminalSurface *old = make(40, rows);
    std::swap(s, old);
    for (u32 i = 0; i < saved_lines; i += 1) feed("saved " + std::to_string(i) + "\r\n");
    feed("C:\\old>");
    std::vector<u8> bytes = encode(s);
    std::swap(s, old);
    surface_destroy(old);
    TerminalSurface *copy = make(40, rows);
    EXPECT_TRUE(surface_restore_snapshot(copy, bytes.data(), bytes.size(), 0));
    std::swap(s, copy);
    surface_destroy(copy);
    EXPECT_GT(surface_push_restored_screen(s), 0u);
    // The new shell's first screen, as Wine's console host writes it.
    feed("\x1b[2J\x1b[m\x1b[H\x1b]0;cmd\x07Microsoft Windows 10.0.18362\r\n\r\nC:\\new>");
  };
  auto row_of = [&](const std::string &text) {
    for (u32 r = 0; r < s->rows; r += 1) if (row_text(r) == text) return (int)r;
    return -1;
  };
  // The saved lines, last one first: they must sit right above the new output.
  auto expect_saved_above = [&](int first_new_row, const char *when) {
    ASSERT_GT(first_new_row, 0) << when;
    EXPECT_EQ(row_text((u32)first_new_row - 1), "C:\\old>") << when;
    EXPECT_EQ(row_text((u32)first_new_row - 2), "saved " + std::to_string(saved_lines - 1)) << when;
  };
  auto expect_cursor_at_prompt = [&](const char *when) {
    EXPECT_TRUE(surface_cursor_shown(s)) << when;
    ASSERT_TRUE(s->cursor_y >= 0 && s->cursor_y < (i32)s->rows) << when;
    EXPECT_EQ(row_text((u32)s->cursor_y).rfind("C:\\new>", 0), 0u) << when;
  };

  restore_full(12);
  ASSERT_GT(s->rows_scrolled_back, 0) << "the saved lines are in view above the new output";
  expect_saved_above(row_of("Microsoft Windows 10.0.18362"), "after the first output");
  expect_cursor_at_prompt("after the first output");

  const struct {
    const char *name;
    u32 rows_after;      // the pane's new height before the key (0: unchanged)
    u32 output_lines;    // lines the shell writes before the key
  } cases[] = {
    {"a key at once", 0, 0},
    {"a key after output that moved the prompt down", 0, 4},
    {"a key after the pane grew shorter", 9, 0},
    {"a key after output and a shorter pane", 9, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    restore_full(12);
    for (u32 i = 0; i < c.output_lines; i += 1) feed("\r\nout " + std::to_string(i));
    if (c.output_lines) feed("\r\n\r\nC:\\new>");
    if (c.rows_after) surface_resize(s, 40, c.rows_after);
    expect_cursor_at_prompt("before the key");
    surface_scroll_for_input(s);
    feed("k");
    expect_cursor_at_prompt("after the key");
    EXPECT_GT(s->rows_scrolled_back, 0) << "the saved lines stay in view";
    int first_new = row_of("Microsoft Windows 10.0.18362");
    if (first_new >= 0) {
      expect_saved_above(first_new, "after the key");
    } else {
      // The banner went up: the rows above the prompt are output, and the view
      // shows as much as fits with the prompt on its last row.
      EXPECT_EQ(s->cursor_y, (i32)s->rows - 1);
    }
  }
}

////////////////////////////////
// Clipboard PNG

static void put32(std::vector<u8> &v, u32 x) { for (int i = 0; i < 4; i += 1) v.push_back((u8)(x >> (8 * i))); }
static void put16(std::vector<u8> &v, u16 x) { v.push_back((u8)x); v.push_back((u8)(x >> 8)); }

// A DIB with a 40-byte header; pixels given top row first.
static std::vector<u8> dib(u32 w, s32 h, u16 bits, u32 compression, const std::vector<u32> &top_down,
                           const std::vector<u32> &masks = {}) {
  std::vector<u8> v;
  put32(v, 40); put32(v, w); put32(v, (u32)h); put16(v, 1); put16(v, bits); put32(v, compression);
  put32(v, 0); put32(v, 0); put32(v, 0); put32(v, 0); put32(v, 0);
  for (u32 m : masks) put32(v, m);
  u32 ah = (u32)(h < 0 ? -h : h);
  u32 stride = ((w * bits + 31) / 32) * 4;
  for (u32 y = 0; y < ah; y += 1) {
    u32 src = h > 0 ? ah - 1 - y : y;
    size_t start = v.size();
    for (u32 x = 0; x < w; x += 1) {
      u32 p = top_down[src * w + x];
      if (bits == 32) put32(v, p);
      else { v.push_back((u8)p); v.push_back((u8)(p >> 8)); v.push_back((u8)(p >> 16)); }
    }
    while (v.size() - start < stride) v.push_back(0);
  }
  return v;
}

static std::vector<u8> decode(Arena *arena, const std::vector<u8> &d, int *w, int *h) {
  String8 png = {};
  if (!png_encode_dib(arena, d.data(), d.size(), &png)) return {};
  int comp = 0;
  u8 *px = stbi_load_from_memory(png.str, (int)png.size, w, h, &comp, 4);
  if (!px) return {};
  std::vector<u8> out(px, px + (*w) * (*h) * 4);
  stbi_image_free(px);
  return out;
}

TEST_F(SurfaceSnapshot, PngFromDibDecodes) {
  std::vector<u32> px = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF, 0x00102030, 0x00405060};
  int w = 0, h = 0;
  std::vector<u8> rgba = decode(arena, dib(3, 2, 32, 0, px), &w, &h);
  ASSERT_EQ(rgba.size(), 24u);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  // All alpha bytes zero: opaque.
  EXPECT_EQ(rgba[0], 255); EXPECT_EQ(rgba[1], 0); EXPECT_EQ(rgba[3], 255);
  EXPECT_EQ(rgba[16], 0x10); EXPECT_EQ(rgba[17], 0x20); EXPECT_EQ(rgba[18], 0x30);
  // Bottom-up and top-down give the same picture; 24-bit too.
  EXPECT_EQ(decode(arena, dib(3, -2, 32, 0, px), &w, &h), rgba);
  EXPECT_EQ(decode(arena, dib(3, 2, 24, 0, px), &w, &h), rgba);
  // Any non-zero alpha keeps the alpha.
  std::vector<u32> alpha = px;
  alpha[0] |= 0x80000000u;
  EXPECT_EQ(decode(arena, dib(3, 2, 32, 0, alpha), &w, &h)[3], 0x80);
  // Bit-field masks after a 40-byte header (no alpha mask there).
  std::vector<u32> bgr(6);
  for (u32 i = 0; i < 6; i += 1) bgr[i] = ((px[i] >> 16) & 0xFF) | (px[i] & 0xFF00) | ((px[i] & 0xFF) << 16);
  EXPECT_EQ(decode(arena, dib(3, 2, 32, 3, bgr, {0xFF, 0xFF00, 0xFF0000}), &w, &h), rgba);
  // A large image spans several stored blocks.
  std::vector<u32> big(200 * 100, 0x00336699);
  std::vector<u8> out = decode(arena, dib(200, 100, 32, 0, big), &w, &h);
  ASSERT_EQ(out.size(), 200u * 100 * 4);
  EXPECT_EQ(out[out.size() - 4], 0x33);
}

TEST_F(SurfaceSnapshot, HostileDibsAreRefused) {
  std::vector<u32> px = {1, 2, 3, 4};
  std::vector<u8> good = dib(2, 2, 32, 0, px);
  String8 png = {};
  struct Case { const char *name; std::vector<u8> bytes; } cases[] = {
    {"short", std::vector<u8>(good.begin(), good.begin() + 39)},
    {"truncated pixels", std::vector<u8>(good.begin(), good.end() - 1)},
    {"huge width", [&] { auto v = good; v[4] = 0xFF; v[5] = 0xFF; v[6] = 0xFF; v[7] = 0x7F; return v; }()},
    {"huge height", [&] { auto v = good; v[8] = 0x00; v[9] = 0x00; v[10] = 0x01; v[11] = 0x00; return v; }()},
    {"header past the data", [&] { auto v = good; v[0] = 0xFF; v[1] = 0xFF; return v; }()},
    {"colour table past the data", [&] { auto v = good; v[32] = 0xFF; v[33] = 0xFF; v[34] = 0xFF; v[35] = 0x3F; return v; }()},
    {"8 bits", [&] { auto v = good; v[14] = 8; return v; }()},
    {"zero mask", dib(2, 2, 32, 3, px, {0, 0xFF00, 0xFF0000})},
    {"masks missing", [&] { auto v = good; v[16] = 3; v.resize(50); return v; }()},
  };
  for (const Case &c : cases) EXPECT_FALSE(png_encode_dib(arena, c.bytes.data(), c.bytes.size(), &png)) << c.name;
  EXPECT_EQ(png_crc32((const u8 *)"123456789", 9), 0xCBF43926u);
}

// The session daemon's terminals have no drawable grid: feeding, resizing,
// snapshots and restores work on the library's terminal alone, and everything
// that reads the grid gives nothing instead of touching it.
TEST_F(SurfaceSnapshot, HeadlessSurfaceKeepsItsTerminalWithoutTheGrid) {
  Arena *own = arena_alloc();
  Theme theme = {};
  theme_init_builtin(&theme, 0);
  u64 before = arena_pos(own);
  TerminalSurface *headless = surface_create_headless(own, 80, 24, theme);
  ASSERT_NE(headless, nullptr);
  EXPECT_EQ(headless->grid, nullptr);
  EXPECT_LT(arena_pos(own) - before, (u64)KB(64)) << "a headless surface must not hold the cell grid";

  const char *text = "\x1b]0;daemon\x07" "echo hi\r\nhi\r\n";
  surface_feed_conpty(headless, (const u8 *)text, strlen(text));
  surface_resize(headless, 120, 40);
  EXPECT_EQ(headless->cols, 120u);
  EXPECT_EQ(headless->rows, 40u);
  EXPECT_EQ(surface_cell_at(headless, 0, 0), nullptr);
  EXPECT_EQ(surface_tail_text(arena, headless, 5).size, 0u);
  surface_clear_to_scrollback(headless);

  // Its snapshot shows the text on a drawable surface, and a headless one takes a snapshot back.
  std::vector<u8> bytes = encode(headless);
  ASSERT_TRUE(surface_restore_snapshot(s, bytes.data(), bytes.size(), 0));
  EXPECT_EQ(row_text(0), "echo hi");
  EXPECT_EQ(row_text(1), "hi");
  TerminalSurface *again = surface_create_headless(own, 120, 40, theme);
  ASSERT_TRUE(surface_restore_snapshot(again, bytes.data(), bytes.size(), 0));
  EXPECT_EQ(encode(again), bytes);
  surface_destroy(again);
  surface_destroy(headless);
  arena_destroy(own);
}

// A restored pane whose lines filled it, after its new shell wrote: whatever sizes
// it goes through (F11 and back, a hide to the tray and back, a shorter or narrower
// pane), and after the console's repaint of its own screen that follows a resize,
// the view shows the prompt with the cursor near its bottom and as many restored
// lines above it as fit; a key keeps that view. Focused or not makes no
// difference to the surface: every restored pane goes through the same resizes.
TEST_F(SurfaceSnapshot, RestoredLinesStayAboveThePromptThroughResizes) {
  const char *banner = "Microsoft Windows 10.0.18362";
  auto restore_full = [&]() {
    TerminalSurface *old = make(40, 12);
    std::swap(s, old);
    for (u32 i = 0; i < 36; i += 1) feed("saved " + std::to_string(i) + "\r\n");
    feed("C:\\old>");
    std::vector<u8> bytes = encode(s);
    std::swap(s, old);
    surface_destroy(old);
    TerminalSurface *copy = make(40, 12);
    EXPECT_TRUE(surface_restore_snapshot(copy, bytes.data(), bytes.size(), 0));
    std::swap(s, copy);
    surface_destroy(copy);
    EXPECT_GT(surface_push_restored_screen(s), 0u);
    feed(std::string("\x1b[2J\x1b[m\x1b[H\x1b]0;cmd\x07") + banner + "\r\n\r\nC:\\new>");
  };
  // The console's own screen: the lines its shell wrote, of which a shorter screen keeps
  // the last ones (the prompt's line stays); after a resize it repaints them from the
  // top and erases the rest, as a pseudo console does.
  std::vector<std::string> console;
  auto console_resize = [&](u32 cols, u32 rows) {
    auto height = [&]() {
      u32 n = 0;
      for (const std::string &line : console) n += line.empty() ? 1 : (u32)((line.size() + cols - 1) / cols);
      return n;
    };
    while (console.size() > 1 && height() > rows) console.erase(console.begin());
    std::string t = "\x1b[H";
    for (size_t i = 0; i < console.size(); i += 1) t += console[i] + (i + 1 < console.size() ? "\x1b[K\r\n" : "\x1b[K\x1b[J");
    feed(t);
  };
  auto expect_view = [&](const char *when) {
    SCOPED_TRACE(when);
    EXPECT_TRUE(surface_cursor_shown(s));
    ASSERT_TRUE(s->cursor_y >= 0 && s->cursor_y < (i32)s->rows);
    EXPECT_EQ(row_text((u32)s->cursor_y).rfind("C:\\new>", 0), 0u) << "the cursor at the new prompt";
    int last_restored = -1;
    for (u32 r = 0; r < s->rows; r += 1) if (row_text(r) == "C:\\old>") last_restored = (int)r;
    EXPECT_GE(last_restored, 0) << "the last restored line in view";
    EXPECT_LT(last_restored, s->cursor_y) << "above the new prompt";
    EXPECT_EQ(row_text(0).rfind("saved ", 0), 0u) << "restored lines fill the view above it";
    EXPECT_GE(s->cursor_y, (i32)s->rows - 2) << "the prompt at the bottom, not below blank rows";
  };
  struct Size { u32 cols, rows; };
  const struct {
    const char *name;
    std::vector<Size> sizes;
  } cases[] = {
    {"F11 and back", {{60, 30}, {40, 12}}},
    {"hidden to the tray and back", {{10, 4}, {40, 12}}},
    {"one row and back", {{40, 1}, {40, 12}}},
    {"shorter, then taller than before", {{40, 6}, {40, 20}}},
    {"narrower and back", {{20, 12}, {40, 12}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    restore_full();
    console = {banner, "", "C:\\new>"};
    expect_view("after the first output");
    for (Size size : c.sizes) {
      surface_resize(s, size.cols, size.rows);
      console_resize(size.cols, size.rows);
    }
    expect_view("after the resizes");
    surface_scroll_for_input(s);
    feed("k");
    expect_view("after a key");
  }
}

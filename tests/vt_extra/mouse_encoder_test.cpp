// Mouse report encoding (ghostty/vt/mouse.h): which events each tracking mode reports and the
// bytes of each format, after xterm's ctlseqs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ghostty/vt/mouse.h"
#include "ghostty/vt/terminal.h"

namespace {

// Drives the mouse encoder through its C API and compares the bytes it returns with literal
// strings. A fixture owns one encoder and one event: a test sets the grid size, the tracking mode
// and the format, fills in the event, and then encodes it. Options and event fields stay in force
// between calls, so a later step in a test builds on the earlier ones. Two tables hold the bulk of
// the cases, one setting mode and format directly and the other taking them from a terminal that
// has parsed escape sequences.
enum : int { NO_BUTTON = 0, LEFT = 1, RIGHT = 2, MIDDLE = 3, WHEEL_UP = 4, WHEEL_DOWN = 5,
             WHEEL_LEFT = 6, BUTTON_8 = 8 };
const GhosttyMouseAction PRESS = GHOSTTY_MOUSE_ACTION_PRESS;
const GhosttyMouseAction RELEASE = GHOSTTY_MOUSE_ACTION_RELEASE;
const GhosttyMouseAction MOTION = GHOSTTY_MOUSE_ACTION_MOTION;
const GhosttyMouseTrackingMode X10 = GHOSTTY_MOUSE_TRACKING_X10;
const GhosttyMouseTrackingMode NORMAL = GHOSTTY_MOUSE_TRACKING_NORMAL;
const GhosttyMouseTrackingMode BUTTON = GHOSTTY_MOUSE_TRACKING_BUTTON;
const GhosttyMouseTrackingMode ANY = GHOSTTY_MOUSE_TRACKING_ANY;
const GhosttyMouseTrackingMode NONE = GHOSTTY_MOUSE_TRACKING_NONE;
const GhosttyMouseFormat F_X10 = GHOSTTY_MOUSE_FORMAT_X10;
const GhosttyMouseFormat F_UTF8 = GHOSTTY_MOUSE_FORMAT_UTF8;
const GhosttyMouseFormat F_SGR = GHOSTTY_MOUSE_FORMAT_SGR;
const GhosttyMouseFormat F_URXVT = GHOSTTY_MOUSE_FORMAT_URXVT;
const GhosttyMouseFormat F_PIXELS = GHOSTTY_MOUSE_FORMAT_SGR_PIXELS;
const GhosttyMods SHIFT = GHOSTTY_MODS_SHIFT, CTRL = GHOSTTY_MODS_CTRL, ALT = GHOSTTY_MODS_ALT;

// One row is a complete encode. The button code in the expected text is a sum: shift adds 4, alt
// 8, ctrl 16 and motion 32, so wheel down (65) with all three modifiers gives 65 + 28 = 93. The
// X10 and urxvt formats add a further 32: a ctrl drag with the left button is 0 + 16 + 32 + 32 =
// 80.
struct Case {
  const char *name;
  GhosttyMouseTrackingMode tracking;
  GhosttyMouseFormat format;
  GhosttyMouseAction action;
  // 0 stands for an event without a button; Event then clears the button instead of setting one.
  int button;
  GhosttyMods mods;
  // Pixels, not cells; rows also use fractions, negative values and points beyond the grid.
  float x, y;
  std::string expected; // empty: nothing reported
  // Says that some button is held even though the event names none. In button mode this turns a
  // dropped motion into a report with code 3 + 32 = 35.
  bool any_pressed = false;
};

// Grid: 80 x 24 cells of 10 x 20 pixels, no padding. Pixel (25, 40) is cell (2, 2), 1-based (3, 3).
const Case kCases[] = {
    // Tracking modes.
    {"none reports nothing", NONE, F_SGR, PRESS, LEFT, 0, 25, 40, ""},
    {"x10 press", X10, F_X10, PRESS, LEFT, 0, 25, 40, "\x1b[M ##"},
    {"x10 release not reported", X10, F_X10, RELEASE, LEFT, 0, 25, 40, ""},
    {"x10 motion not reported", X10, F_X10, MOTION, LEFT, 0, 25, 40, ""},
    {"x10 ignores modifiers", X10, F_X10, PRESS, RIGHT, SHIFT | CTRL, 25, 40, "\x1b[M\"##"},
    {"x10 wheel press", X10, F_SGR, PRESS, WHEEL_UP, 0, 0, 0, "\x1b[<64;1;1M"},
    {"normal press", NORMAL, F_X10, PRESS, LEFT, 0, 0, 0, "\x1b[M !!"},
    {"normal release is button 3", NORMAL, F_X10, RELEASE, LEFT, 0, 0, 0, "\x1b[M#!!"},
    {"normal motion not reported", NORMAL, F_SGR, MOTION, LEFT, 0, 25, 40, ""},
    {"button drag reported", BUTTON, F_SGR, MOTION, LEFT, 0, 25, 40, "\x1b[<32;3;3M"},
    {"button motion without button dropped", BUTTON, F_SGR, MOTION, NO_BUTTON, 0, 25, 40, ""},
    {"button motion with held flag", BUTTON, F_SGR, MOTION, NO_BUTTON, 0, 25, 40, "\x1b[<35;3;3M", true},
    {"any motion without button", ANY, F_SGR, MOTION, NO_BUTTON, 0, 25, 40, "\x1b[<35;3;3M"},
    {"any motion x10 format", ANY, F_X10, MOTION, NO_BUTTON, 0, 0, 0, "\x1b[MC!!"},
    {"press without button dropped", ANY, F_SGR, PRESS, NO_BUTTON, 0, 0, 0, ""},
    // Buttons and modifiers.
    {"sgr left press", NORMAL, F_SGR, PRESS, LEFT, 0, 25, 40, "\x1b[<0;3;3M"},
    {"sgr middle press", NORMAL, F_SGR, PRESS, MIDDLE, 0, 25, 40, "\x1b[<1;3;3M"},
    {"sgr right press", NORMAL, F_SGR, PRESS, RIGHT, 0, 25, 40, "\x1b[<2;3;3M"},
    {"sgr release keeps button", NORMAL, F_SGR, RELEASE, RIGHT, 0, 25, 40, "\x1b[<2;3;3m"},
    {"sgr release without button", NORMAL, F_SGR, RELEASE, NO_BUTTON, 0, 25, 40, "\x1b[<3;3;3m"},
    {"wheel up", NORMAL, F_SGR, PRESS, WHEEL_UP, 0, 25, 40, "\x1b[<64;3;3M"},
    {"wheel down", NORMAL, F_SGR, PRESS, WHEEL_DOWN, 0, 25, 40, "\x1b[<65;3;3M"},
    {"wheel left", NORMAL, F_SGR, PRESS, WHEEL_LEFT, 0, 25, 40, "\x1b[<66;3;3M"},
    {"wheel release dropped", ANY, F_SGR, RELEASE, WHEEL_UP, 0, 25, 40, ""},
    {"button 8", NORMAL, F_SGR, PRESS, BUTTON_8, 0, 25, 40, "\x1b[<128;3;3M"},
    {"shift", NORMAL, F_SGR, PRESS, LEFT, SHIFT, 25, 40, "\x1b[<4;3;3M"},
    {"alt", NORMAL, F_SGR, PRESS, LEFT, ALT, 25, 40, "\x1b[<8;3;3M"},
    {"ctrl", NORMAL, F_SGR, PRESS, LEFT, CTRL, 25, 40, "\x1b[<16;3;3M"},
    {"all modifiers wheel", NORMAL, F_SGR, PRESS, WHEEL_DOWN, SHIFT | ALT | CTRL, 0, 0, "\x1b[<93;1;1M"},
    {"super ignored", NORMAL, F_SGR, PRESS, LEFT, GHOSTTY_MODS_SUPER, 0, 0, "\x1b[<0;1;1M"},
    // Right-button motion with control at pixel (25, 40), 10 x 20 cells.
    {"ctrl right motion by pixels", ANY, F_SGR, MOTION, RIGHT, CTRL, 25, 40, "\x1b[<50;3;3M"},
    // Formats.
    {"x10 format", NORMAL, F_X10, PRESS, MIDDLE, SHIFT, 95, 460, "\x1b[M%*8"},
    {"utf8 small coords as x10", NORMAL, F_UTF8, PRESS, LEFT, 0, 25, 40, "\x1b[M ##"},
    {"urxvt press", NORMAL, F_URXVT, PRESS, LEFT, 0, 25, 40, "\x1b[32;3;3M"},
    {"urxvt release", NORMAL, F_URXVT, RELEASE, LEFT, 0, 25, 40, "\x1b[35;3;3M"},
    {"urxvt drag ctrl", BUTTON, F_URXVT, MOTION, LEFT, CTRL, 25, 40, "\x1b[80;3;3M"},
    {"sgr pixels press", NORMAL, F_PIXELS, PRESS, LEFT, 0, 25, 40, "\x1b[<0;26;41M"},
    {"sgr pixels release", NORMAL, F_PIXELS, RELEASE, LEFT, 0, 25.7f, 40.2f, "\x1b[<0;26;41m"},
    {"sgr pixels motion", ANY, F_PIXELS, MOTION, NO_BUTTON, 0, 799, 479, "\x1b[<35;800;480M"},
    // Positions at and beyond the grid.
    {"last cell", NORMAL, F_SGR, PRESS, LEFT, 0, 799.9f, 479.9f, "\x1b[<0;80;24M"},
    {"press beyond grid clamps", NORMAL, F_SGR, PRESS, LEFT, 0, 5000, 5000, "\x1b[<0;80;24M"},
    {"negative position clamps", NORMAL, F_SGR, PRESS, LEFT, 0, -30, -1, "\x1b[<0;1;1M"},
    {"motion outside without button dropped", ANY, F_SGR, MOTION, NO_BUTTON, 0, 900, 40, ""},
    {"drag outside clamps", BUTTON, F_SGR, MOTION, LEFT, 0, 900, -5, "\x1b[<32;80;1M"},
};

// gtest builds a new fixture object for each test, so options set in one test cannot reach
// another; within a test they persist.
class MouseEncoderTest : public ::testing::Test {
protected:
  // A failed ASSERT here skips the test body but still runs TearDown, which may then free handles
  // that are null.
  void SetUp() override {
    ASSERT_EQ(ghostty_mouse_encoder_new(nullptr, &enc_), GHOSTTY_SUCCESS);
    ASSERT_EQ(ghostty_mouse_event_new(nullptr, &ev_), GHOSTTY_SUCCESS);
    SetGrid(80, 24, 10, 20, 0);
  }
  void TearDown() override {
    ghostty_mouse_event_free(ev_);
    ghostty_mouse_encoder_free(enc_);
  }
  // Works back from the grid to the screen size the encoder wants, with padding on both sides: 80
  // columns of 10 pixels and a padding of 5 give a width of 810.
  void SetGrid(uint32_t cols, uint32_t rows, uint32_t cw, uint32_t ch, uint32_t pad) {
    GhosttyMouseEncoderSize size = GHOSTTY_INIT_SIZED(GhosttyMouseEncoderSize);
    size.cell_width = cw;
    size.cell_height = ch;
    size.screen_width = cols * cw + 2 * pad;
    size.screen_height = rows * ch + 2 * pad;
    size.padding_top = size.padding_bottom = size.padding_left = size.padding_right = pad;
    ghostty_mouse_encoder_setopt(enc_, GHOSTTY_MOUSE_ENCODER_OPT_SIZE, &size);
  }
  // Replaces only mode and format; grid size and the other options keep their values. setopt takes
  // its value through a pointer, hence the addresses of the parameters.
  void Configure(GhosttyMouseTrackingMode tracking, GhosttyMouseFormat format) {
    ghostty_mouse_encoder_setopt(enc_, GHOSTTY_MOUSE_ENCODER_OPT_EVENT, &tracking);
    ghostty_mouse_encoder_setopt(enc_, GHOSTTY_MOUSE_ENCODER_OPT_FORMAT, &format);
  }
  // Overwrites action, button, modifiers and position together, so nothing from the previous event
  // survives in the shared object.
  void Event(GhosttyMouseAction action, int button, GhosttyMods mods, float x, float y) {
    ghostty_mouse_event_set_action(ev_, action);
    if (button) ghostty_mouse_event_set_button(ev_, (GhosttyMouseButton)button);
    else ghostty_mouse_event_clear_button(ev_);
    ghostty_mouse_event_set_mods(ev_, mods);
    ghostty_mouse_event_set_position(ev_, GhosttyMousePosition{x, y});
  }
  // Can be called again without a new Event to encode the same event under changed options.
  std::string Encode() {
    char buf[64];
    // Starts nonzero so that a case expecting no report proves the encoder wrote 0 and did not
    // just leave the length alone.
    size_t len = 99;
    EXPECT_EQ(ghostty_mouse_encoder_encode(enc_, ev_, buf, sizeof buf, &len), GHOSTTY_SUCCESS);
    // The explicit length keeps zero bytes, which the byte formats emit for coordinates they
    // cannot carry.
    return std::string(buf, len);
  }
  GhosttyMouseEncoder enc_ = nullptr;
  GhosttyMouseEvent ev_ = nullptr;
};

TEST_F(MouseEncoderTest, Table) {
  for (const Case &c : kCases) {
    Configure(c.tracking, c.format);
    bool pressed = c.any_pressed;
    // Set for every row, false included, because the rows share one encoder: a true left from the
    // held-flag row would carry over into the rows after it.
    ghostty_mouse_encoder_setopt(enc_, GHOSTTY_MOUSE_ENCODER_OPT_ANY_BUTTON_PRESSED, &pressed);
    Event(c.action, c.button, c.mods, c.x, c.y);
    EXPECT_EQ(Encode(), c.expected) << c.name;
  }
}

TEST_F(MouseEncoderTest, SizeRecordIs40Bytes) {
  // Two screen, two cell and four padding sizes make eight 32-bit fields, 32 bytes, and the
  // remaining 8 bring the record to 40. Callers fill this struct themselves, so its layout is part
  // of the interface.
  EXPECT_EQ(sizeof(GhosttyMouseEncoderSize), 8 + 8 * sizeof(uint32_t));
#if UINTPTR_MAX > 0xFFFFFFFFu
  EXPECT_EQ(sizeof(GhosttyMouseEncoderSize), 40u);
#endif
}

TEST_F(MouseEncoderTest, PaddingIsOutsideTheGrid) {
  SetGrid(80, 24, 10, 20, 5);
  Configure(NORMAL, F_SGR);
  // Padding is subtracted before the division: (30 - 5) / 10 = 2 and (45 - 5) / 20 = 2, reported
  // 1-based as 3;3.
  Event(PRESS, LEFT, 0, 5 + 25, 5 + 40);
  EXPECT_EQ(Encode(), "\x1b[<0;3;3M");
  Event(PRESS, LEFT, 0, 2, 2); // in the padding: clamped to the first cell
  EXPECT_EQ(Encode(), "\x1b[<0;1;1M");
  Configure(NORMAL, F_PIXELS);
  // Pixel reports also count from the grid's corner, not the screen's: 30 - 5 + 1 = 26 and 45 - 5
  // + 1 = 41.
  Event(PRESS, LEFT, 0, 5 + 25, 5 + 40);
  EXPECT_EQ(Encode(), "\x1b[<0;26;41M");
}

TEST_F(MouseEncoderTest, LargeCoordinates) {
  // Cells of one pixel make the pixel position equal to the 0-based column and row.
  SetGrid(2100, 300, 1, 1, 0);
  Configure(NORMAL, F_X10);
  // The byte is the 1-based column plus 32: 222 + 32 = 254, or 0xfe.
  Event(PRESS, LEFT, 0, 221, 0); // column 222: last one the byte format carries
  EXPECT_EQ(Encode(), std::string("\x1b[M \xfe!", 6));
  Event(PRESS, LEFT, 0, 222, 0); // column 223 and beyond: xterm's 0 byte
  // The length argument is needed because a plain literal would end at the embedded zero byte.
  EXPECT_EQ(Encode(), std::string("\x1b[M \0!", 6));
  Configure(NORMAL, F_UTF8);
  Event(PRESS, LEFT, 0, 300, 0); // column 301 = char 333 = U+014D
  // 333 is 0x14D, which UTF-8 stores as the two bytes c5 8d, so this report is one byte longer
  // than the X10 one.
  EXPECT_EQ(Encode(), std::string("\x1b[M \xc5\x8d!", 7));
  // 2015 + 32 = 2047 already yields the zero byte.
  Event(PRESS, LEFT, 0, 2014, 0); // column 2015: past the UTF-8 limit
  EXPECT_EQ(Encode(), std::string("\x1b[M \0!", 6));
  Configure(NORMAL, F_SGR);
  // SGR writes decimal numbers, so columns that the two formats above cannot carry come through
  // unchanged.
  Event(PRESS, LEFT, 0, 2013, 299);
  EXPECT_EQ(Encode(), "\x1b[<0;2014;300M");
  Configure(NORMAL, F_URXVT);
  // No new Event here: the same press is encoded again, now with 32 added to its button code.
  EXPECT_EQ(Encode(), "\x1b[32;2014;300M");
}

TEST_F(MouseEncoderTest, TrackLastCellDropsRepeatedMotion) {
  Configure(ANY, F_SGR);
  bool track = true;
  ghostty_mouse_encoder_setopt(enc_, GHOSTTY_MOUSE_ENCODER_OPT_TRACK_LAST_CELL, &track);
  Event(MOTION, NO_BUTTON, 0, 25, 40);
  EXPECT_EQ(Encode(), "\x1b[<35;3;3M");
  // 29 / 10 = 2 and 59 / 20 = 2, the cell of the previous motion, so the move within it produces
  // nothing.
  Event(MOTION, NO_BUTTON, 0, 29, 59); // same cell
  EXPECT_EQ(Encode(), "");
  Event(PRESS, LEFT, 0, 29, 59); // presses are always reported
  EXPECT_EQ(Encode(), "\x1b[<0;3;3M");
  // One pixel further, 30 / 10 = 3, crosses into the fourth column and counts as movement again.
  Event(MOTION, NO_BUTTON, 0, 30, 59); // next cell
  EXPECT_EQ(Encode(), "\x1b[<35;4;3M");
  // Forgets the last reported cell, so the unchanged event is reported a second time; otherwise it
  // would be dropped as a repeat. Tracking mode and format survive the reset.
  ghostty_mouse_encoder_reset(enc_);
  EXPECT_EQ(Encode(), "\x1b[<35;4;3M");
}

TEST_F(MouseEncoderTest, OutOfSpaceReportsNeededLength) {
  Configure(NORMAL, F_SGR);
  Event(PRESS, LEFT, 0, 25, 40);
  char small[4];
  size_t len = 0;
  EXPECT_EQ(ghostty_mouse_encoder_encode(enc_, ev_, small, sizeof small, &len), GHOSTTY_OUT_OF_SPACE);
  // The full report is ESC [ < 0 ; 3 ; 3 M, nine bytes, so a caller learns the size to allocate
  // from the failed call.
  EXPECT_EQ(len, 9u);
  // A null buffer with capacity 0 works as a pure size query.
  EXPECT_EQ(ghostty_mouse_encoder_encode(enc_, ev_, nullptr, 0, &len), GHOSTTY_OUT_OF_SPACE);
  EXPECT_EQ(len, 9u);
  // Nothing to report needs no buffer.
  Configure(NONE, F_SGR);
  // len still holds 9 from the query above, so the 0 below must come from this call.
  EXPECT_EQ(ghostty_mouse_encoder_encode(enc_, ev_, nullptr, 0, &len), GHOSTTY_SUCCESS);
  EXPECT_EQ(len, 0u);
}

TEST_F(MouseEncoderTest, EventAccessors) {
  GhosttyMouseButton b = GHOSTTY_MOUSE_BUTTON_UNKNOWN;
  // A new event has no button, and its action is press.
  EXPECT_FALSE(ghostty_mouse_event_get_button(ev_, &b));
  EXPECT_EQ(ghostty_mouse_event_get_action(ev_), PRESS);
  Event(RELEASE, MIDDLE, SHIFT | ALT, 1.5f, 2.5f);
  EXPECT_TRUE(ghostty_mouse_event_get_button(ev_, &b));
  EXPECT_EQ(b, GHOSTTY_MOUSE_BUTTON_MIDDLE);
  // The output pointer is optional; null just asks whether a button is set.
  EXPECT_TRUE(ghostty_mouse_event_get_button(ev_, nullptr));
  EXPECT_EQ(ghostty_mouse_event_get_action(ev_), RELEASE);
  EXPECT_EQ(ghostty_mouse_event_get_mods(ev_), SHIFT | ALT);
  // 1.5 and 2.5 are exact in binary floating point, so comparing with == is sound.
  EXPECT_EQ(ghostty_mouse_event_get_position(ev_).x, 1.5f);
  EXPECT_EQ(ghostty_mouse_event_get_position(ev_).y, 2.5f);
  ghostty_mouse_event_clear_button(ev_);
  EXPECT_FALSE(ghostty_mouse_event_get_button(ev_, &b));
}

TEST_F(MouseEncoderTest, BadArguments) {
  // Nonzero so that the reset to 0 on a failed call is visible.
  size_t len = 5;
  EXPECT_EQ(ghostty_mouse_encoder_encode(nullptr, ev_, nullptr, 0, &len), GHOSTTY_INVALID_VALUE);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(ghostty_mouse_encoder_new(nullptr, nullptr), GHOSTTY_INVALID_VALUE);
  // Freeing or resetting a null handle must simply return.
  ghostty_mouse_encoder_free(nullptr);
  ghostty_mouse_event_free(nullptr);
  ghostty_mouse_encoder_reset(nullptr);
  ghostty_mouse_encoder_setopt(enc_, GHOSTTY_MOUSE_ENCODER_OPT_EVENT, nullptr); // ignored
  int bad = 42;
  ghostty_mouse_encoder_setopt(enc_, GHOSTTY_MOUSE_ENCODER_OPT_FORMAT, &bad); // ignored
  Configure(NORMAL, F_SGR);
  // Comes after Configure, so the report below shows that the NORMAL mode is still in force.
  ghostty_mouse_encoder_setopt(enc_, GHOSTTY_MOUSE_ENCODER_OPT_EVENT, &bad); // ignored
  // A NaN coordinate lands in the first column, while y is converted as usual: 40 / 20 = 2,
  // reported as 3.
  Event(PRESS, LEFT, 0, NAN, 40);
  EXPECT_EQ(Encode(), "\x1b[<0;1;3M");
  GhosttyMouseEncoderSize zero = GHOSTTY_INIT_SIZED(GhosttyMouseEncoderSize);
  ghostty_mouse_encoder_setopt(enc_, GHOSTTY_MOUSE_ENCODER_OPT_SIZE, &zero); // 1-pixel cells
  Event(PRESS, LEFT, 0, 25, 40);
  // With one-pixel cells the 1-based cell is the pixel plus one, and the zero screen size does not
  // clamp it to 1;1.
  EXPECT_EQ(Encode(), "\x1b[<0;26;41M");
}

// The encoder takes the tracking mode and format the application set on the terminal.
struct FromTerminalCase {
  const char *name;
  const char *output; // what the application wrote
  GhosttyMouseAction action;
  int button;
  std::string expected;
};

// Modes 9, 1000, 1002 and 1003 choose the tracking, 1005, 1006, 1015 and 1016 the format; h sets a
// mode and l resets it. Each event is sent at pixel (25, 40).
const FromTerminalCase kFromTerminal[] = {
    {"nothing enabled", "", PRESS, LEFT, ""},
    {"x10 mode 9", "\x1b[?9h", PRESS, LEFT, "\x1b[M ##"},
    {"normal 1000 default format", "\x1b[?1000h", PRESS, LEFT, "\x1b[M ##"},
    {"normal 1000 drops motion", "\x1b[?1000h\x1b[?1006h", MOTION, LEFT, ""},
    {"button 1002 sgr drag", "\x1b[?1002h\x1b[?1006h", MOTION, LEFT, "\x1b[<32;3;3M"},
    {"any 1003 sgr hover", "\x1b[?1003h\x1b[?1006h", MOTION, NO_BUTTON, "\x1b[<35;3;3M"},
    {"urxvt 1015", "\x1b[?1000h\x1b[?1015h", PRESS, LEFT, "\x1b[32;3;3M"},
    {"utf8 1005", "\x1b[?1000h\x1b[?1005h", PRESS, LEFT, "\x1b[M ##"},
    {"sgr pixels 1016", "\x1b[?1000h\x1b[?1016h", PRESS, LEFT, "\x1b[<0;26;41M"},
    {"reset 1000 turns reports off", "\x1b[?1000h\x1b[?1006h\x1b[?1000l", PRESS, LEFT, ""},
    {"format reset back to x10", "\x1b[?1000h\x1b[?1006h\x1b[?1006l", PRESS, LEFT, "\x1b[M ##"},
};

TEST_F(MouseEncoderTest, FromTerminal) {
  for (const FromTerminalCase &c : kFromTerminal) {
    GhosttyTerminal term = nullptr;
    // A new terminal for each row keeps modes set by one row out of the next.
    ASSERT_EQ(ghostty_terminal_new(nullptr, &term, 80, 24), GHOSTTY_SUCCESS);
    ghostty_terminal_vt_write(term, (const uint8_t *)c.output, strlen(c.output));
    // Starts from the most permissive mode, so the rows expecting nothing fail if the terminal's
    // state is not applied.
    Configure(ANY, F_SGR); // overwritten by the terminal's state
    ghostty_mouse_encoder_setopt_from_terminal(enc_, term);
    Event(c.action, c.button, 0, 25, 40);
    EXPECT_EQ(Encode(), c.expected) << c.name;
    ghostty_terminal_free(term);
  }
}

// A custom allocator sees the encoder and event allocations and their release.
struct CountingAllocator {
  // Blocks handed out and not yet returned.
  int live = 0;
};
void *CountAlloc(void *ctx, size_t len, uint8_t, uintptr_t) {
  static_cast<CountingAllocator *>(ctx)->live++;
  return malloc(len);
}
void CountFree(void *ctx, void *mem, size_t, uint8_t, uintptr_t) {
  static_cast<CountingAllocator *>(ctx)->live--;
  free(mem);
}

TEST(MouseAllocator, UsesGivenAllocator) {
  CountingAllocator counter;
  // The two middle entries are null, so the encoder and event have to manage with allocation and
  // free alone.
  GhosttyAllocatorVtable vt = {CountAlloc, nullptr, nullptr, CountFree};
  GhosttyAllocator alloc = {&counter, &vt};
  GhosttyMouseEncoder enc = nullptr;
  GhosttyMouseEvent ev = nullptr;
  ASSERT_EQ(ghostty_mouse_encoder_new(&alloc, &enc), GHOSTTY_SUCCESS);
  ASSERT_EQ(ghostty_mouse_event_new(&alloc, &ev), GHOSTTY_SUCCESS);
  // One block for the encoder and one for the event.
  EXPECT_EQ(counter.live, 2);
  ghostty_mouse_event_free(ev);
  ghostty_mouse_encoder_free(enc);
  // The free calls are not given the allocator, so each object must remember the one it was
  // created with.
  EXPECT_EQ(counter.live, 0);
}

} // namespace

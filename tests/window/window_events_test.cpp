// The main window under Windows (Wine): creation, custom-frame hit testing,
// messages turned into WindowEvents, and clipboard text.
#include <gtest/gtest.h>
#include "qor_core/win32/window_manager/wm_win32.h"
#include <shlobj.h>
#include <utility>
#include <vector>

namespace {

// Drives one real main window with Win32 messages and checks what comes back. The window and its
// arena are made once and shared by the tests. A posted message waits in the queue until poll
// turns it into events, while a sent one runs the window procedure at once and its effect can be
// read straight after. Event lists are built with test_arena, which SetUp resets, so no event
// pointer may be kept from one test to the next. Tests that change the title, DPI, maximised
// state, hooks or cursor put them back before they end.
WmWindow *test_window;
Arena *test_arena;

class WindowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // GoogleTest runs this again for each round of --gtest_repeat; the early return keeps the
    // first window instead of opening a second.
    if (test_window) return;
    wm_startup();
    test_arena = arena_alloc();
    test_window = wm_window_open(rng2f32_make(vec2_make(0, 0), vec2_make(1380, 850)), str8_lit("Velto"));
    wm_window_first_show(test_window);
    wm_poll_events(test_arena);
  }
  // The list returned by the poll is dropped, so the second reset can reclaim it. Pushed title bar
  // areas stay with the window until cleared, and would otherwise reach the next test's hit
  // testing.
  void SetUp() override {
    arena_reset(test_arena);
    wm_poll_events(test_arena);   // drop whatever showing the window queued
    arena_reset(test_arena);
    wm_window_clear_title_bar_client_areas(test_window);
  }
  HWND hwnd() { return wm_hwnd_from_window(test_window); }
  // Does not reset the arena, so a test may poll several times and still read its earlier lists.
  WindowEventList poll() { return wm_poll_events(test_arena); }
  // Events of the given kind, in order.
  std::vector<WindowEvent *> events_of(WindowEventList list, u32 kind) {
    std::vector<WindowEvent *> out;
    for (WindowEvent *e = list.first; e; e = e->next) if (e->kind == kind) out.push_back(e);
    return out;
  }
  // Takes client coordinates, but WM_NCHITTEST carries screen coordinates, hence the conversion.
  // The message is sent, not posted, because the hit code is its return value.
  u32 hit_at(int x, int y) {
    POINT p = {x, y};
    ClientToScreen(hwnd(), &p);
    return (u32)SendMessageW(hwnd(), WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
  }
};

// Packs the lParam of a key message: repeat count 1 in the low word, scan code in bits 16 to 23,
// then the flags. With scan code 0x1E a first press is 0x001E0001, an auto-repeat 0x401E0001 and a
// release 0xC01E0001.
LPARAM key_lparam(UINT vk, b32 release, b32 previous_down, b32 extended = 0, b32 alt = 0) {
  UINT scan = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
  LPARAM l = 1 | ((LPARAM)(scan & 0xFF) << 16);
  if (extended) l |= (LPARAM)1 << 24;
  if (alt) l |= (LPARAM)1 << 29;
  if (previous_down) l |= (LPARAM)1 << 30;
  if (release) l |= (LPARAM)1 << 31;
  return l;
}

TEST_F(WindowTest, OpensWithTitleClassAndSize) {
  ASSERT_NE(hwnd(), (HWND)0);
  wchar_t text[64] = {};
  GetWindowTextW(hwnd(), text, 64);
  EXPECT_STREQ(text, L"Velto");
  GetClassNameW(hwnd(), text, 64);
  EXPECT_STREQ(text, L"graphical-window");
  // The custom frame makes the whole window client area. The size is the one
  // asked for unless the system clamps windows to a smaller screen.
  Rng2F32 rc = wm_window_client_rect(test_window);
  RECT wr;
  // GetWindowRect gives the outer rectangle, so a client area of equal size proves that no system
  // frame or caption takes any room.
  GetWindowRect(hwnd(), &wr);
  EXPECT_EQ(rc.p1.x - rc.p0.x, (f32)(wr.right - wr.left));
  EXPECT_EQ(rc.p1.y - rc.p0.y, (f32)(wr.bottom - wr.top));
  // p1 alone serves as the size here because the client rectangle starts at (0, 0).
  EXPECT_EQ(rc.p1.x, (f32)min_of(1380, GetSystemMetrics(SM_CXMAXTRACK)));
  EXPECT_EQ(rc.p1.y, (f32)min_of(850, GetSystemMetrics(SM_CYMAXTRACK)));
  // 96 is Windows' unscaled DPI, so this needs a display without scaling.
  EXPECT_EQ(wm_window_dpi(test_window), 96.f);
  EXPECT_EQ(wm_window_from_handle(hwnd()), test_window);
  EXPECT_TRUE(IsWindowVisible(hwnd()));
  EXPECT_FALSE(wm_window_is_fullscreen(test_window));
  EXPECT_EQ(GetWindowLongPtrW(hwnd(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES, WS_EX_ACCEPTFILES);
  // Null windows answer with neutral values.
  EXPECT_EQ(wm_window_dpi(0), 96.f);
  EXPECT_EQ(wm_window_client_rect(0).p1.x, 0.f);
  EXPECT_FALSE(wm_window_is_maximized(0));
}

// The colour of the icon's pixel at (x, y) as 0xRRGGBB, and its size.
static u32 icon_pixel(HICON icon, int x, int y, int *size) {
  ICONINFO info = {};
  // On failure the result is 0 and size is left untouched; 0 is also plain black, so the caller
  // has to look at size to tell the two apart.
  if (!icon || !GetIconInfo(icon, &info)) return 0;
  BITMAP bm = {};
  GetObjectW(info.hbmColor, sizeof(bm), &bm);
  *size = bm.bmWidth;
  HDC dc = CreateCompatibleDC(0);
  HGDIOBJ old = SelectObject(dc, info.hbmColor);
  COLORREF c = GetPixel(dc, x, y);
  // A bitmap cannot be deleted while it is selected into a DC. Both bitmaps are copies that
  // GetIconInfo made for the caller, so they have to be deleted here.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  // COLORREF keeps red in its low byte, so the channels are put in the opposite order: 0x001980FE
  // becomes 0xFE8019.
  return ((u32)GetRValue(c) << 16) | ((u32)GetGValue(c) << 8) | GetBValue(c);
}

// The window's class and the window itself carry the application icon (resource
// 1), large and small, each at the size the system draws it: the taskbar, Alt+Tab
// and the tray show Velto's ">_" on its orange square, not a generic window.
TEST_F(WindowTest, CarriesTheApplicationIconLargeAndSmall) {
  const struct {
    const char *what;
    HICON icon;
    int size;
  } cases[] = {
      {"class large", (HICON)GetClassLongPtrW(hwnd(), GCLP_HICON), GetSystemMetrics(SM_CXICON)},
      {"class small", (HICON)GetClassLongPtrW(hwnd(), GCLP_HICONSM), GetSystemMetrics(SM_CXSMICON)},
      {"window large", (HICON)SendMessageW(hwnd(), WM_GETICON, ICON_BIG, 0), GetSystemMetrics(SM_CXICON)},
      {"window small", (HICON)SendMessageW(hwnd(), WM_GETICON, ICON_SMALL, 0), GetSystemMetrics(SM_CXSMICON)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.icon, (HICON)0);
    // Starts at zero so that a failed icon_pixel shows up as a wrong size. The sampled point
    // scales with the icon: a 32 pixel icon is read at (16, 2), a 16 pixel one at (8, 1).
    int size = 0;
    // Just inside the square's top edge, clear of the glyph: the accent colour.
    u32 rgb = icon_pixel(c.icon, c.size / 2, c.size * 10 / 256 + 1, &size);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(rgb, 0xFE8019u);
  }
}

TEST_F(WindowTest, HitTestRestoredWindow) {
  // The cases sit on both sides of each boundary. The resize band is the border thickness but at
  // least 6 pixels: with border 2, x = 5 is the left edge and x = 6 is inside; with border 10 the
  // change falls between 9 and 10.
  struct Case { const char *name; f32 border; int x, y; u32 expect; };
  Rng2F32 rc = wm_window_client_rect(test_window);
  // Right and bottom cases count back from the real size, which the system may have clamped. At a
  // width of 1380 the six-pixel right band covers x = 1374 to 1379, so w - 6 is its innermost
  // column.
  const int w = (int)rc.p1.x, h = (int)rc.p1.y;
  const Case cases[] = {
    {"thin border still 6: left", 2, 5, 400, WmHit_Left},
    {"thin border still 6: inside", 2, 6, 400, WmHit_Client},
    {"thick border 10: left", 10, 9, 400, WmHit_Left},
    {"thick border 10: inside", 10, 10, 400, WmHit_Client},
    {"right edge", 0, w - 6, 400, WmHit_Right},
    {"top edge", 0, 400, 0, WmHit_Top},
    {"top-left", 0, 2, 2, WmHit_TopLeft},
    {"top-right", 0, w - 1, 3, WmHit_TopRight},
    {"bottom", 0, 400, h - 1, WmHit_Bottom},
    {"bottom-left", 0, 0, h - 6, WmHit_BottomLeft},
    {"bottom-right", 0, w - 2, h - 2, WmHit_BottomRight},
    {"caption below top band", 0, 400, 20, WmHit_Caption},
    {"below the title bar", 0, 400, 32, WmHit_Client},
    {"pushed area over top band", 0, 205, 1, WmHit_Client},
    {"pushed area in title bar", 0, 299, 31, WmHit_Client},
    {"just right of pushed area", 0, 300, 20, WmHit_Caption},
  };
  for (const Case &c : cases) {
    // The layout is set up afresh for each case; without the clear the same rectangle would be
    // pushed once more every time round.
    wm_window_clear_title_bar_client_areas(test_window);
    wm_window_set_border_thickness(test_window, c.border);
    wm_window_set_title_bar_height(test_window, 32);
    // The area spans x 200 to 300 with the right end excluded: 299 is client and 300 is caption
    // again. It also wins over the top resize band, as the case at (205, 1) shows.
    wm_window_push_title_bar_client_area(test_window, rng2f32_make(vec2_make(200, 0), vec2_make(300, 32)));
    EXPECT_EQ(hit_at(c.x, c.y), c.expect) << c.name;
  }
}

TEST_F(WindowTest, HitTestMaximizedHasNoResizeEdges) {
  wm_window_set_maximized(test_window, 1);
  ASSERT_TRUE(wm_window_is_maximized(test_window));
  wm_window_set_title_bar_height(test_window, 32);
  // A border is set on purpose: in a restored window (1, 1) would be the top-left corner and (1,
  // 400) the left edge, but maximised they must come out as caption and client.
  wm_window_set_border_thickness(test_window, 4);
  wm_window_push_title_bar_client_area(test_window, rng2f32_make(vec2_make(200, 0), vec2_make(300, 32)));
  EXPECT_EQ(hit_at(1, 1), (u32)WmHit_Caption);
  EXPECT_EQ(hit_at(250, 1), (u32)WmHit_Client);
  EXPECT_EQ(hit_at(1, 400), (u32)WmHit_Client);
  // The maximised client area leaves out the frame that hangs off the screen.
  RECT wr;
  GetWindowRect(hwnd(), &wr);
  int inset_x = GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER);
  // Windows has a single padding metric, SM_CXPADDEDBORDER, which applies to both axes. With a
  // frame of 4 and padding of 4 the inset is 8, and the client area is 16 smaller each way.
  int inset_y = GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER);
  Rng2F32 max_rc = wm_window_client_rect(test_window);
  EXPECT_EQ(max_rc.p1.x, (f32)(wr.right - wr.left - 2 * inset_x));
  EXPECT_EQ(max_rc.p1.y, (f32)(wr.bottom - wr.top - 2 * inset_y));
  // Later tests expect a restored window, and going back must also drop the inset, so that client
  // and window width agree again.
  wm_window_set_maximized(test_window, 0);
  EXPECT_FALSE(wm_window_is_maximized(test_window));
  RECT restored;
  GetWindowRect(hwnd(), &restored);
  EXPECT_EQ(wm_window_client_rect(test_window).p1.x, (f32)(restored.right - restored.left));
}

TEST_F(WindowTest, KeyPressRepeatAndRelease) {
  PostMessageW(hwnd(), WM_KEYDOWN, 'A', key_lparam('A', 0, 0));
  // Only bit 30, previously down, differs from the first press, and it alone makes this one a
  // repeat. The release below carries the bit too, yet must not count as a repeat.
  PostMessageW(hwnd(), WM_KEYDOWN, 'A', key_lparam('A', 0, 1));
  PostMessageW(hwnd(), WM_KEYUP, 'A', key_lparam('A', 1, 1));
  WindowEventList list = poll();
  std::vector<WindowEvent *> presses = events_of(list, WindowEventKind_Press);
  std::vector<WindowEvent *> releases = events_of(list, WindowEventKind_Release);
  std::vector<WindowEvent *> texts = events_of(list, WindowEventKind_Text);
  ASSERT_EQ(presses.size(), 2u);
  ASSERT_EQ(releases.size(), 1u);
  EXPECT_EQ(presses[0]->key, (u32)Key_A);
  EXPECT_EQ(presses[0]->is_repeat, 0u);
  EXPECT_EQ(presses[1]->is_repeat, 1u);
  EXPECT_EQ(presses[0]->repeat_count, 1u);
  EXPECT_EQ(releases[0]->key, (u32)Key_A);
  EXPECT_EQ(releases[0]->is_repeat, 0u);
  EXPECT_EQ(presses[0]->window, test_window);
  EXPECT_GT(presses[0]->timestamp_us, 0u);
  // No WM_CHAR is posted here: the two texts come from the two key-downs during the poll, one for
  // the press and one for the repeat. Shift is not down, so the letter is lower case.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0]->character, (u32)'a');
}

TEST_F(WindowTest, EnterGivesTextTabDoesNot) {
  PostMessageW(hwnd(), WM_KEYDOWN, VK_RETURN, key_lparam(VK_RETURN, 0, 0));
  PostMessageW(hwnd(), WM_KEYDOWN, VK_TAB, key_lparam(VK_TAB, 0, 0));
  WindowEventList list = poll();
  std::vector<WindowEvent *> presses = events_of(list, WindowEventKind_Press);
  std::vector<WindowEvent *> texts = events_of(list, WindowEventKind_Text);
  ASSERT_EQ(presses.size(), 2u);
  EXPECT_EQ(presses[0]->key, (u32)Key_Enter);
  EXPECT_EQ(presses[1]->key, (u32)Key_Tab);
  ASSERT_EQ(texts.size(), 1u);
  // Windows translates Enter to a carriage return, 13; the event carries a line feed, 10.
  EXPECT_EQ(texts[0]->character, 10u);
}

TEST_F(WindowTest, RightSidedModifiers) {
  // Both Ctrl keys share scan code 0x1D, so the extended bit tells them apart. The Shift keys are
  // not extended and differ by scan code, 0x36 against 0x2A. Arrows are extended as well, so that
  // bit must count only for modifiers.
  struct Case { const char *name; UINT vk; b32 extended; u32 scan; u32 key; u32 right; };
  const Case cases[] = {
    {"right ctrl", VK_CONTROL, 1, 0x1D, Key_Ctrl, 1},
    {"left ctrl", VK_CONTROL, 0, 0x1D, Key_Ctrl, 0},
    {"right shift (scan code 0x36)", VK_SHIFT, 0, 0x36, Key_Shift, 1},
    {"left shift", VK_SHIFT, 0, 0x2A, Key_Shift, 0},
    {"extended arrow is not a side", VK_LEFT, 1, 0x4B, Key_Left, 0},
  };
  for (const Case &c : cases) {
    // Built by hand because key_lparam derives the scan code from the virtual key, and VK_SHIFT
    // alone cannot name the right-hand key. Right Ctrl comes out as 0x011D0001.
    LPARAM l = 1 | ((LPARAM)c.scan << 16) | ((LPARAM)c.extended << 24);
    PostMessageW(hwnd(), WM_KEYDOWN, c.vk, l);
    std::vector<WindowEvent *> presses = events_of(poll(), WindowEventKind_Press);
    ASSERT_EQ(presses.size(), 1u) << c.name;
    EXPECT_EQ(presses[0]->key, c.key) << c.name;
    EXPECT_EQ(presses[0]->right_sided, c.right) << c.name;
    // The press of a modifier does not list that modifier among those held.
    EXPECT_EQ(presses[0]->modifiers & WmModifier_Ctrl, 0u) << c.name;
    // 3 << 30 sets the previously-down and released bits, as a real key-up has them. Polling takes
    // the release off the queue before the next case.
    PostMessageW(hwnd(), WM_KEYUP, c.vk, l | ((LPARAM)3 << 30));
    poll();
  }
}

// WM_CHAR units become code points: a surrogate pair is one, every stray half is
// one U+FFFD, and a high half after a stray one still pairs with what follows.
// Every case ends with nothing pending, so the next starts clean.
TEST_F(WindowTest, SurrogatePairsBecomeOneCodePoint) {
  struct Case { const char *name; std::vector<u32> units, texts; };
  // A pair combines as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. In the DEL case DEL makes no text
  // of its own, but it still forces the waiting high half out as U+FFFD before the 'a'.
  const Case cases[] = {
    {"pair", {0xD83D, 0xDE00}, {0x1F600}},
    {"lone high then a character", {0xD83D, 'y'}, {0xFFFD, 'y'}},
    {"high, high, low", {0xD83D, 0xD83D, 0xDE00}, {0xFFFD, 0x1F600}},
    {"three highs, low", {0xD83D, 0xD83D, 0xD83D, 0xDE00}, {0xFFFD, 0xFFFD, 0x1F600}},
    {"lone low", {0xDE00, 'x'}, {0xFFFD, 'x'}},
    {"low, high, low", {0xDE00, 0xD83D, 0xDE00}, {0xFFFD, 0x1F600}},
    {"lone high then DEL", {0xD83D, 127, 'a'}, {0xFFFD, 'a'}},
    {"DEL and control units make no text", {127, 8, 'z'}, {'z'}},
  };
  for (const Case &c : cases) {
    for (u32 unit : c.units) PostMessageW(hwnd(), WM_CHAR, unit, 1);
    std::vector<WindowEvent *> texts = events_of(poll(), WindowEventKind_Text);
    std::vector<u32> got;
    for (WindowEvent *e : texts) got.push_back(e->character);
    EXPECT_EQ(got, c.texts) << c.name;
  }
  // Bit 29 says Alt was held when the character was made. No Alt key is down here, so the modifier
  // has to come from the message itself.
  PostMessageW(hwnd(), WM_CHAR, 'z', 1 | (1 << 29));
  std::vector<WindowEvent *> texts = events_of(poll(), WindowEventKind_Text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->modifiers & WmModifier_Alt, (u32)WmModifier_Alt);
}

TEST_F(WindowTest, MouseWheelAndButtons) {
  RECT wr;
  GetWindowRect(hwnd(), &wr);
  // Each message has its own coordinates, so a position taken from the wrong message would show.
  PostMessageW(hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(10, 20));
  PostMessageW(hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(11, 21));
  PostMessageW(hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(12, 22));
  PostMessageW(hwnd(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(13, 23));
  PostMessageW(hwnd(), WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(14, 24));
  // Wheel messages carry screen coordinates, unlike the moves and buttons above. Adding the
  // window's corner makes the expected client position (100, 50), as the restored client area
  // starts at that corner.
  PostMessageW(hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(wr.left + 100, wr.top + 50));
  // The delta is a signed 16-bit value in the high word; -240 is stored as 0xFF10 and must be
  // sign-extended when read.
  PostMessageW(hwnd(), WM_MOUSEHWHEEL, MAKEWPARAM(0, (WORD)(SHORT)-240), MAKELPARAM(wr.left + 1, wr.top + 2));
  WindowEventList list = poll();
  std::vector<WindowEvent *> moves = events_of(list, WindowEventKind_MouseMove);
  std::vector<WindowEvent *> presses = events_of(list, WindowEventKind_Press);
  std::vector<WindowEvent *> releases = events_of(list, WindowEventKind_Release);
  std::vector<WindowEvent *> scrolls = events_of(list, WindowEventKind_Scroll);
  // At least one, not exactly one, since the system can queue mouse moves of its own.
  ASSERT_GE(moves.size(), 1u);
  EXPECT_EQ(moves[0]->position.x, 10.f);
  EXPECT_EQ(moves[0]->position.y, 20.f);
  ASSERT_EQ(presses.size(), 3u);
  EXPECT_EQ(presses[0]->key, (u32)Key_LeftMouseButton);
  EXPECT_EQ(presses[0]->position.x, 11.f);
  EXPECT_EQ(presses[1]->key, (u32)Key_RightMouseButton);
  EXPECT_EQ(presses[2]->key, (u32)Key_MiddleMouseButton);
  ASSERT_EQ(releases.size(), 1u);
  EXPECT_EQ(releases[0]->key, (u32)Key_LeftMouseButton);
  ASSERT_EQ(scrolls.size(), 2u);
  EXPECT_EQ(scrolls[0]->delta.x, 0.f);
  // The vertical delta changes sign, 120 to -120, while the horizontal one keeps it.
  EXPECT_EQ(scrolls[0]->delta.y, -120.f);
  EXPECT_EQ(scrolls[0]->position.x, 100.f);
  EXPECT_EQ(scrolls[0]->position.y, 50.f);
  EXPECT_EQ(scrolls[1]->delta.x, -240.f);
  EXPECT_EQ(scrolls[1]->delta.y, 0.f);
  // The right and middle buttons got no button-up, so a mouse capture taken on their press would
  // last into later tests.
  ReleaseCapture();
  poll();
}

TEST_F(WindowTest, AltAloneStaysOutOfTheMenuAndAltF4Closes) {
  // Left to the default window procedure, a lone Alt or F10 enters the menu's modal loop, which
  // would hold up the poll. F10 arrives as a WM_SYSKEY message even without Alt.
  PostMessageW(hwnd(), WM_SYSKEYDOWN, VK_MENU, key_lparam(VK_MENU, 0, 0, 0, 1));
  PostMessageW(hwnd(), WM_SYSKEYUP, VK_MENU, key_lparam(VK_MENU, 1, 1, 0, 0));
  PostMessageW(hwnd(), WM_SYSKEYDOWN, VK_F10, key_lparam(VK_F10, 0, 0));
  PostMessageW(hwnd(), WM_SYSKEYUP, VK_F10, key_lparam(VK_F10, 1, 1));
  WindowEventList list = poll();
  std::vector<WindowEvent *> presses = events_of(list, WindowEventKind_Press);
  std::vector<WindowEvent *> releases = events_of(list, WindowEventKind_Release);
  ASSERT_EQ(presses.size(), 2u);
  ASSERT_EQ(releases.size(), 2u);
  EXPECT_EQ(presses[0]->key, (u32)Key_Alt);
  EXPECT_EQ(releases[0]->key, (u32)Key_Alt);
  EXPECT_EQ(presses[0]->modifiers & WmModifier_Alt, 0u);
  EXPECT_EQ(presses[1]->key, (u32)Key_F10);
  EXPECT_EQ(events_of(list, WindowEventKind_WindowClose).size(), 0u);

  // The Alt bit makes the difference: F4 with it gives both a key press and a close event.
  PostMessageW(hwnd(), WM_SYSKEYDOWN, VK_F4, key_lparam(VK_F4, 0, 0, 0, 1));
  list = poll();
  EXPECT_EQ(events_of(list, WindowEventKind_Press).size(), 1u);
  std::vector<WindowEvent *> closes = events_of(list, WindowEventKind_WindowClose);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0]->window, test_window);
  EXPECT_TRUE(IsWindow(hwnd()));   // the close is the program's decision
}

TEST_F(WindowTest, CloseFocusAndQuit) {
  PostMessageW(hwnd(), WM_CLOSE, 0, 0);
  SendMessageW(hwnd(), WM_KILLFOCUS, 0, 0);
  // WM_QUIT is handed out only once the posted messages are gone, so the window's own close comes
  // first and the quit's close, which names no window, second.
  PostQuitMessage(0);
  WindowEventList list = poll();
  std::vector<WindowEvent *> closes = events_of(list, WindowEventKind_WindowClose);
  ASSERT_EQ(closes.size(), 2u);
  EXPECT_EQ(closes[0]->window, test_window);
  EXPECT_EQ(closes[1]->window, (WmWindow *)0);
  // The focus loss was sent before polling began: its event went to the last list.
  EXPECT_TRUE(IsWindow(hwnd()));
}

TEST_F(WindowTest, FocusLostEvent) {
  // Posted, so that it is handled inside the poll and its event lands in the list checked here.
  PostMessageW(hwnd(), WM_KILLFOCUS, 0, 0);
  WindowEventList list = poll();
  EXPECT_EQ(events_of(list, WindowEventKind_FocusLost).size(), 1u);
}

// Builds the block WM_DROPFILES expects: a DROPFILES header, then each name with its terminator,
// then one more zero to end the list. The receiver of the message takes over the block, so the
// test does not free it.
HGLOBAL make_drop(const wchar_t *const *names, u32 count, POINT pt) {
  // The 1 is the list's final zero. For the names "a" and "bc" the sum is 1 + 2 + 3 = 6 units;
  // that last unit is never written and relies on GMEM_ZEROINIT.
  SIZE_T chars = 1;
  for (u32 i = 0; i < count; i += 1) chars += wcslen(names[i]) + 1;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + chars * sizeof(wchar_t));
  DROPFILES *drop = (DROPFILES *)GlobalLock(block);
  // pFiles is the byte offset from the header to the names. fNC stays zero from the allocation,
  // which makes pt a client position.
  drop->pFiles = sizeof(DROPFILES);
  drop->pt = pt;
  drop->fWide = TRUE;
  wchar_t *dst = (wchar_t *)(drop + 1);
  for (u32 i = 0; i < count; i += 1) {
    wcscpy(dst, names[i]);
    dst += wcslen(names[i]) + 1;
  }
  GlobalUnlock(block);
  return block;
}

TEST_F(WindowTest, DroppedFilesAreNormalisedInOrder) {
  // Together the names cover a plain path, a ".." step that removes Temp, characters that need two
  // and four bytes in UTF-8, and a network path whose two leading slashes must survive.
  const wchar_t *names[] = {L"C:\\Users\\dev\\a.txt", L"C:\\Temp\\..\\b\\caf\u00e9.md", L"D:\\x\\\U0001F600.png",
                            L"\\\\server\\share\\doc.txt"};
  PostMessageW(hwnd(), WM_DROPFILES, (WPARAM)make_drop(names, 4, POINT{40, 50}), 0);
  std::vector<WindowEvent *> drops = events_of(poll(), WindowEventKind_FileDrop);
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0]->position.x, 40.f);
  EXPECT_EQ(drops[0]->position.y, 50.f);
  ASSERT_EQ(drops[0]->paths.count, 4u);
  const char *expect[] = {"C:/Users/dev/a.txt", "C:/b/caf\xC3\xA9.md", "D:/x/\xF0\x9F\x98\x80.png",
                          "//server/share/doc.txt"};
  u32 i = 0;
  for (String8ChainNode *n = drops[0]->paths.first; n; n = n->next, i += 1) {
    EXPECT_EQ(std::string((char *)n->string.str, n->string.size), expect[i]);
  }
}

TEST_F(WindowTest, ClipboardTextRoundTrip) {
  // Line ends must come back as they went in. The empty text follows a non-empty one, so a set
  // that did nothing would leave "line1" to be read.
  const char *texts[] = {"plain ascii", "emoji \xF0\x9F\x98\x80 and caf\xC3\xA9", "line1\r\nline2", ""};
  for (const char *t : texts) {
    wm_clipboard_set_text(str8_cstring(t));
    String8 back = wm_clipboard_get_text(test_arena);
    EXPECT_EQ(std::string((char *)back.str, back.size), t);
  }
}

TEST_F(WindowTest, ClipboardReadIsBoundedAndIgnoresImages) {
  // A text block with no terminating zero: the read stops at the block's end.
  ASSERT_TRUE(OpenClipboard(hwnd()));
  // Has to come before SetClipboardData: it removes the earlier formats and makes this window the
  // owner.
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4 * sizeof(wchar_t));
  wchar_t *dst = (wchar_t *)GlobalLock(block);
  dst[0] = 'a'; dst[1] = 'b'; dst[2] = 'c'; dst[3] = 'd';
  GlobalUnlock(block);
  // Once this succeeds the system owns the block, so it must not be freed here. The clipboard is
  // then closed so that wm_clipboard_get_text can open it.
  SetClipboardData(CF_UNICODETEXT, block);
  CloseClipboard();
  String8 back = wm_clipboard_get_text(test_arena);
  // (Wine puts a zero into the last unit of the copy it keeps.)
  EXPECT_EQ(std::string((char *)back.str, back.size).substr(0, 3), "abc");
  EXPECT_LE(back.size, 4u);

  // Only a bitmap on the clipboard: no text.
  ASSERT_TRUE(OpenClipboard(hwnd()));
  EmptyClipboard();
  HBITMAP bmp = CreateBitmap(2, 2, 1, 32, 0);
  SetClipboardData(CF_BITMAP, bmp);
  CloseClipboard();
  EXPECT_EQ(wm_clipboard_get_text(test_arena).size, 0u);
}

TEST_F(WindowTest, TitleChangeDpiChangeAndTrayRestore) {
  SetWindowTextW(hwnd(), L"Velto 2");
  wchar_t text[64] = {};
  GetWindowTextW(hwnd(), text, 64);
  EXPECT_STREQ(text, L"Velto 2");
  EXPECT_TRUE(IsWindowVisible(hwnd()));   // hidden only for the duration of the call
  SetWindowTextW(hwnd(), L"Velto");

  RECT before;
  GetWindowRect(hwnd(), &before);
  // A 900 by 600 rectangle moved by (10, 20). The window must take it as it stands, without
  // scaling it again by the new DPI.
  RECT suggested = {before.left + 10, before.top + 20, before.left + 10 + 900, before.top + 20 + 600};
  // Sent rather than posted because lParam points to a local variable. 144 is 150 percent of 96,
  // given for both axes.
  SendMessageW(hwnd(), WM_DPICHANGED, MAKEWPARAM(144, 144), (LPARAM)&suggested);
  EXPECT_EQ(wm_window_dpi(test_window), 144.f);
  Rng2F32 rc = wm_window_client_rect(test_window);
  EXPECT_EQ(rc.p1.x, 900.f);
  EXPECT_EQ(rc.p1.y, 600.f);
  SendMessageW(hwnd(), WM_DPICHANGED, MAKEWPARAM(96, 96), (LPARAM)&before);
  EXPECT_EQ(wm_window_dpi(test_window), 96.f);

  ShowWindow(hwnd(), SW_HIDE);
  ASSERT_FALSE(IsWindowVisible(hwnd()));
  SendMessageW(hwnd(), WM_USER + 101, 1, WM_MOUSEMOVE);     // not a restoring click
  EXPECT_FALSE(IsWindowVisible(hwnd()));
  // No tray table is set at this point, so the window shows itself again.
  SendMessageW(hwnd(), WM_USER + 101, 1, WM_LBUTTONUP);
  EXPECT_TRUE(IsWindowVisible(hwnd()));
  poll();
}

// The tray's callback, sent straight into the window procedure from another
// thread as Wine's tray does, reaches the application's table by its lParam.
struct TrayCalls {
  // The hooks stop recording at four calls, so repeated calls cannot run past the arrays, while a
  // count above one still fails the test.
  WmWindow *restored[4];
  u32 restore_count;
  WmWindow *menu[4];
  u32 menu_count;
};
// Global because the hooks are plain function pointers: their lambdas can capture nothing.
static TrayCalls tray_calls;

TEST_F(WindowTest, TrayCallbackGoesToTheApplicationsTable) {
  WmTrayHooks hooks = {};
  hooks.restore = [](WmWindow *w) { if (tray_calls.restore_count < 4) tray_calls.restored[tray_calls.restore_count++] = w; };
  hooks.menu = [](WmWindow *w) { if (tray_calls.menu_count < 4) tray_calls.menu[tray_calls.menu_count++] = w; };
  wm_set_tray_hooks(&hooks);
  // A click acts on the button's release and not on its press, so that one click restores once.
  const struct {
    LPARAM what;
    u32 restores, menus;
  } cases[] = {
      {WM_LBUTTONUP, 1, 0},
      {WM_LBUTTONDBLCLK, 1, 0},
      {WM_USER + 5 /* NIN_BALLOONUSERCLICK */, 1, 0},
      {WM_RBUTTONUP, 0, 1},
      {WM_MOUSEMOVE, 0, 0},
      {WM_LBUTTONDOWN, 0, 0},
  };
  for (auto &c : cases) {
    tray_calls = {};
    HWND target = hwnd();
    LPARAM what = c.what;
    // From another thread by SendNotifyMessageW: the call returns at once and
    // the message is delivered when this thread next looks at its queue.
    HANDLE sender = CreateThread(0, 0, [](LPVOID p) -> DWORD {
      auto *args = (std::pair<HWND, LPARAM> *)p;
      SendNotifyMessageW(args->first, WM_TRAY_CALLBACK, 1, args->second);
      return 0;
    }, new std::pair<HWND, LPARAM>(target, what), 0, 0);
    // Waits until the thread has sent its message; the poll that follows is what lets this thread
    // receive it.
    WaitForSingleObject(sender, 5000);
    CloseHandle(sender);
    poll();
    EXPECT_EQ(tray_calls.restore_count, c.restores) << "lParam 0x" << std::hex << c.what;
    EXPECT_EQ(tray_calls.menu_count, c.menus) << "lParam 0x" << std::hex << c.what;
    if (tray_calls.restore_count) {
      EXPECT_EQ(tray_calls.restored[0], test_window);
    }
    if (tray_calls.menu_count) {
      EXPECT_EQ(tray_calls.menu[0], test_window);
    }
  }
  // The table is a local variable, so it is taken out before the test returns.
  wm_set_tray_hooks(0);
}

// Windows ending the session: the application's table answers whether it may
// end (a block while it asks its user) and is told how it ended; without a
// table the session may end.
static struct {
  b32 allow;
  u32 queries;
  s32 ended;   // -1: not told; else the ending flag
  WmWindow *window;
} session_calls;

TEST_F(WindowTest, SessionEndGoesToTheApplicationsTable) {
  EXPECT_EQ(SendMessageW(hwnd(), WM_QUERYENDSESSION, 0, 0), TRUE) << "no table";
  WmSessionEndHooks hooks = {};
  hooks.query = [](WmWindow *w) -> b32 { session_calls.queries += 1; session_calls.window = w; return session_calls.allow; };
  hooks.ending = [](WmWindow *w, b32 ending) { session_calls.ended = ending ? 1 : 0; session_calls.window = w; };
  wm_set_session_end_hooks(&hooks);
  for (b32 allow : {0, 1}) {
    session_calls = {};
    session_calls.allow = allow;
    // Zero would read as "told that the session goes on", so -1 marks that the ending hook has not
    // run.
    session_calls.ended = -1;
    EXPECT_EQ(SendMessageW(hwnd(), WM_QUERYENDSESSION, 0, 0), allow ? TRUE : FALSE) << "allow " << allow;
    EXPECT_EQ(session_calls.queries, 1u);
    EXPECT_EQ(session_calls.window, test_window);
    // Ends the exchange as Windows does: wParam repeats the answer to the query, so a refusal must
    // reach the hook as 0.
    SendMessageW(hwnd(), WM_ENDSESSION, allow ? TRUE : FALSE, 0);
    EXPECT_EQ(session_calls.ended, allow ? 1 : 0);
  }
  wm_set_session_end_hooks(0);
  EXPECT_EQ(SendMessageW(hwnd(), WM_QUERYENDSESSION, 0, 0), TRUE) << "table removed";
}

TEST_F(WindowTest, CursorAppliesOverClientButNotOnEdges) {
  wm_window_set_border_thickness(test_window, 4);
  wm_set_cursor(CursorShape_IBeam);
  poll();
  HCURSOR ibeam = LoadCursorW(0, IDC_IBEAM);
  POINT centre = {600, 400};
  ClientToScreen(hwnd(), &centre);
  // The real pointer and the hit code in the message are made to agree, so the result does not
  // depend on which of them is read.
  SetCursorPos(centre.x, centre.y);
  // Starts from the arrow, so an I-beam found afterwards can only have been set by the
  // WM_SETCURSOR below.
  SetCursor(LoadCursorW(0, IDC_ARROW));
  EXPECT_EQ(SendMessageW(hwnd(), WM_SETCURSOR, (WPARAM)hwnd(), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), 0);
  EXPECT_EQ(GetCursor(), ibeam);

  POINT edge = {2, 400};
  ClientToScreen(hwnd(), &edge);
  SetCursorPos(edge.x, edge.y);
  SendMessageW(hwnd(), WM_SETCURSOR, (WPARAM)hwnd(), MAKELPARAM(HTLEFT, WM_MOUSEMOVE));
  EXPECT_NE(GetCursor(), ibeam);   // the default procedure's resize arrow
  // The next test counts changes of shape and needs to start from something other than the hand.
  wm_set_cursor(CursorShape_Arrow);
  poll();
}

TEST_F(WindowTest, SameCursorShapeTwiceMovesNothing) {
  // A change of shape posts one WM_SETCURSOR to the thread and nudges the
  // pointer; setting the same shape again does neither.
  wm_set_cursor(CursorShape_Hand);
  wm_set_cursor(CursorShape_Hand);
  // The ignored value must not replace the remembered shape either, or the hand set next would
  // count as a change.
  wm_set_cursor(99);   // out of range: ignored
  wm_set_cursor(CursorShape_Hand);
  MSG msg;
  // A window handle of -1 picks up only messages posted to the thread itself, which leaves the
  // window's own messages alone.
  int posted = 0;
  while (PeekMessageW(&msg, (HWND)-1, WM_SETCURSOR, WM_SETCURSOR, PM_REMOVE)) posted += 1;
  EXPECT_EQ(posted, 1);
  wm_set_cursor(CursorShape_NotAllowed);
  wm_set_cursor(CursorShape_Arrow);
  posted = 0;
  while (PeekMessageW(&msg, (HWND)-1, WM_SETCURSOR, WM_SETCURSOR, PM_REMOVE)) posted += 1;
  // Two real changes, hand to not-allowed to arrow, so two posts; the arrow is also what later
  // tests start from.
  EXPECT_EQ(posted, 2);
  poll();
}

}  // namespace

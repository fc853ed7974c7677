// vt_test_util.cpp: the test harness over the public API.
#include "vt_test_util.h"

#include <string.h>

namespace {

// Appends each reply to one string, so the bytes of several writes run together in the order they
// were sent. The explicit length keeps NUL bytes.
void on_write_pty(GhosttyTerminal, void *ud, const uint8_t *data, size_t len) {
  static_cast<VtCallbacks *>(ud)->replies.append((const char *)data, len);
}
void on_bell(GhosttyTerminal, void *ud) { static_cast<VtCallbacks *>(ud)->bells++; }
void on_title(GhosttyTerminal, void *ud) { static_cast<VtCallbacks *>(ud)->titles++; }
void on_pwd(GhosttyTerminal, void *ud) { static_cast<VtCallbacks *>(ud)->pwds++; }
// Records the bytes of each entry of a clipboard write separately, so a write with two entries
// adds two strings.
void on_clipboard(GhosttyTerminal, void *ud, const GhosttyClipboardWrite *w) {
  auto *cb = static_cast<VtCallbacks *>(ud);
  for (size_t i = 0; i < w->contents_len; i++)
    cb->clipboard.emplace_back((const char *)w->contents[i].data.ptr, w->contents[i].data.len);
  // The reply function may be null. When it is set, the write is reported as a success at once,
  // from inside the callback.
  if (w->reply) {
    GhosttyClipboardWriteReply r = {sizeof(r), GHOSTTY_CLIPBOARD_WRITE_RESULT_SUCCESS, false};
    w->reply(w, &r);
  }
}
void on_notify(GhosttyTerminal, void *ud, const GhosttyTerminalDesktopNotification *n) {
  static_cast<VtCallbacks *>(ud)->notifications.emplace_back(
      std::string((const char *)n->title.ptr, n->title.len), std::string((const char *)n->body.ptr, n->body.len));
}
void on_progress(GhosttyTerminal, void *ud, const GhosttyTerminalProgressReport *r) {
  static_cast<VtCallbacks *>(ud)->progress.emplace_back((int)r->state, (int)r->progress);
}
// Gives fixed device attributes so that tests can compare replies exactly. num_features must match
// the number of features entries filled in above it.
bool on_da(GhosttyTerminal, void *, GhosttyDeviceAttributes *a) {
  a->primary.conformance_level = 62;
  a->primary.features[0] = 1;
  a->primary.features[1] = 6;
  a->primary.features[2] = 22;
  a->primary.num_features = 3;
  a->secondary.device_type = 1;
  a->secondary.firmware_version = 1;
  a->secondary.rom_cartridge = 0;
  a->tertiary.unit_id = 0;
  return true;
}
bool on_scheme(GhosttyTerminal, void *, GhosttyColorScheme *s) {
  *s = GHOSTTY_COLOR_SCHEME_DARK;
  return true;
}

// Encodes one code point by its range, without checking for surrogates or values past U+10FFFF.
// U+0301 takes the two-byte branch: 0x301 >> 6 is 0x0C, giving 0xCC, and the low six bits are 1,
// giving 0x81.
void utf8_append(std::string *s, uint32_t cp) {
  char b[4];
  int n;
  if (cp < 0x80) {
    b[0] = (char)cp;
    n = 1;
  } else if (cp < 0x800) {
    b[0] = (char)(0xC0 | (cp >> 6));
    b[1] = (char)(0x80 | (cp & 0x3F));
    n = 2;
  } else if (cp < 0x10000) {
    b[0] = (char)(0xE0 | (cp >> 12));
    b[1] = (char)(0x80 | ((cp >> 6) & 0x3F));
    b[2] = (char)(0x80 | (cp & 0x3F));
    n = 3;
  } else {
    b[0] = (char)(0xF0 | (cp >> 18));
    b[1] = (char)(0x80 | ((cp >> 12) & 0x3F));
    b[2] = (char)(0x80 | ((cp >> 6) & 0x3F));
    b[3] = (char)(0x80 | (cp & 0x3F));
    n = 4;
  }
  s->append(b, (size_t)n);
}

}  // namespace

// A failed step is recorded as a test failure but does not stop construction, because EXPECT does
// not return. The sizes are narrowed to 16 bits.
VtTerm::VtTerm(int cols, int rows, bool callbacks) {
  EXPECT_EQ(ghostty_terminal_new(nullptr, &t, (uint16_t)cols, (uint16_t)rows), GHOSTTY_SUCCESS);
  EXPECT_EQ(ghostty_render_state_new(nullptr, &rs), GHOSTTY_SUCCESS);
  EXPECT_EQ(ghostty_render_state_row_iterator_new(nullptr, &it), GHOSTTY_SUCCESS);
  EXPECT_EQ(ghostty_render_state_row_cells_new(nullptr, &cells), GHOSTTY_SUCCESS);
  if (callbacks) install_callbacks();
}

void VtTerm::install_callbacks() {
  // The callbacks cast this pointer back to VtCallbacks. It is the address of a member, so the
  // VtTerm must stay where it is while the terminal can call back.
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_USERDATA, &cb);
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_WRITE_PTY, (const void *)on_write_pty);
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_BELL, (const void *)on_bell);
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_TITLE_CHANGED, (const void *)on_title);
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_PWD_CHANGED, (const void *)on_pwd);
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_CLIPBOARD_WRITE, (const void *)on_clipboard);
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_DESKTOP_NOTIFICATION, (const void *)on_notify);
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_PROGRESS_REPORT, (const void *)on_progress);
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_DEVICE_ATTRIBUTES, (const void *)on_da);
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_COLOR_SCHEME, (const void *)on_scheme);
  size_t lines = 2000;
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_SCROLLBACK_MAX_LINES, &lines);
  // 14 is the length of the name without its terminating NUL.
  GhosttyString tn = {(const uint8_t *)"xterm-256color", 14};
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_TERMINFO_NAME, &tn);
}

// Takes ownership: the destructor later frees the new terminal. The old one is freed first, so the
// argument must not be the current t. The render state objects are kept and select() refreshes
// them from the new t; what cb has recorded so far is kept too.
void VtTerm::adopt(GhosttyTerminal terminal) {
  ghostty_terminal_free(t);
  t = terminal;
  install_callbacks();
}

// The source stays with the caller, who also owns the returned terminal and can hand it to
// adopt().
GhosttyTerminal vt_snapshot_round_trip(GhosttyTerminal src, std::vector<uint8_t> *bytes) {
  uint8_t *ptr = nullptr;
  size_t len = 0;
  EXPECT_EQ(ghostty_snapshot_encode_alloc(src, nullptr, &ptr, &len), GHOSTTY_SUCCESS);
  if (!ptr) return nullptr;
  EXPECT_GE(len, 10u);
  // The length is tested first so that memcmp never reads past a short buffer; a short one yields
  // -1 and fails the check.
  EXPECT_EQ(len >= 8 ? memcmp(ptr, "GHOSTSNP", 8) : -1, 0);
  // Copied here because the encoded buffer is freed before returning.
  if (bytes) bytes->assign(ptr, ptr + len);
  GhosttySnapshotDecoder d = nullptr;
  EXPECT_EQ(ghostty_snapshot_decoder_new_buf(nullptr, &d, ptr, len), GHOSTTY_SUCCESS);
  GhosttyTerminal out = nullptr;
  EXPECT_EQ(ghostty_snapshot_decoder_decode(d, &out), GHOSTTY_SUCCESS);
  // The decoder was made over the encoded buffer, so it goes before the buffer does.
  ghostty_snapshot_decoder_free(d);
  ghostty_free(nullptr, ptr, len);
  return out;
}

VtTerm::~VtTerm() {
  ghostty_render_state_row_cells_free(cells);
  ghostty_render_state_row_iterator_free(it);
  ghostty_render_state_free(rs);
  ghostty_terminal_free(t);
}

void VtTerm::feed(const std::string &b) { ghostty_terminal_vt_write(t, (const uint8_t *)b.data(), b.size()); }

// Makes every byte its own write, so escape sequences and UTF-8 characters are split at each
// possible point and the parser has to carry its state between calls.
void VtTerm::feed_bytewise(const std::string &b) {
  for (char c : b) ghostty_terminal_vt_write(t, (const uint8_t *)&c, 1);
}

void VtTerm::resize(int cols, int rows) {
  EXPECT_EQ(ghostty_terminal_resize(t, (uint16_t)cols, (uint16_t)rows, 0, 0), GHOSTTY_SUCCESS);
}

// Points cells at column x of viewport row y. The render state is updated on every call, so reads
// reflect whatever was fed last. y must not be negative.
bool VtTerm::select(int x, int y) {
  if (ghostty_render_state_update(rs, t) != GHOSTTY_SUCCESS) return false;
  if (ghostty_render_state_get(rs, GHOSTTY_RENDER_STATE_DATA_ROW_ITERATOR, &it) != GHOSTTY_SUCCESS) return false;
  // The iterator starts before the first row, so reaching row y takes y + 1 steps: three for row
  // 2. Running out of rows gives false.
  for (int i = 0; i <= y; i++)
    if (!ghostty_render_state_row_iterator_next(it)) return false;
  if (ghostty_render_state_row_get(it, GHOSTTY_RENDER_STATE_ROW_DATA_CELLS, &cells) != GHOSTTY_SUCCESS) return false;
  return ghostty_render_state_row_cells_select(cells, (uint16_t)x) == GHOSTTY_SUCCESS;
}

std::string VtTerm::row(int y) {
  uint16_t cols = 0;
  ghostty_terminal_get(t, GHOSTTY_TERMINAL_DATA_COLS, &cols);
  std::string out;
  // A marker rather than an empty string, so a row that does not exist cannot pass for a blank
  // one.
  if (!select(0, y)) return "<no row>";
  // The row is already selected, so only the column moves here; calling select() per cell would
  // update the state each time.
  for (int x = 0; x < cols; x++) {
    ghostty_render_state_row_cells_select(cells, (uint16_t)x);
    GhosttyCell raw = 0;
    ghostty_render_state_row_cells_get(cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_RAW, &raw);
    GhosttyCellWide w = GHOSTTY_CELL_WIDE_NARROW;
    ghostty_cell_get(raw, GHOSTTY_CELL_DATA_WIDE, &w);
    // This comes before the empty-cell test, which could otherwise put a space after each wide
    // character.
    if (w == GHOSTTY_CELL_WIDE_SPACER_TAIL) continue;
    uint32_t n = 0;
    ghostty_render_state_row_cells_get(cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_GRAPHEMES_LEN, &n);
    if (n == 0) {
      out += ' ';
      continue;
    }
    // The length read above sizes the buffer. An e with a combining acute has n = 2 and adds three
    // bytes: 65 cc 81.
    std::vector<uint32_t> cps(n);
    ghostty_render_state_row_cells_get(cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_GRAPHEMES_BUF, cps.data());
    for (uint32_t cp : cps) utf8_append(&out, cp);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  // The trim also drops spaces that were really printed, so a row holding "a " reads the same as
  // "a".
  return out;
}

// The count comes from the terminal, so it follows a resize. Each row() call walks from the top
// again, which is fine for small test screens.
std::vector<std::string> VtTerm::rows() {
  uint16_t n = 0;
  ghostty_terminal_get(t, GHOSTTY_TERMINAL_DATA_ROWS, &n);
  std::vector<std::string> v;
  for (int y = 0; y < n; y++) v.push_back(row(y));
  return v;
}

// Columns count from 0. After the last column is filled the cursor stays on it: "abc" on 3 columns
// gives 2, with pending_wrap() telling the wait to wrap.
int VtTerm::cursor_x() {
  uint16_t v = 0;
  ghostty_terminal_get(t, GHOSTTY_TERMINAL_DATA_CURSOR_X, &v);
  return v;
}
int VtTerm::cursor_y() {
  uint16_t v = 0;
  ghostty_terminal_get(t, GHOSTTY_TERMINAL_DATA_CURSOR_Y, &v);
  return v;
}
bool VtTerm::pending_wrap() {
  bool v = false;
  ghostty_terminal_get(t, GHOSTTY_TERMINAL_DATA_CURSOR_PENDING_WRAP, &v);
  return v;
}
bool VtTerm::alt_screen() {
  GhosttyTerminalScreen s = GHOSTTY_TERMINAL_SCREEN_PRIMARY;
  ghostty_terminal_get(t, GHOSTTY_TERMINAL_DATA_ACTIVE_SCREEN, &s);
  return s == GHOSTTY_TERMINAL_SCREEN_ALTERNATE;
}
size_t VtTerm::scrollback() {
  size_t v = 0;
  ghostty_terminal_get(t, GHOSTTY_TERMINAL_DATA_SCROLLBACK_ROWS, &v);
  return v;
}
// mc goes both ways: it carries the mode to ask for in and the mode's value out.
bool VtTerm::mode(int number, bool ansi) {
  GhosttyTerminalModeConfig mc = {ghostty_mode_new((uint16_t)number, ansi), false};
  EXPECT_EQ(ghostty_terminal_get(t, GHOSTTY_TERMINAL_DATA_MODE, &mc), GHOSTTY_SUCCESS) << number;
  return mc.value;
}
GhosttyStyle VtTerm::style_at(int x, int y) {
  GhosttyStyle s;
  memset(&s, 0, sizeof(s));
  // The structure carries its own size, which is set before the call. When the cell cannot be
  // selected, the caller gets a style that is zero apart from this field.
  s.size = sizeof(s);
  if (select(x, y)) ghostty_render_state_row_cells_get(cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_STYLE, &s);
  return s;
}
// False means either that the position could not be selected or that the library gave no colour
// for the cell; use out only after true.
bool VtTerm::fg_at(int x, int y, GhosttyColorRgb *out) {
  return select(x, y) &&
         ghostty_render_state_row_cells_get(cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_FG_COLOR, out) == GHOSTTY_SUCCESS;
}
bool VtTerm::bg_at(int x, int y, GhosttyColorRgb *out) {
  return select(x, y) &&
         ghostty_render_state_row_cells_get(cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_BG_COLOR, out) == GHOSTTY_SUCCESS;
}
// Narrow is also the answer for a position that cannot be selected, so it does not prove that the
// cell exists.
GhosttyCellWide VtTerm::wide_at(int x, int y) {
  GhosttyCell raw = 0;
  GhosttyCellWide w = GHOSTTY_CELL_WIDE_NARROW;
  if (select(x, y)) {
    ghostty_render_state_row_cells_get(cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_RAW, &raw);
    ghostty_cell_get(raw, GHOSTTY_CELL_DATA_WIDE, &w);
  }
  return w;
}
// Copies the text by its length, so the result does not depend on the terminal's own storage.
std::string VtTerm::title() {
  GhosttyString s = {nullptr, 0};
  ghostty_terminal_get(t, GHOSTTY_TERMINAL_DATA_TITLE, &s);
  return std::string((const char *)s.ptr, s.len);
}
std::string VtTerm::pwd() {
  GhosttyString s = {nullptr, 0};
  ghostty_terminal_get(t, GHOSTTY_TERMINAL_DATA_PWD, &s);
  return std::string((const char *)s.ptr, s.len);
}
void VtTerm::scroll(intptr_t delta) {
  GhosttyTerminalScrollViewport sv;
  memset(&sv, 0, sizeof(sv));
  // The tag tells which member of value applies, so it has to agree with the delta set below.
  sv.tag = GHOSTTY_SCROLL_VIEWPORT_DELTA;
  sv.value.delta = delta;
  ghostty_terminal_scroll_viewport(t, sv);
}

std::string esc(const std::string &s) {
  std::string o;
  // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and get escaped as
  // controls. They pass through as they are, while a carriage return becomes \x0d.
  for (unsigned char c : s) {
    if (c == 0x1b)
      o += "\\e";
    else if (c < 0x20 || c == 0x7f) {
      char b[8];
      snprintf(b, sizeof b, "\\x%02x", c);
      o += b;
    } else
      o += (char)c;
  }
  return o;
}

static void check_one(const ScreenCase &c, bool bytewise) {
  // A fresh terminal for each run, so nothing carries over from the whole-input run to the
  // bytewise one.
  VtTerm term(c.cols, c.rows);
  if (bytewise)
    term.feed_bytewise(c.input);
  else
    term.feed(c.input);
  std::vector<std::string> got = term.rows();
  for (int y = 0; y < c.rows; y++) {
    // Only rows on the screen are compared: a case with 3 rows and 2 expected strings needs the
    // last row blank, and strings beyond c.rows are not looked at.
    std::string want = y < (int)c.expect.size() ? c.expect[y] : "";
    EXPECT_EQ(got[y], want) << c.name << (bytewise ? " (byte by byte)" : "") << " row " << y
                            << " input " << esc(c.input);
  }
  if (c.cx >= 0) {
    EXPECT_EQ(term.cursor_x(), c.cx) << c.name << (bytewise ? " (byte by byte)" : "") << " cursor x";
  }
  if (c.cy >= 0) {
    EXPECT_EQ(term.cursor_y(), c.cy) << c.name << (bytewise ? " (byte by byte)" : "") << " cursor y";
  }
}

// When only the bytewise run fails, the fault lies in how input is handled across write
// boundaries; the messages mark that run.
void check_screen_case(const ScreenCase &c) {
  check_one(c, false);
  check_one(c, true);
}

// vt_test_util.h: a small harness over the VT library's public API for the tests: a terminal
// with its replies and callbacks recorded, the viewport read back through the render state.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ghostty/vt.h"

struct VtCallbacks {
  std::string replies;
  int bells = 0;
  int titles = 0;
  int pwds = 0;
  std::vector<std::string> clipboard;
  std::vector<std::pair<std::string, std::string>> notifications;
  std::vector<std::pair<int, int>> progress;
};

// The terminal encoded as a snapshot (checked to start with its magic; the bytes kept in `bytes`
// when given) and decoded again into a new terminal; null when either step fails.
GhosttyTerminal vt_snapshot_round_trip(GhosttyTerminal src, std::vector<uint8_t> *bytes = nullptr);

class VtTerm {
 public:
  VtTerm(int cols, int rows, bool callbacks = true);
  ~VtTerm();
  VtTerm(const VtTerm &) = delete;
  VtTerm &operator=(const VtTerm &) = delete;

  void install_callbacks();  // the recording callbacks, as a host sets them
  // Takes over a terminal (a decoded snapshot) in place of its own, with the recording callbacks.
  void adopt(GhosttyTerminal terminal);
  void feed(const std::string &bytes);
  void feed_bytewise(const std::string &bytes);
  void resize(int cols, int rows);

  // Viewport row text: UTF-8 of each cell (graphemes whole), spacer tails skipped, empty cells as
  // spaces, trailing spaces trimmed.
  std::string row(int y);
  std::vector<std::string> rows();
  int cursor_x();
  int cursor_y();
  bool pending_wrap();
  bool alt_screen();
  size_t scrollback();
  bool mode(int number, bool ansi = false);
  GhosttyStyle style_at(int x, int y);
  bool fg_at(int x, int y, GhosttyColorRgb *out);
  bool bg_at(int x, int y, GhosttyColorRgb *out);
  GhosttyCellWide wide_at(int x, int y);
  std::string title();
  std::string pwd();
  void scroll(intptr_t delta);

  GhosttyTerminal t = nullptr;
  GhosttyRenderState rs = nullptr;
  GhosttyRenderStateRowIterator it = nullptr;
  GhosttyRenderStateRowCells cells = nullptr;
  VtCallbacks cb;

 private:
  bool select(int x, int y);
};

// A screen expectation: rows of text (missing rows count as empty) and the cursor.
struct ScreenCase {
  const char *name;
  int cols, rows;
  std::string input;
  std::vector<std::string> expect;
  int cx, cy;  // -1: not checked
};

// Feeds the case whole and one byte at a time; both must give the expected screen.
void check_screen_case(const ScreenCase &c);

std::string esc(const std::string &s);  // printable form for messages

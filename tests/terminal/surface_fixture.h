// A surface on its own arena with a recording write-to-PTY hook.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include "terminal/surface.h"

// Gives each test an arena, an 80 by 24 surface on it and a string that collects what the surface
// writes to its PTY. Further surfaces from make report into the same string.
struct SurfaceFixture : ::testing::Test {
  Arena *arena = 0;
  TerminalSurface *s = 0;
  std::string replies;

  static void record(void *context, const u8 *bytes, u64 length) {
    ((SurfaceFixture *)context)->replies.append((const char *)bytes, length);
  }

  TerminalSurface *make(u32 cols, u32 rows) {
    Theme theme = {};
    theme_init_builtin(&theme, 0);
    TerminalSurface *surface = surface_create(arena, cols, rows, theme);
    if (surface) {
      surface->vt->write_pty = record;
      surface->vt->write_pty_context = this;
    }
    return surface;
  }
  void SetUp() override {
    arena = arena_alloc();
    s = make(80, 24);
    ASSERT_NE(s, nullptr);
  }
  void TearDown() override {
    // The surface goes first because it was created on the arena.
    surface_destroy(s);
    arena_destroy(arena);
  }
  void feed(const char *text) { surface_feed_conpty(s, (const u8 *)text, strlen(text)); }
  void feed(const std::string &text) { surface_feed_conpty(s, (const u8 *)text.data(), text.size()); }
  // Rows lie stride cells apart, not cols, so columns beyond the current width can be reached too.
  SurfaceCell *cell(u32 col, u32 row) { return &s->grid[(u64)row * s->stride + col]; }
  std::string row_text(u32 row) {
    std::string out;
    for (u32 c = 0; c < s->cols; c += 1) {
      u8 buf[4];
      u32 n = utf8_encode_one(buf, cell(c, row)->codepoint);
      out.append((const char *)buf, n);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }
};

// Builds remote wire payloads for tests, the fuzzer's seeds and the benchmark.
#pragma once
#include <vector>
#include <string.h>
#include "remote/remote_wire.h"

struct WireBytes {
  std::vector<u8> b;
  void u16v(u16 v) { for (int i = 0; i < 2; i += 1) b.push_back((u8)(v >> (8 * i))); }
  void u32v(u32 v) { for (int i = 0; i < 4; i += 1) b.push_back((u8)(v >> (8 * i))); }
  void u64v(u64 v) { for (int i = 0; i < 8; i += 1) b.push_back((u8)(v >> (8 * i))); }
  void bytes(const void *p, size_t n) { b.insert(b.end(), (const u8 *)p, (const u8 *)p + n); }
  void cell(const RemoteCell &c) {
    u32v(c.codepoint);
    for (u32 e : c.extra) u32v(e);
    u32v(c.foreground);
    u32v(c.background);
    u16v(c.flags);
    u16v(c.reserved);
  }
};

inline RemoteCell wire_cell(u32 cp, u16 flags = 0) {
  RemoteCell c = {};
  c.codepoint = cp;
  c.flags = flags;
  return c;
}

// A ScreenUpdate header; runs follow through wire_run.
struct WireScreen {
  u64 server_id = 7, session_id = 9, epoch = 11, generation = 1, base = 0, sequence = 1;
  u32 cols = 4, rows = 2, cursor_x = 0, cursor_y = 0, style = 1, flags = RWIRE_SCREEN_FULL, runs = 2;
};

inline void wire_screen_header(WireBytes &w, const WireScreen &s) {
  w.u64v(s.server_id); w.u64v(s.session_id); w.u64v(s.epoch); w.u64v(s.generation);
  w.u64v(s.base); w.u64v(s.sequence);
  w.u32v(s.cols); w.u32v(s.rows); w.u32v(s.cursor_x); w.u32v(s.cursor_y); w.u32v(s.style);
  w.u32v(s.flags); w.u32v(s.runs);
}

inline void wire_run(WireBytes &w, u32 row, u32 col, const std::vector<RemoteCell> &cells) {
  w.u32v(row); w.u32v(col); w.u32v((u32)cells.size());
  for (const RemoteCell &c : cells) w.cell(c);
}

// A full frame whose every cell holds `fill` (cell (r, c) may be overridden by `at`).
inline std::vector<u8> wire_full_frame(WireScreen s, u32 fill) {
  s.flags = (s.flags & RWIRE_SCREEN_ALTERNATE) | RWIRE_SCREEN_FULL;
  s.base = 0;
  s.runs = s.rows;
  WireBytes w;
  wire_screen_header(w, s);
  std::vector<RemoteCell> row(s.cols, wire_cell(fill));
  for (u32 r = 0; r < s.rows; r += 1) wire_run(w, r, 0, row);
  return w.b;
}

// A delta of one run at (row, col) on `base`.
inline std::vector<u8> wire_delta_frame(WireScreen s, u64 base, u64 sequence, u32 row, u32 col,
                                        const std::vector<RemoteCell> &cells) {
  s.flags = 0;
  s.base = base;
  s.sequence = sequence;
  s.runs = 1;
  WireBytes w;
  wire_screen_header(w, s);
  wire_run(w, row, col, cells);
  return w.b;
}

// The terminal font record and its cell metrics (cell width, height, baseline).
#pragma once
#include "qor_core/base/base_inc.h"
#include "qor_core/font_cache/font_cache.h"

// The terminal font: one in the application state, copied into every workspace.
struct TerminalFont {
  String8 family;
  f32 size;                  // points
  f32 default_size;          // 13: what zoom reset returns to
  f32 min_size;              // 7
  f32 max_size;              // 36
  f32 dpi;                   // of the last computation
  f32 ui_scale;              // size / 13 x DPI / 96
  f32 scaled_size;           // size x DPI / 96, the size passed to the font cache
  f32 em_px;                 // scaled size x 1.3333334
  f32 line_factor;
  f32 baseline;              // baseline row inside a cell, from its top
  f32 last_size;
  FontTag last_tag;
  u64 generation;            // computations so far; 0 = never computed
  f32 cell_width;
  f32 cell_height;
  f32 ascent;
  f32 descent;
};

// The font cache's answers that the computation needs, behind a seam so that the
// arithmetic runs (and is tested) without the Windows font cache. `advance` is a
// code point's design advance at the size in pixels, not rounded (0 when unknown).
struct FontCellMeasurer {
  FontMetrics (*metrics)(FontTag tag, f32 size_pt);
  f32 (*advance)(FontTag tag, f32 size_pt, u32 codepoint);
};
// The measurer in force: the font cache on Windows, none natively (zero tags only).
extern FontCellMeasurer font_cell_measurer;

// The record with its start-up values: family "Cascadia Code", size 13, limits 7..36.
TerminalFont font_terminal_font_default(void);
// Recomputes the cell metrics when the size (set by the caller), DPI, line factor or
// tag changed since the last call; returns 1 when it recomputed.
b32 font_cell_metrics(TerminalFont *tf, FontTag tag, f32 dpi, f32 line_factor);

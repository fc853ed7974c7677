// term_reflow.h: re-wrapping a screen's rows to a new width.
#pragma once

#include "terminal/term.h"

// A cell position carried through a reflow.
struct ReflowPoint {
  uint32_t logical;      // in: logical row
  uint16_t x;            // in: column
  uint32_t new_logical;  // out
  uint16_t new_x;        // out
  bool mapped;           // out: false when the cell did not survive
  bool clamped;          // out: past the content and held at the last column
};

// Re-wrap every line of g to new_cols and size the active area to new_rows, keeping at most
// max_history rows above it. Trailing blank rows below keep_through_logical are dropped.
bool reflow_grid(Grid *g, uint16_t new_cols, uint16_t new_rows, uint32_t max_history,
                 ReflowPoint *points, uint32_t npoints, uint32_t keep_through_logical);

// term_tracked.cpp: tracked references of a screen as reflow points.
uint32_t tracked_count(Terminal *t, int screen);
void tracked_collect(Terminal *t, int screen, ReflowPoint *out, uint32_t n);
void tracked_apply(Terminal *t, int screen, const ReflowPoint *pts, uint32_t n);

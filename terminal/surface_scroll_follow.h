// Following a surface's content from frame to frame: how many lines it moved up
// (output scrolling) or down (scrolling back) since the last look, found by
// comparing each visible row's digest with the last frame's. The drawing code turns
// the running count into a scroll offset so that the renderer can keep the pixels
// of lines that only moved. A wrong guess costs drawing, never a wrong picture: the
// renderer checks the content itself.
#pragma once
#include "qor_core/base/base_inc.h"

struct TerminalSurface;

enum : u32 {
  SURFACE_FOLLOW_MAX_ROWS = 128,    // the surface's most rows
};

struct SurfaceScrollFollow {
  u64 change_count;             // the surface's change count at the last look
  u32 cols, rows;
  b32 seen;                     // rows hold a look
  s64 offset_rows;              // lines moved up since following began (down counts negative)
  u64 row_digests[SURFACE_FOLLOW_MAX_ROWS];
};

// The shift (rows the content moved up; negative: down) under which the most rows of
// `now` equal rows of `before`, with at least half of the rows that overlap under it
// matching and at least two; 0 when none is that clear. Ties go to the smaller move.
s32 surface_rows_shift(const u64 *before, const u64 *now, u32 rows);
// Looks at the surface's visible rows and adds their shift since the last look to the
// offset. A new size starts over without a shift.
void surface_scroll_follow_update(SurfaceScrollFollow *follow, TerminalSurface *surface);

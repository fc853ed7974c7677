// The cell backgrounds of one terminal row, merged into runs of one colour.
// Colours the user listed as see-through are painted at the window's background
// opacity, so that a program's own dark background lets the desktop through as
// the theme background does.
#pragma once
#include "qor_core/base/base_inc.h"

struct TerminalSurface;

enum : u32 { PANE_SEE_THROUGH_MAX = 8 };

struct PaneBackgroundPaint {
  Vec4F32 theme_bg;
  f32 background_opacity;
  const f32 (*see_through)[4];   // RGBA entries; only red, green and blue are compared
  u32 see_through_count;         // at most PANE_SEE_THROUGH_MAX are read
};

// The alpha a painting run of this colour gets: the background opacity when the
// colour is one of the see-through colours (within 0.001 per channel), else 1.
f32 pane_background_alpha(const PaneBackgroundPaint *paint, Vec4F32 color);

// Paints surface row `srow` from column 0 while a run's left edge is left of x1;
// column c spans floor(c * cw + ox) to floor((c + 1) * cw + ox), the row top to top + ch.
void pane_draw_cell_backgrounds(TerminalSurface *surface, const PaneBackgroundPaint *paint, f32 ox, f32 cw, f32 ch,
                                s32 srow, f32 top, f32 x1);

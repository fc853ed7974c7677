// Cell background runs of a terminal row (see pane_backgrounds.h).
#include "workspace/pane_backgrounds.h"
#include "terminal/surface.h"
#include "qor_core/draw/draw.h"
#include <math.h>

// Paints one row's cell backgrounds with few rectangles by joining neighbouring cells of equal
// colour. The walk skips runs that need no paint and asks pane_background_alpha for the opacity of
// the others. Colours match within 0.001 per channel, ignoring alpha.
static b32 colour_differs(Vec4F32 a, Vec4F32 b) {
  return fabsf(a.x - b.x) >= 0.001f || fabsf(a.y - b.y) >= 0.001f || fabsf(a.z - b.z) >= 0.001f;
}

f32 pane_background_alpha(const PaneBackgroundPaint *paint, Vec4F32 c) {
  // A null list counts as empty.
  u32 n = paint->see_through ? min_of(paint->see_through_count, (u32)PANE_SEE_THROUGH_MAX) : 0;
  for (u32 i = 0; i < n; i += 1) {
    const f32 *e = paint->see_through[i];
    // Written as "close" rather than "not different": a NaN entry matches nothing.
    if (fabsf(c.x - e[0]) < 0.001f && fabsf(c.y - e[1]) < 0.001f && fabsf(c.z - e[2]) < 0.001f) {
      return paint->background_opacity;
    }
  }
  return 1;
}

static f32 column_x(f32 ox, f32 cw, u32 col) { return floorf((f32)col * cw + ox); }

// A cell's effective background: its foreground when inverse.
static Vec4F32 cell_background(const SurfaceCell *c) {
  const f32 *v = (c->flags & 0x20) ? c->fg : c->bg;
  return Vec4F32{v[0], v[1], v[2], v[3]};
}

static b32 cell_paints(const SurfaceCell *c, Vec4F32 bg, Vec4F32 surface_bg, Vec4F32 theme_bg) {
  return (c->flags & 0x80) && colour_differs(bg, surface_bg) && colour_differs(bg, theme_bg);
}

void pane_draw_cell_backgrounds(TerminalSurface *surface, const PaneBackgroundPaint *paint, f32 ox, f32 cw, f32 ch,
                                s32 srow, f32 top, f32 x1) {
  if (!surface) return;
  Vec4F32 def = surface->default_bg;
  u32 cols = surface->cols, col = 0;
  while (col < cols && column_x(ox, cw, col) < x1) {
    const SurfaceCell *cell = surface_cell_at(surface, col, srow);
    if (!cell) break;
    Vec4F32 bg = cell_background(cell);
    b32 paints = cell_paints(cell, bg, def, paint->theme_bg);
    u32 end = col + 1;
    while (end < cols) {
      const SurfaceCell *next = surface_cell_at(surface, end, srow);
      if (!next) break;
      Vec4F32 nbg = cell_background(next);
      // Compares with the run's first cell, so tiny colour steps cannot add up. Cells that paint
      // nothing join whatever their colour.
      if (cell_paints(next, nbg, def, paint->theme_bg) != paints || (paints && colour_differs(nbg, bg))) break;
      end += 1;
    }
    if (paints) {
      Vec4F32 c = {bg.x, bg.y, bg.z, pane_background_alpha(paint, bg)};
      draw_rect(Vec4F32{column_x(ox, cw, col), top, column_x(ox, cw, end), top + ch}, c, 0, 0, 0);
    }
    // end is at least col + 1, so the walk always advances.
    col = end;
  }
}

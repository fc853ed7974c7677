// Pane thumbnails: the cells of a pane's screen in grid pixels, in a bucket of
// their own, merged under the scale that fits the grid into the rectangle, or
// under a readable scale with the cells that do not fit cut away.
#include "workspace/pane_thumbnail.h"
#include "qor_core/draw/draw.h"
#include "terminal/surface.h"
#include <math.h>

static PaneCellPainter thumbnail_painter = {1, 1, {0, 0, 0, 1}, 0, 0, 0, 0};

void pane_cell_painter_install(const PaneCellPainter *painter) {
  if (painter) thumbnail_painter = *painter;
  else thumbnail_painter = PaneCellPainter{1, 1, {0, 0, 0, 1}, 0, 0, 0, 0};
}

const PaneCellPainter *pane_cell_painter(void) { return &thumbnail_painter; }

static b32 rgb_differs(Vec4F32 a, const f32 b[4]) {
  return fabsf(a.x - b[0]) >= 0.001f || fabsf(a.y - b[1]) >= 0.001f || fabsf(a.z - b[2]) >= 0.001f;
}
static Vec4F32 v4(const f32 c[4]) { return Vec4F32{c[0], c[1], c[2], c[3]}; }

struct ThumbnailGrid {
  const PaneGridCell *cells;
  u32 cols, rows, stride;
  u32 first_row;        // the grid row drawn at the top (rows above it are cut)
  f32 cw, ch;
  Vec4F32 default_bg, theme_bg;
};

static b32 thumbnail_row_has_text(const PaneGridCell *row, u32 cols) {
  for (u32 c = 0; c < cols; c += 1) {
    if (row[c].codepoint > 32 && !(row[c].flags & (GridCell_SpacerTail | GridCell_Invisible))) return 1;
  }
  return 0;
}

// The last row that matters when rows must be cut: the cursor's, or a lower one
// holding text (a full-screen program's status line), so new output stays in view.
static u32 thumbnail_anchor_row(const ThumbnailGrid *g, s32 cursor_y) {
  u32 anchor = cursor_y > 0 ? min_of((u32)cursor_y, g->rows - 1) : 0;
  for (u32 r = g->rows; r > anchor + 1; r -= 1) {
    if (thumbnail_row_has_text(g->cells + (u64)(r - 1) * g->stride, g->cols)) return r - 1;
  }
  return anchor;
}

static void thumbnail_draw_cells(const ThumbnailGrid *g, f32 opacity) {
  const PaneCellPainter *painter = &thumbnail_painter;
  for (u32 r = 0; r < g->rows; r += 1) {
    f32 top = floorf((f32)r * g->ch);
    const PaneGridCell *row = g->cells + (u64)(g->first_row + r) * g->stride;
    for (u32 c = 0; c < g->cols; c += 1) {
      const PaneGridCell *cell = &row[c];
      b32 inverse = (cell->flags & 0x20) != 0;
      const f32 *bg = inverse ? cell->fg : cell->bg;
      b32 plain = !(cell->flags & 0x80) || !rgb_differs(g->default_bg, bg) || !rgb_differs(g->theme_bg, bg);
      u32 span = (cell->flags & 0x100) ? 2 : 1;
      f32 x0 = floorf((f32)c * g->cw), x1 = floorf((f32)(c + span) * g->cw);
      if ((inverse || !plain) && bg[3] * opacity > 0.001f) {
        draw_rect(Vec4F32{x0, top, x1, top + g->ch}, Vec4F32{bg[0], bg[1], bg[2], bg[3] * opacity}, 0, 0, 1);
      }
      if (cell->codepoint <= 32 || (cell->flags & (GridCell_SpacerTail | GridCell_Invisible))) continue;
      Vec4F32 color = inverse ? v4(cell->bg) : v4(cell->fg);
      if (cell->flags & 0x2) color.w *= 0.55f;
      color.w *= opacity;
      if (painter->box_char && painter->box_char(cell->codepoint, x0, top, x1 - x0, g->ch, color)) continue;
      b32 next_blank = c + 1 < g->cols && row[c + 1].codepoint == 32;
      if (painter->glyph) painter->glyph(cell, Vec4F32{x0, top, x1, top + g->ch}, color, next_blank);
    }
  }
}

static b32 thumbnail_grid_blank(const PaneGridView *view) {
  for (u32 r = 0; r < view->rows; r += 1) {
    for (u32 c = 0; c < view->cols; c += 1) {
      const PaneGridCell *cell = &view->cells[(u64)r * view->stride + c];
      if ((cell->codepoint > 32 && !(cell->flags & (GridCell_SpacerTail | GridCell_Invisible))) || cell->extra_count) return 0;
    }
  }
  return 1;
}

void pane_draw_thumbnail(RectF32 rect, Pane *pane, f32 opacity) { pane_draw_thumbnail_readable(rect, pane, opacity, 0); }

void pane_draw_thumbnail_readable(RectF32 rect, Pane *pane, f32 opacity, f32 min_cell_height) {
  if (!pane || rect.x1 <= rect.x0 || rect.y1 <= rect.y0) return;
  pane_capture_preview_cells(pane);
  WorkspaceHost *host = workspace_host();
  PaneGridView view = {};
  b32 live = pane->surface && host->surface_grid && host->surface_grid(pane->surface, &view) && view.cells;
  b32 preview = pane->preview_captured && pane->preview_cells;
  // A restored pane's terminal stays blank until its program draws: until then
  // the screen saved with the session is the better picture. A screen taken
  // from the terminal itself never hides what the terminal shows now.
  if (live && preview && !pane->preview_from_terminal && thumbnail_grid_blank(&view)) live = 0;
  ThumbnailGrid g = {};
  if (preview) {
    g.cols = pane->preview_cols;
    g.rows = pane->preview_rows;
  } else if (live) {
    g.cols = view.cols;
    g.rows = view.rows;
  } else {
    return;
  }
  s32 cursor_y = -1;
  if (live) {
    g.cells = view.cells;
    g.stride = view.stride;
    cursor_y = view.cursor_y;
    // The preview may have been taken from a larger screen than the one left.
    g.cols = min_of(g.cols, view.cols);
    g.rows = min_of(g.rows, view.rows);
  } else {
    g.cells = (const PaneGridCell *)pane->preview_cells;
    g.stride = THUMBNAIL_PREVIEW_STRIDE;
  }
  g.cols = min_of(g.cols, (u32)THUMBNAIL_MAX_COLS);
  g.rows = min_of(g.rows, (u32)THUMBNAIL_MAX_ROWS);
  if (g.cols == 0 || g.rows == 0) return;
  const PaneCellPainter *painter = &thumbnail_painter;
  g.cw = max_of(1.0f, painter->cell_width);
  g.ch = max_of(1.0f, painter->cell_height);
  g.theme_bg = painter->theme_bg;
  g.default_bg = pane->surface ? pane->surface->default_bg : painter->theme_bg;

  f32 rw = rect.x1 - rect.x0, rh = rect.y1 - rect.y0;
  f32 k = max_of(0.01f, min_of(rw / ((f32)g.cols * g.cw), rh / ((f32)g.rows * g.ch)));
  // Never below the readable size, nor above the pane's own size for that reason.
  f32 k_read = min_of(1.0f, min_cell_height / g.ch);
  b32 cut = k_read > k;
  if (cut) k = k_read;
  b32 cut_cols = cut && (f32)g.cols * g.cw * k > rw;
  b32 cut_rows = cut && (f32)g.rows * g.ch * k > rh;
  if (cut_rows) {
    // Whole rows from the top down to the anchor row, plus a partly shown one below.
    u32 whole = max_of(1u, (u32)floorf(rh / (g.ch * k)));
    u32 anchor = thumbnail_anchor_row(&g, cursor_y);
    g.first_row = anchor + 1 > whole ? anchor + 1 - whole : 0;
    g.rows = min_of(g.rows - g.first_row, whole + 1);
  }
  if (cut_cols) {
    // The columns on the right are cut (one partly shown column kept).
    g.cols = min_of(g.cols, (u32)ceilf(rw / (g.cw * k)));
  }
  f32 grid_w = (f32)g.cols * g.cw, grid_h = (f32)g.rows * g.ch;
  // Centred in the rectangle, except along a cut edge: from the left or the top.
  f32 ox = cut_cols ? rect.x0 : rect.x0 + (rw - grid_w * k) * 0.5f;
  f32 oy = cut_rows ? rect.y0 : rect.y0 + (rh - grid_h * k) * 0.5f;

  DrawBucket *bucket = draw_bucket_new();
  draw_bucket_push(bucket);
  // Cut cells are drawn smaller than the glyphs were rasterised: filtered, thin
  // strokes stay visible rather than dropping out between sampled pixels.
  if (cut) draw_push_sampler_linear();
  draw_push_clip(Vec4F32{0, 0, grid_w, grid_h});
  Vec4F32 fill = g.default_bg;
  fill.w *= opacity;
  draw_rect(Vec4F32{0, 0, grid_w, grid_h}, fill, 0, 0, 1);
  thumbnail_draw_cells(&g, opacity);
  draw_pop_clip();
  if (cut) draw_pop_sampler();
  draw_bucket_pop();

  Vec4F32 outer = draw_top_clip();
  Vec4F32 clip = {rect.x0, rect.y0, rect.x1, rect.y1};
  b32 outer_none = outer.x == 0 && outer.y == 0 && outer.z == 0 && outer.w == 0;
  if (!outer_none) {
    clip = Vec4F32{max_of(clip.x, outer.x), max_of(clip.y, outer.y), min_of(clip.z, outer.z), min_of(clip.w, outer.w)};
  }
  draw_push_clip(clip);
  draw_push_xform(Mat3x3F32{{k, 0, 0, 0, k, 0, ox, oy, 1}});
  draw_merge_bucket(bucket);
  draw_pop_xform();
  draw_pop_clip();
}

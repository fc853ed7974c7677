// A pane's screen drawn small: the overlays (terminal finder, session picker)
// show every terminal as a fitted copy of its cells. The cells are drawn in
// grid pixels into a bucket of their own and merged under one scale, so a
// thumbnail costs one glyph per shown cell and no text measuring.
#pragma once
#include "workspace/workspace.h"

enum : u32 {
  THUMBNAIL_MAX_COLS = 256,
  THUMBNAIL_MAX_ROWS = 128,
  THUMBNAIL_PREVIEW_STRIDE = PANE_PREVIEW_STRIDE,   // row stride of a pane's own preview cells
};

// What drawing cells needs from the application: the terminal cell size, the
// theme's background and the font layer's glyph drawers (Windows only; the
// native tests install recorders). Thumbnails and the pane drawer (pane_draw.h)
// use it. The application refreshes it every painted frame.
struct PaneCellPainter {
  f32 cell_width, cell_height;
  Vec4F32 theme_bg;
  // A procedural character (box drawing, blocks); 0 when it is not one.
  b32 (*box_char)(u32 codepoint, f32 x, f32 y, f32 w, f32 h, Vec4F32 color);
  // A cell's glyph into the cell rectangle; next_blank lets an icon spread right.
  void (*glyph)(const PaneGridCell *cell, Vec4F32 rect, Vec4F32 color, b32 next_blank);
  // 1 when the ASCII code points form a ligature in the face; may be null (none do).
  b32 (*is_ligature)(FontTag face, const u32 *codepoints, u32 count);
  // A ligature run of 2..4 code points at the first cell's top-left; style bit 0 bold, bit 2 italic.
  void (*ligature)(const u32 *codepoints, u32 count, u32 style, Vec2F32 position, Vec4F32 color);
};

// The installed painter (copied); before one is installed cells are 1 x 1 and
// no glyph is drawn.
void pane_cell_painter_install(const PaneCellPainter *painter);
const PaneCellPainter *pane_cell_painter(void);

// Draws the pane's screen (at most 256 x 128 cells) fitted and centred into the
// rectangle at the given opacity: cell backgrounds and glyphs, no selection,
// search, blink, ligatures or decorations. The live surface's cells when the
// pane has one, else its preview cells; nothing without either.
void pane_draw_thumbnail(RectF32 rect, Pane *pane, f32 opacity);
// The same, but the cells are never drawn less than min_cell_height pixels high
// (nor larger than the pane's own cells for that reason), so that a card's text
// can be read. What no longer fits is cut: the columns on the right, and the rows
// above the window that ends at the cursor's row or a lower row holding text,
// where new output appears. The kept cells start at the rectangle's top left
// edge when cut that way, and are centred where they fit. 0 is the fitted view.
void pane_draw_thumbnail_readable(RectF32 rect, Pane *pane, f32 opacity, f32 min_cell_height);

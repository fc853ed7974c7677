// One pane's terminal content, drawn from its records (see pane_draw.h).
#include "workspace/pane_draw.h"
#include "workspace/pane_backgrounds.h"
#include "workspace/pane_start_card.h"
#include "workspace/pane_thumbnail.h"
#include "workspace/chrome.h"
#include "qor_core/draw/draw.h"
#include "terminal/surface.h"
#include <math.h>

// Draws one terminal pane from a per-frame style record and a per-pane input record. pane_draw
// clips to the pane and paints its background, then either shows the failure card and stops, or
// fills a PaneGrid, draws the cells row by row and lays cards and marks over them. The PaneGrid
// carries geometry, selection, search spans and report flags through the static helpers, and its
// flags become the return value. Within a row the order is backgrounds, selection, search matches,
// glyphs and link underline, so text stays above its highlights.
static Vec4F32 with_alpha(Vec4F32 c, f32 a) { return Vec4F32{c.x, c.y, c.z, a}; }
static Vec4F32 cell_fg(const SurfaceCell *c) { return Vec4F32{c->fg[0], c->fg[1], c->fg[2], c->fg[3]}; }
static Vec4F32 cell_bg(const SurfaceCell *c) { return Vec4F32{c->bg[0], c->bg[1], c->bg[2], c->bg[3]}; }

// The style flags a ligature run must share.
static const u32 pane_ligature_style_mask = SurfaceCellFlag_Bold | SurfaceCellFlag_Faint | SurfaceCellFlag_Italic |
                                            SurfaceCellFlag_Underline | SurfaceCellFlag_Inverse |
                                            SurfaceCellFlag_Strikethrough | SurfaceCellFlag_Overline;
// A blank cell with one of these flags is still visited by grid_draw_glyphs, so that a line under
// several words runs on through the spaces.
static const u32 pane_decoration_mask = SurfaceCellFlag_Underline | SurfaceCellFlag_Strikethrough | SurfaceCellFlag_Overline;

// The grid of one pane as this frame draws it.
struct PaneGrid {
  // Null when the pane has no surface; cols and rows are then 0 and pane_draw skips the cells.
  TerminalSurface *surface;
  const PaneDrawStyle *style;
  // The origin is in whole pixels, but the cell width may be fractional, which is why column edges
  // go through grid_x.
  f32 ox, oy, cw, ch;
  u32 cols, rows;
  // Rows the view is scrolled back: viewport row minus this gives the surface row, so with 3 here
  // the top row is surface row -3, inside the scrollback.
  s32 scrolled;
  u32 scrollback;
  b32 sel_active;
  u64 sel_lo, sel_hi;            // linear positions (absolute row x cols + column), inclusive
  // Scratch memory that is valid only while pane_draw_cells runs.
  SurfaceSearchSpan *spans;
  u32 span_count;
  f32 opacity;
  u32 drawn;                     // PaneDrawn_*
};

// The search span of this viewport row that holds the column, or null.
static SurfaceSearchSpan *grid_span_at(PaneGrid *g, u32 vrow, u32 col) {
  // Both end columns are inclusive and the first match wins. The result points into g->spans, so
  // grid_try_ligature can compare two results to learn whether two cells lie in the same match.
  for (u32 i = 0; i < g->span_count; i += 1) {
    SurfaceSearchSpan *s = &g->spans[i];
    if (s->row == vrow && col >= s->start_col && col <= s->end_col) return s;
  }
  return 0;
}

// Compares all four channels of both colours with a tolerance of 0.001, so rounding noise does not
// split a ligature run.
static b32 cell_colours_equal(const SurfaceCell *a, const SurfaceCell *b) {
  for (u32 i = 0; i < 4; i += 1) {
    if (fabsf(a->fg[i] - b->fg[i]) >= 0.001f || fabsf(a->bg[i] - b->bg[i]) >= 0.001f) return 0;
  }
  return 1;
}

// The left edge of a column, floored so that neighbouring cells share one whole-pixel edge without
// gaps. With cw 8.5 and ox 6, columns 0, 1 and 2 start at 6, 14 and 23.
static f32 grid_x(PaneGrid *g, u32 col) { return floorf((f32)col * g->cw + g->ox); }

// The selection is one range in reading order, so a single comparison covers several rows. At 80
// columns, row 2 column 5 is position 165.
static b32 grid_selected(PaneGrid *g, u32 col, u64 abs_row) {
  if (!g->sel_active) return 0;
  u64 pos = abs_row * g->cols + col;
  return pos >= g->sel_lo && pos <= g->sel_hi;
}

Vec2F32 pane_grid_origin(RectF32 r, f32 scale) { return Vec2F32{floorf(r.x0 + 6 * scale), floorf(r.y0 + 4 * scale)}; }

b32 pane_draw_input_for(Workspace *ws, const LayoutPaneEntry *entry, Vec4F32 clip, u32 only_panel_id, PaneDrawInput *out) {
  if (!entry->visible || (only_panel_id && entry->panel_id != only_panel_id)) return 0;
  Panel *panel = workspace_find_panel(ws, entry->panel_id);
  Pane *pane = workspace_find_pane(ws, entry->pane_id);
  if (!panel || !pane) return 0;
  f32 opacity = pane->opacity.value * (only_panel_id ? 1.0f : panel->visibility.value);
  RectF32 r = entry->rect;
  if (opacity <= 0.01f || r.x1 < clip.x - PANE_DRAW_CLIP_SLACK || r.x0 > clip.z + PANE_DRAW_CLIP_SLACK) return 0;
  Vec4F32 inter = {max_of(r.x0, clip.x), max_of(r.y0, clip.y), min_of(r.x1, clip.z), min_of(r.y1, clip.w)};
  // Rectangles that merely touch the clip have no area and are rejected; *out has not been written
  // at this point.
  if (inter.x >= inter.z || inter.y >= inter.w) return 0;
  *out = PaneDrawInput{};
  // The record was zeroed just above, so the trail owner and lost-server fields stay zero until
  // the caller fills them.
  out->pane = pane;
  out->rect = r;
  out->clip = inter;
  out->opacity = opacity;
  out->focused = pane->id == ws->focused_pane_id;
  out->in_active_panel = pane->panel_id == ws->active_panel_id;
  WorkspaceHost *host = workspace_host();
  // The status is asked only for a session that still counts as connected and a host that offers
  // the call; otherwise the starting flag stays 0.
  if (pane->session && !pane->remote_lost && host->conpty_status) {
    PaneSessionStatus status = {};
    host->conpty_status(pane->session, &status);
    out->starting = status.starting;
  }
  return 1;
}

//- Cells

static void grid_draw_selection(PaneGrid *g, s32 srow, f32 top) {
  if (!g->sel_active) return;
  // Absolute rows count from the oldest scrollback row: with 100 scrollback rows, surface row -3
  // is absolute row 97.
  u64 abs_row = (u64)((s64)srow + g->scrollback);
  u64 first = g->sel_lo / g->cols, last = g->sel_hi / g->cols;
  if (abs_row < first || abs_row > last) return;
  // Only the first and last selected rows are partial. At 80 columns, positions 165 to 250 cover
  // row 2 from column 5 to 79 and row 3 from column 0 to 10.
  u32 c0 = abs_row == first ? (u32)(g->sel_lo % g->cols) : 0;
  u32 c1 = abs_row == last ? (u32)(g->sel_hi % g->cols) : g->cols - 1;
  Vec4F32 sel = g->style->theme->selection;
  // The last column is inclusive, so the right edge is the start of the column after it.
  draw_rect(Vec4F32{grid_x(g, c0), top, grid_x(g, c1 + 1), top + g->ch}, with_alpha(sel, sel.w * g->opacity), 0, 0, 0);
}

static void grid_draw_search_spans(PaneGrid *g, u32 vrow, f32 top, f32 x1) {
  f32 s = g->style->scale, opacity = g->opacity;
  for (u32 i = 0; i < g->span_count; i += 1) {
    SurfaceSearchSpan *span = &g->spans[i];
    if (span->row != vrow) continue;
    // The same rounding as grid_x, so a highlight lines up with the cells it covers.
    f32 left = floorf((f32)span->start_col * g->cw + g->ox);
    if (left >= x1) continue;
    // A match that runs past the pane's right edge is cut there.
    f32 right = min_of(floorf((f32)(span->end_col + 1) * g->cw + g->ox), x1);
    Vec4F32 r = {left, top, right, top + g->ch};
    if (span->selected) {
      draw_rect(r, Vec4F32{1, 0.55f, 0.05f, 0.72f * opacity}, 2 * s, 0, 0);
      draw_rect(r, Vec4F32{1, 0.9f, 0.3f, 0.95f * opacity}, 2 * s, 1.2f * s, 0);
    } else {
      draw_rect(r, Vec4F32{0.95f, 0.75f, 0.15f, 0.38f * opacity}, 2 * s, 0, 0);
      draw_rect(r, Vec4F32{1, 0.85f, 0.25f, 0.55f * opacity}, 2 * s, 1 * s, 0);
    }
  }
}

// Accepts visible single-width ASCII without the space and without extra codepoints. A null cell
// is allowed and gives 0, so lookups can be passed in directly.
static b32 cell_ligature_candidate(const SurfaceCell *c) {
  return c && !(c->flags & (SurfaceCellFlag_Wide | SurfaceCellFlag_SpacerTail | SurfaceCellFlag_Invisible)) &&
         c->extra_count == 0 && c->codepoint >= 33 && c->codepoint <= 126;
}

// The face a run of cells with these flags is shaped in.
static FontTag grid_face(const PaneDrawStyle *style, u32 flags) {
  // Missing faces fall back step by step: without a bold face, bold italic text tries the plain
  // italic, and without the wanted italic the bold or regular face stays.
  b32 bold = (flags & SurfaceCellFlag_Bold) && !font_tag_is_zero(style->font_bold);
  FontTag face = bold ? style->font_bold : style->font_regular;
  if (flags & SurfaceCellFlag_Italic) {
    FontTag italic = bold ? style->font_bold_italic : style->font_italic;
    if (!font_tag_is_zero(italic)) face = italic;
  }
  return face;
}

// A run of 2..4 cells drawn as one shaped ligature; returns its length, or 0.
// A run never spans the cursor, a selection edge or a search-span edge.
static u32 grid_try_ligature(PaneGrid *g, s32 srow, u32 vrow, u32 col, const SurfaceCell *first, s32 cursor_col,
                             Vec4F32 color, f32 top) {
  const PaneCellPainter *painter = pane_cell_painter();
  if (!painter->is_ligature || !painter->ligature) return 0;
  u64 abs_row = (u64)((s64)srow + g->scrollback);
  // The longest run is tried first, so a three-character ligature is not taken for a two-character
  // one followed by a single cell.
  for (u32 n = 4; n >= 2; n -= 1) {
    if (col + n > g->cols) continue;
    // With a run starting at column 10 and the cursor on 12, lengths 4 and 3 are refused but 2 is
    // still tried. The character under the cursor thus keeps its own glyph.
    if (cursor_col >= 0 && (u32)cursor_col >= col && (u32)cursor_col < col + n) continue;
    if (grid_selected(g, col, abs_row) != grid_selected(g, col + n - 1, abs_row)) continue;
    if (grid_span_at(g, vrow, col) != grid_span_at(g, vrow, col + n - 1)) continue;
    u32 cps[4] = {first->codepoint};
    b32 ok = 1;
    for (u32 k = 1; k < n && ok; k += 1) {
      const SurfaceCell *c = surface_cell_at(g->surface, col + k, srow);
      // The whole run is drawn in one colour and one face, so every later cell must match the
      // first in both.
      ok = cell_ligature_candidate(c) && (c->flags & pane_ligature_style_mask) == (first->flags & pane_ligature_style_mask) &&
           cell_colours_equal(c, first);
      if (ok) cps[k] = c->codepoint;
    }
    if (!ok) continue;
    // The font is asked last, after the cheaper cell checks, and in the same face the flags
    // select.
    if (!painter->is_ligature(grid_face(g->style, first->flags), cps, n)) continue;
    // The painter takes its own style bits rather than the cell flags: 1 for bold and 4 for
    // italic, so bold italic is 5.
    u32 style = (first->flags & SurfaceCellFlag_Bold ? 1u : 0u) | (first->flags & SurfaceCellFlag_Italic ? 4u : 0u);
    painter->ligature(cps, n, style, Vec2F32{grid_x(g, col), top}, color);
    return n;
  }
  return 0;
}

// Lines are one pixel thick and placed from the cell's top. With top 100 and height 20, the
// overline starts at 100, the strikethrough at 110.4 and the underline at 118.
static void grid_draw_decorations(PaneGrid *g, u32 flags, f32 x0, f32 x1, f32 top, Vec4F32 color) {
  if (flags & SurfaceCellFlag_Overline) draw_rect(Vec4F32{x0, top, x1, top + 1}, color, 0, 0, 0);
  if (flags & SurfaceCellFlag_Underline) draw_rect(Vec4F32{x0, top + g->ch - 2, x1, top + g->ch - 1}, color, 0, 0, 0);
  if (flags & SurfaceCellFlag_Strikethrough) {
    draw_rect(Vec4F32{x0, top + 0.52f * g->ch, x1, top + 0.52f * g->ch + 1}, color, 0, 0, 0);
  }
}

// The colour a cell's glyph is drawn in: inverse, faint, blink, selection and
// search matches applied, then the pane's opacity.
static Vec4F32 grid_glyph_color(PaneGrid *g, const SurfaceCell *cell, u32 col, u32 vrow, u64 abs_row) {
  // The order of the steps matters: selection replaces the colour together with its alpha, and a
  // search match replaces both. A selected or matched cell therefore stays visible even in the
  // hidden half of a blink.
  Vec4F32 color = (cell->flags & SurfaceCellFlag_Inverse) ? cell_bg(cell) : cell_fg(cell);
  if (cell->flags & SurfaceCellFlag_Faint) color.w *= 0.55f;
  if (cell->flags & SurfaceCellFlag_Blink) {
    // Reported in the hidden half too, since the application must keep repainting for the cell to
    // come back.
    g->drawn |= PaneDrawn_Blink;
    if (g->style->blink_off) color.w = 0;
  }
  if (grid_selected(g, col, abs_row)) color = Vec4F32{1, 1, 1, 1};
  if (SurfaceSearchSpan *span = grid_span_at(g, vrow, col)) {
    color = span->selected ? Vec4F32{0.08f, 0.08f, 0.08f, 1} : Vec4F32{1, 1, 1, 1};
  }
  // Applied last so that the fixed selection and match colours fade with the pane as well.
  color.w *= g->opacity;
  return color;
}

// cursor_col: the column of the visible cursor on this row, or -1.
static void grid_draw_glyphs(PaneGrid *g, s32 srow, u32 vrow, f32 top, f32 x1, s32 cursor_col) {
  const PaneCellPainter *painter = pane_cell_painter();
  u64 abs_row = (u64)((s64)srow + g->scrollback);
  for (u32 col = 0; col < g->cols && grid_x(g, col) < x1; col += 1) {
    const SurfaceCell *cell = surface_cell_at(g->surface, col, srow);
    // A spacer tail is the second half of a wide cell, whose own pass already covers both columns.
    if (!cell || (cell->flags & (SurfaceCellFlag_SpacerTail | SurfaceCellFlag_Invisible))) continue;
    // Decorated blanks pass this test but draw no glyph: the painter calls below require a
    // codepoint above 32, so only their lines appear.
    if (cell->codepoint <= 32 && !(cell->flags & pane_decoration_mask)) continue;
    Vec4F32 color = grid_glyph_color(g, cell, col, vrow, abs_row);
    f32 x0 = grid_x(g, col);
    f32 right = grid_x(g, col + ((cell->flags & SurfaceCellFlag_Wide) ? 2 : 1));
    // A non-zero result means the painter has drawn the character itself, and the loop moves on to
    // the next cell.
    if (cell->codepoint > 32 && painter->box_char && painter->box_char(cell->codepoint, x0, top, right - x0, g->ch, color)) {
      continue;
    }
    if (g->style->ligatures && cell_ligature_candidate(cell)) {
      u32 run = grid_try_ligature(g, srow, vrow, col, cell, cursor_col, color, top);
      if (run) {
        // The lines span the whole run, because its later cells are skipped and share the first
        // cell's decoration flags.
        grid_draw_decorations(g, cell->flags, x0, grid_x(g, col + run), top, color);
        // The loop adds the last step itself: a run of 3 at column 10 sets col to 12, and the next
        // cell visited is 13.
        col += run - 1;
        continue;
      }
    }
    if (cell->codepoint > 32 && painter->glyph) {
      // Tells the painter whether the cell to the right is an empty space. In the last column
      // there is no neighbour and the answer is 0.
      const SurfaceCell *next = col + 1 < g->cols ? surface_cell_at(g->surface, col + 1, srow) : 0;
      b32 next_blank = next && next->codepoint == 32 && next->extra_count == 0 && !(next->flags & SurfaceCellFlag_SpacerTail);
      // The grid's cells and the painter's share one layout (PaneGridCell).
      painter->glyph((const PaneGridCell *)cell, Vec4F32{x0, top, right, top + g->ch}, color, next_blank);
    }
    grid_draw_decorations(g, cell->flags, x0, right, top, color);
  }
}

static void grid_draw_link_underline(PaneGrid *g, const PaneDrawInput *in, u32 vrow, f32 top) {
  const PaneLinkHover *link = &g->style->link;
  // The end column is exclusive, so equal start and end columns mean an empty link and nothing is
  // drawn.
  if (!link->active || link->pane_id != in->pane->id || link->row != vrow || !link->length || link->start_col >= link->end_col) {
    return;
  }
  b32 strong = (g->style->modifiers & PaneDrawModifier_Ctrl) || g->style->links_without_ctrl;
  f32 thick = strong ? 1.8f : 1.0f;
  Vec4F32 color = with_alpha(g->style->theme->cursor, strong ? 1.0f : 0.85f * g->opacity);
  draw_rect(Vec4F32{grid_x(g, link->start_col), top + g->ch - thick, grid_x(g, link->end_col), top + g->ch}, color, 0, 0, 0);
}

// Expects a zeroed grid. Without a surface it returns early with only style, opacity, origin and
// cell size set; the cell width is still needed then, for the trail's sparks.
static void pane_grid_init(PaneGrid *g, const PaneDrawInput *in, const PaneDrawStyle *style) {
  TerminalSurface *surface = in->pane->surface;
  Vec2F32 origin = pane_grid_origin(in->rect, style->scale);
  g->style = style;
  g->opacity = in->opacity;
  g->ox = origin.x;
  g->oy = origin.y;
  g->cw = style->cell_width;
  g->ch = style->cell_height;
  if (!surface) return;
  g->surface = surface;
  g->cols = surface->cols;
  g->rows = surface->rows;
  g->scrolled = surface->rows_scrolled_back;
  g->scrollback = surface->scrollback_rows;
  // The column check matters because grid_draw_selection divides by g->cols.
  if (surface->selection_active && g->cols) {
    u64 anchor = (u64)surface->selection_anchor_row * g->cols + surface->selection_anchor_col;
    u64 end = (u64)surface->selection_end_row * g->cols + surface->selection_end_col;
    g->sel_active = 1;
    // A selection dragged backwards has its anchor after its end, so the two are put in order
    // here.
    g->sel_lo = min_of(anchor, end);
    g->sel_hi = max_of(anchor, end);
  }
}

// The text scrolls over the opaque pane background: the renderer may keep the
// pixels of lines that only moved (whole-pixel rows only). Returns 1 when a
// scroll layer was pushed.
static b32 pane_push_scroll_layer(PaneGrid *g, Pane *pane, Vec4F32 inter) {
  const PaneDrawStyle *style = g->style;
  // Moved pixels can be reused only if nothing behind the text shows through and each row is a
  // whole number of pixels high. With a fractional height, flooring would make row distances
  // uneven.
  b32 scrolls = style->background_opacity >= 1.f && style->theme->bg.w >= 1.f && g->ch == floorf(g->ch) && g->ch >= 1;
  if (!scrolls) return 0;
  // Must run before offset_rows is read below, so that the layer's offset belongs to this frame.
  surface_scroll_follow_update(&pane->scroll_follow, g->surface);
  RScrollLayer layer = {};
  // The pane id in the low half gives each pane a key of its own.
  layer.key = ((u64)0x5C011 << 32) | pane->id;
  // The edges are rounded inwards, so the layer holds only pixels that lie fully inside the clip
  // and the grid.
  layer.x0 = (s32)ceilf(inter.x);
  layer.y0 = (s32)ceilf(max_of(inter.y, g->oy));
  layer.x1 = (s32)floorf(inter.z);
  layer.y1 = (s32)floorf(min_of(inter.w, g->oy + (f32)g->rows * g->ch));
  // The cast loses nothing, as the cell height was checked to be whole.
  layer.offset_px = pane->scroll_follow.offset_rows * (s64)g->ch;
  draw_push_scroll(&layer);
  return 1;
}

static void pane_draw_cells(PaneGrid *g, const PaneDrawInput *in) {
  TerminalSurface *surface = g->surface;
  RectF32 r = in->rect;
  PaneBackgroundPaint paint = {};
  paint.theme_bg = g->style->theme->bg;
  paint.background_opacity = g->style->background_opacity;
  paint.see_through = g->style->see_through;
  paint.see_through_count = g->style->see_through_count;
  // The spans live in this scratch scope until the rows are drawn.
  ArenaScope span_scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  g->spans = push_array_no_zero(span_scope.arena, SurfaceSearchSpan, PANE_DRAW_SEARCH_SPANS_MAX);
  i32 total = 0, selected = 0;
  g->span_count = surface_search_spans(surface, g->spans, PANE_DRAW_SEARCH_SPANS_MAX, &total, &selected);
  // Only the focused pane can show a cursor, so in other panes ligatures are never broken up for
  // it.
  b32 cursor_visible = in->focused && surface_cursor_shown(surface);
  b32 scrolls = pane_push_scroll_layer(g, in->pane, in->clip);
  for (u32 vrow = 0; vrow < g->rows; vrow += 1) {
    f32 top = floorf((f32)vrow * g->ch + g->oy);
    // Rows wholly above or below the pane are skipped before any of their cells are read.
    if (top + g->ch < r.y0 || top > r.y1 + 1) continue;
    s32 srow = (s32)vrow - g->scrolled;
    pane_draw_cell_backgrounds(surface, &paint, g->ox, g->cw, g->ch, srow, top, r.x1);
    grid_draw_selection(g, srow, top);
    grid_draw_search_spans(g, vrow, top, r.x1);
    b32 cursor_on_row = cursor_visible && surface->cursor_y == (i32)vrow;
    // A negative cursor column is raised to 0, since -1 tells the glyph pass that the row has no
    // cursor.
    grid_draw_glyphs(g, srow, vrow, top, r.x1, cursor_on_row ? max_of(surface->cursor_x, 0) : -1);
    grid_draw_link_underline(g, in, vrow, top);
  }
  if (scrolls) draw_pop_scroll();
  arena_scope_end(span_scope);
  // The scratch memory is released, so the pointer and count are cleared to keep later drawing
  // from reading it.
  g->spans = 0;
  g->span_count = 0;
}

//- Cards and marks over the cells

// The bytes of `text` that make its first line `wrap` wide: whole words, or
// one word wider than the line cut at a character that begins one; at least 1.
static u64 pane_text_line_fit(ChromeText *t, FontTag f, f32 size, String8 text, f32 wrap) {
  // Starts with the whole text and backs up one word at a time until it fits. "one two three" is
  // first cut to "one two", leaving a leading space that the callers skip.
  u64 fit = text.size;
  while (fit && t->width(f, size, str8_prefix(text, fit)) > wrap) {
    u64 space = fit;
    while (space > 0 && text.str[space - 1] != ' ') space -= 1;
    // With no usable space left, one character is dropped. Bytes of the form 10xxxxxx continue a
    // UTF-8 character, so the cut moves back to the byte that begins one.
    if (space <= 1) for (fit -= 1; fit > 1 && (text.str[fit] & 0xC0) == 0x80; fit -= 1) {}
    else fit = space - 1;
  }
  // A result of 0 would keep the callers' wrapping loops from ever advancing.
  return fit ? fit : 1;
}

// At scale 1 in a pane at (0, 0), L is 24 and T is 36: Retry covers x 24 to 96, the base shell
// button x 104 to 238, and both y 84 to 112.
PaneFailureButtons pane_failure_card_buttons(RectF32 r, f32 s) {
  f32 L = floorf(r.x0 + 24 * s), T = floorf(r.y0 + 36 * s);
  PaneFailureButtons b;
  b.retry = rect_make(L, T + 48 * s, L + 72 * s, T + 76 * s);
  b.base_shell = rect_make(L + 80 * s, T + 48 * s, L + 214 * s, T + 76 * s);
  return b;
}

void pane_draw_failure_card(const Pane *pane, RectF32 r, const PaneDrawStyle *style) {
  f32 s = style->scale;
  // Must stay the same as in pane_failure_card_buttons, or the title and labels drift away from
  // the buttons.
  f32 L = floorf(r.x0 + 24 * s), T = floorf(r.y0 + 36 * s);
  FontTag f = style->font_regular;
  ChromeText *text = chrome_text();
  Vec4F32 white = {1, 1, 1, 1};
  PaneFailureButtons b = pane_failure_card_buttons(r, s);
  text->draw(f, 14 * s, Vec2F32{L, T}, Vec4F32{0.95f, 0.42f, 0.38f, 1}, str8_lit("Terminal failed to start"));
  // The reason, wrapped at the pane's edge: its first line under the title, the
  // rest under the buttons (whose place a press is measured against).
  String8 why = str8_cstring(pane->error_text);
  // In a very narrow pane the wrap width stays at 40 scaled pixels, and the pane's clip cuts the
  // rest.
  f32 wrap = max_of(40 * s, r.x1 - L - 12 * s);
  for (u32 line = 0; why.size; line += 1) {
    u64 fit = pane_text_line_fit(text, f, 10 * s, why, wrap);
    f32 y = line == 0 ? T + 24 * s : T + 80 * s + 14 * s * (f32)line;
    if (line && y > r.y1 - 4 * s) break;
    text->draw(f, 10 * s, Vec2F32{L, y}, style->theme->fg_dim, str8_prefix(why, fit));
    why = str8_skip(why, fit);
    while (why.size && why.str[0] == ' ') why = str8_skip(why, 1);
  }
  draw_rect(Vec4F32{b.retry.x0, b.retry.y0, b.retry.x1, b.retry.y1}, Vec4F32{0.2f, 0.48f, 0.82f, 1}, 5 * s, 0, 1);
  text->draw(f, 10 * s, Vec2F32{L + 13 * s, T + 66 * s}, white, str8_lit("Retry"));
  draw_rect(Vec4F32{b.base_shell.x0, b.base_shell.y0, b.base_shell.x1, b.base_shell.y1}, Vec4F32{0.18f, 0.2f, 0.24f, 1}, 5 * s, 0, 1);
  text->draw(f, 10 * s, Vec2F32{L + 90 * s, T + 66 * s}, white, str8_lit("Open base shell"));
}

void pane_draw_sparks(const Pane *pane, f32 cell_width, Vec4F32 color, f32 opacity) {
  for (u32 i = 0; i < PANE_PARTICLES; i += 1) {
    const PaneParticle *s = &pane->particles[i];
    if (s->life <= 0) continue;
    // Runs from 1 down to 0 as the spark ages and shrinks both size and alpha. At half life with
    // an 8 pixel cell, q is 1, so the dot is 2 pixels wide.
    f32 left = s->life / s->lifetime;
    f32 q = cell_width * 0.25f * left;
    Vec4F32 c = color;
    c.w *= left * opacity * 0.78f;
    draw_rect(Vec4F32{s->x - q, s->y - q, s->x + q, s->y + q}, c, q, 0, 1);
  }
}

// A remote pane whose server went away keeps its last screen, with this
// banner over its bottom edge, while it reconnects: the lost line with the
// attempt count, and under it why the last attempt failed. Both wrap at the
// pane's edge (the band grows upwards); when the pane is too short for all of
// it, the last line kept ends with an ellipsis.
enum : u32 { PANE_BANNER_LINES = 8 };

// The text is a view and not a copy: it may point into the pane's error text, a literal or the
// banner's scratch arena, so a line must not outlive the banner's scope.
struct PaneBannerLine {
  String8 text;
  f32 size;
  Vec4F32 color;
};

// Appends after the given count and returns the new one, so two calls can fill one array. It may
// store one line beyond PANE_BANNER_LINES, which is how the caller learns that text was left over;
// the array needs that extra entry.
static u32 pane_banner_wrap(PaneBannerLine *lines, u32 count, String8 text, f32 size, Vec4F32 color, FontTag f, f32 wrap) {
  ChromeText *t = chrome_text();
  while (text.size && count < PANE_BANNER_LINES + 1) {
    u64 fit = pane_text_line_fit(t, f, size, text, wrap);
    lines[count++] = PaneBannerLine{str8_prefix(text, fit), size, color};
    text = str8_skip(text, fit);
    while (text.size && text.str[0] == ' ') text = str8_skip(text, 1);
  }
  return count;
}

static void pane_draw_lost_banner(const PaneDrawInput *in, const PaneDrawStyle *style) {
  Pane *pane = in->pane;
  RectF32 r = in->rect;
  f32 s = style->scale, opacity = in->opacity;
  String8 name = in->lost_server_name.size ? in->lost_server_name : str8_lit("the remote server");
  String8 why = str8_cstring(pane->error_text);
  // A changed identity is a security event, not an outage: no more attempts are made.
  if (in->lost_identity_changed) {
    why = str8_lit("Its certificate differs from the pin: remove it in Settings and add a new invitation");
  }
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  // The stored count is one behind the attempt shown, so 0 reads as attempt 1.
  String8 text = in->lost_identity_changed
                    ? str8_printf(scope.arena, "The identity of %.*s changed; not reconnecting", str8_varg(name))
                    : str8_printf(scope.arena, "Connection to %.*s lost; reconnecting\xE2\x80\xA6 (attempt %u)",
                                  str8_varg(name), pane->remote_lost_attempts + 1);
  ChromeText *t = chrome_text();
  f32 line = floorf(18 * s);
  f32 wrap = max_of(40 * s, r.x1 - r.x0 - 20 * s);
  PaneBannerLine lines[PANE_BANNER_LINES + 1];
  u32 count = pane_banner_wrap(lines, 0, text, floorf(11 * s), Vec4F32{1, 0.85f, 0.55f, opacity}, style->ui_font, wrap);
  count = pane_banner_wrap(lines, count, why, floorf(10 * s), Vec4F32{0.95f, 0.8f, 0.65f, 0.85f * opacity}, style->ui_font, wrap);
  // At scale 1 a pane 100 pixels high has (100 - 8) / 18, floored to 5 lines. At least one line is
  // kept even when the pane is shorter than that.
  u32 room = (u32)clamp_of(1.0f, floorf((r.y1 - r.y0 - floorf(8 * s)) / line), (f32)PANE_BANNER_LINES);
  if (count > room) {
    // The last line kept says that the text goes on.
    count = room;
    PaneBannerLine *l = &lines[count - 1];
    String8 kept = l->text;
    for (;;) {
      while (kept.size && kept.str[kept.size - 1] == ' ') kept.size -= 1;
      l->text = str8_printf(scope.arena, "%.*s\xE2\x80\xA6", str8_varg(kept));
      // Ends when the line with its ellipsis fits, or when only the ellipsis is left.
      if (!kept.size || t->width(style->ui_font, l->size, l->text) <= wrap) break;
      // Drops one whole character: if the byte just removed continues a UTF-8 character, the loop
      // below goes on until its first byte is gone too.
      kept.size -= 1;
      while (kept.size && (kept.str[kept.size] & 0xC0) == 0x80) kept.size -= 1;
    }
  }
  // The band is anchored to the bottom edge: three lines at scale 1 take 8 + 54 = 62 pixels.
  Vec4F32 band = {r.x0, r.y1 - floorf(8 * s) - line * (f32)count, r.x1, r.y1};
  draw_rect(band, Vec4F32{0.32f, 0.2f, 0.06f, 0.94f * opacity}, 0, 0, 0);
  ChromeFontMetrics m = t->metrics(style->ui_font, floorf(11 * s));
  // Centres the first line by the larger font's metrics; the other baselines follow at whole line
  // steps, whatever their size.
  f32 baseline = floorf(band.y + 4 * s + line / 2 + (m.ascent - m.descent) / 2);
  for (u32 i = 0; i < count; i += 1) {
    t->draw(style->ui_font, lines[i].size, Vec2F32{r.x0 + 10 * s, baseline + line * (f32)i}, lines[i].color, lines[i].text);
  }
  arena_scope_end(scope);
}

// The thumb of the scroll-back position at the pane's right edge: strong while
// scrolled back, faint at the live screen.
static void pane_draw_scroll_indicator(PaneGrid *g, RectF32 r) {
  f32 s = g->style->scale;
  f32 track = r.y1 - r.y0;
  // With 25 rows on screen and 75 in the scrollback the thumb is a quarter of the track, but not
  // below 16 scaled pixels. pane_draw comes here only with a scrollback above 0, which the next
  // step divides by.
  f32 thumb = max_of(16 * s, (f32)g->rows / (f32)(g->scrollback + g->rows) * track);
  // 1 at the live screen, with the thumb at the bottom, and 0 when scrolled back all the way.
  f32 f = clamp_of(0.0f, (f32)((s64)g->scrollback - g->scrolled) / (f32)g->scrollback, 1.0f);
  f32 ty = r.y0 + (track - thumb) * f;
  f32 alpha = g->opacity * (g->scrolled > 0 ? 0.65f : 0.25f);
  draw_rect(Vec4F32{r.x1 - 3.5f * s, ty, r.x1 - 1.5f * s, ty + thumb}, with_alpha(g->style->theme->cursor, alpha), 1 * s, 0, 1);
}

// The Spawning card, the trail's sparks above it, the lost banner, the find
// bar and the application's notices, in this order.
static void pane_draw_over_cells(PaneGrid *g, const PaneDrawInput *in, const PaneDrawStyle *style) {
  Pane *pane = in->pane;
  RectF32 r = in->rect;
  if (in->starting) {
    pane_draw_spawning_card(pane, r, style->scale, in->opacity, style->clock, style->ui_font);
    g->drawn |= PaneDrawn_Animated;   // the card's dot pulses
  }
  const CursorTrail *trail = style->trail;
  if (in->trail_owner && trail && trail->drawn && trail->particles && trail->pane_id == pane->id) {
    pane_draw_sparks(pane, g->cw, style->theme->cursor, in->opacity);
  }
  if (pane->remote_lost) pane_draw_lost_banner(in, style);
  FindBarState *bar = style->findbar;
  // A closed bar is still drawn until its fade has almost run out.
  if (bar && bar->pane_id == pane->id && (bar->open || bar->appear.position > 0.005f)) {
    findbar_draw(bar, pane, r, style->scale, style->dt, style->pointer, style->theme, style->ui_font, style->icon_font);
  }
  if (style->overlay) style->overlay(style->overlay_context, pane, r, style->scale);
}

u32 pane_draw(const PaneDrawInput *in, const PaneDrawStyle *style) {
  Pane *pane = in->pane;
  RectF32 r = in->rect;
  draw_push_clip(in->clip);
  draw_rect(Vec4F32{r.x0, r.y0, r.x1, r.y1}, with_alpha(style->theme->bg, style->background_opacity), 0, 0, 0);
  // A lost remote pane is left out here, because it keeps its last screen and gets the banner
  // instead.
  if (pane->start_state == PaneStart_Failed && !pane->remote_lost) {
    pane_draw_failure_card(pane, r, style);
    // This early return needs its own pop to balance the clip pushed above.
    draw_pop_clip();
    return 0;
  }
  PaneGrid g = {};
  pane_grid_init(&g, in, style);
  if (g.surface) pane_draw_cells(&g, in);
  pane_draw_over_cells(&g, in, style);
  if (g.surface && (in->focused || in->in_active_panel) && g.scrollback > 0) pane_draw_scroll_indicator(&g, r);
  draw_pop_clip();
  return g.drawn;
}

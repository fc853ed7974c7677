// The Ctrl hover: the token under the pointer in a pane, resolved against the
// pane's folders and shown on the preview card. Only local paths are queried.
#include <stdio.h>
#include <string.h>
#include "files/preview_peek.h"
#include "files/wslpath.h"
#include "terminal/surface.h"
#include "ui/preview_token.h"

// Turns a pointer position with Ctrl held into a preview card: it finds the pane and cell,
// flattens that screen row to ASCII, cuts out the token, resolves it to an existing path and shows
// it. One column gives one byte, so the cell's column indexes the text directly. Hiding clears
// open at once but only sets the target opacity to 0, so the two can disagree for a while.
static void preview_hide(PreviewState *preview) {
  if (!preview->open) return;
  preview->open = 0;
  preview->opacity.target = 0;
}

u32 preview_row_text(TerminalSurface *surface, s32 viewport_row, char *out /* PREVIEW_ROW_COLUMNS */) {
  u32 columns = surface->cols < PREVIEW_ROW_COLUMNS ? surface->cols : PREVIEW_ROW_COLUMNS;
  // With 5 rows scrolled back, viewport row 2 is surface row -3.
  s32 row = viewport_row - (s32)surface->rows_scrolled_back;
  for (u32 c = 0; c < columns; c += 1) {
    SurfaceCell *cell = surface_cell_at(surface, c, row);
    b32 plain = cell && cell->codepoint >= 32 && cell->codepoint <= 126 && !(cell->flags & SurfaceCellFlag_SpacerTail);
    out[c] = plain ? (char)cell->codepoint : ' ';
  }
  return columns;
}

b32 preview_peek_under_mouse(PreviewState *preview, Workspace *ws, Vec2F32 pointer, b32 ctrl, f32 cell_w, f32 cell_h,
                             Arena *scratch) {
  if (!preview || preview->pinned) return 0;
  // Tests opacity, not open, so a diff card that is still fading out keeps the hover away.
  if (preview->kind == FileKind_GitDiff && preview->opacity.position > 0.01f) return 0;
  if (!ctrl) {
    preview_hide(preview);
    return 0;
  }
  Pane *pane = ws ? workspace_pane_at(ws, pointer) : 0;
  s32 col = 0, row = 0;
  if (!pane || !pane->surface || !workspace_pane_cell_at(ws, pane, pointer, cell_w, cell_h, &col, &row)) {
    preview_hide(preview);
    return 0;
  }
  char text[PREVIEW_ROW_COLUMNS];
  u32 length = preview_row_text(pane->surface, row, text);
  // Only the first length bytes of text were written; a column past them must not be read.
  if ((u32)col >= length) return 0;
  if (preview_token_is_delimiter(text[col])) {
    preview_hide(preview);
    return 0;
  }
  char token[PREVIEW_TOKEN_CAPACITY];
  u32 jump_line = 0;
  if (!preview_token_at(text, length, (u32)col, token, &jump_line)) return 0;
  char full[WSLPATH_PATH_CAPACITY];
  b32 is_folder = 0;
  if (!wslpath_resolve_clicked(pane, token, full, &is_folder, scratch)) {
    // Said once per word, not on every pointer move over it.
    static char last_unresolved[PREVIEW_TOKEN_CAPACITY];
    // Only the latest failing word is kept, so hovering A, B, A logs three times.
    if (strcmp(last_unresolved, token) != 0) {
      memcpy(last_unresolved, token, sizeof(last_unresolved));
      log_printf("[files] no card for %s: no such file or folder from the pane's folder\n", token);
    }
    preview_hide(preview);
    return 0;
  }
  // The result decides only the log line; the caller gets 1 either way.
  if (preview_show_path(preview, full, is_folder, jump_line, pointer)) {
    log_printf("[preview] %s (kind %u, %u rows, line %u, first row %u)\n", full, preview->kind, preview->line_count,
               jump_line, (u32)preview->scroll_target);
  }
  return 1;
}

// Row digests of the visible screen and the shift between two looks.
#include "terminal/surface_scroll_follow.h"
#include "terminal/surface.h"
#define XXH_INLINE_ALL
#include <xxhash.h>

static_assert((u32)SURFACE_FOLLOW_MAX_ROWS == (u32)SURFACE_MAX_ROWS, "a look holds every row of a surface");

s32 surface_rows_shift(const u64 *before, const u64 *now, u32 rows) {
  s32 best = 0;
  u32 best_matches = 0;
  for (u32 i = 0; i < rows; i += 1) best_matches += before[i] == now[i];
  // Larger moves only win with more matching rows; the same count keeps the smaller.
  for (s32 distance = 1; distance < (s32)rows; distance += 1) {
    for (s32 sign = 1; sign >= -1; sign -= 2) {
      s32 shift = distance * sign;
      u32 matches = 0;
      for (u32 i = 0; i < rows; i += 1) {
        s64 from = (s64)i + shift;
        if (from >= 0 && from < (s64)rows) matches += before[from] == now[i];
      }
      u32 overlap = rows - (u32)distance;
      if (matches > best_matches && matches >= 2 && matches * 2 >= overlap) {
        best = shift;
        best_matches = matches;
      }
    }
  }
  return best;
}

static u64 surface_row_digest(TerminalSurface *surface, s32 row) {
  u64 digest = 0x9E3779B97F4A7C15ull;
  SurfaceCell *first = surface_cell_at(surface, 0, row);
  SurfaceCell *last = surface_cell_at(surface, surface->cols - 1, row);
  if (first && last && last - first == (ptrdiff_t)surface->cols - 1) {
    return XXH3_64bits_withSeed(first, sizeof(SurfaceCell) * surface->cols, digest);
  }
  for (u32 col = 0; col < surface->cols; col += 1) {
    SurfaceCell *cell = surface_cell_at(surface, col, row);
    digest = cell ? XXH3_64bits_withSeed(cell, sizeof(*cell), digest) : digest * 31 + col;
  }
  return digest;
}

void surface_scroll_follow_update(SurfaceScrollFollow *follow, TerminalSurface *surface) {
  if (!follow || !surface || surface->cols == 0 || surface->rows == 0) return;
  u32 rows = min_of(surface->rows, (u32)SURFACE_MAX_ROWS);
  b32 same_size = follow->seen && follow->cols == surface->cols && follow->rows == rows;
  if (same_size && follow->change_count == surface->change_count) return;
  u64 now[SURFACE_MAX_ROWS];
  // A row the library's syncs have not copied since the last look keeps its digest
  // (a mirrored grid is written without stamps, so its rows are always read).
  b32 stamped = same_size && !surface->mirrored;
  for (u32 v = 0; v < rows; v += 1) {
    if (stamped && surface->row_changed_at[v] <= follow->change_count) now[v] = follow->row_digests[v];
    else now[v] = surface_row_digest(surface, (s32)v - surface->rows_scrolled_back);
  }
  if (same_size) follow->offset_rows += surface_rows_shift(follow->row_digests, now, rows);
  memcpy(follow->row_digests, now, rows * sizeof(u64));
  follow->cols = surface->cols;
  follow->rows = rows;
  follow->change_count = surface->change_count;
  follow->seen = 1;
}

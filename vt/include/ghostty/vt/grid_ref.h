/* ghostty/vt/grid_ref.h: references to cells of a terminal's grid.
 *
 * A GhosttyGridRef is an untracked snapshot, valid until the next call that changes the
 * terminal. A GhosttyTrackedGridRef follows its cell through scrolling, new output, scrollback
 * pruning and reflow; it reports no value once its cell is gone. */
#ifndef GHOSTTY_VT_GRID_REF_H
#define GHOSTTY_VT_GRID_REF_H

#include "ghostty/vt/point.h"
#include "ghostty/vt/result.h"
#include "ghostty/vt/screen.h"
#include "ghostty/vt/style.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sized record; node, x and y are opaque to the host. */
typedef struct {
  size_t size;
  void *node;
  uint16_t x;
  uint16_t y;
} GhosttyGridRef;

GHOSTTY_API void ghostty_tracked_grid_ref_free(GhosttyTrackedGridRef ref);
GHOSTTY_API bool ghostty_tracked_grid_ref_has_value(GhosttyTrackedGridRef ref);
GHOSTTY_API GhosttyResult ghostty_tracked_grid_ref_point(GhosttyTrackedGridRef ref,
                                                         GhosttyPointTag tag,
                                                         GhosttyPointCoordinate *out_point);
GHOSTTY_API GhosttyResult ghostty_tracked_grid_ref_set(GhosttyTrackedGridRef ref,
                                                       GhosttyTerminal terminal,
                                                       GhosttyPoint point);
/* Ties two references of one screen into a span: the cells between them in reading order, both
 * included (either may come first). Once an erase, a clear of the screen or a reset blanks any cell
 * of the span, both references report no value, as for a selection whose text is gone. Setting a
 * reference keeps its tie; freeing either end, or tying with a null end, unties. A reference is in
 * at most one span. */
GHOSTTY_API GhosttyResult ghostty_tracked_grid_ref_span(GhosttyTrackedGridRef start,
                                                        GhosttyTrackedGridRef end);
GHOSTTY_API GhosttyResult ghostty_tracked_grid_ref_snapshot(GhosttyTrackedGridRef ref,
                                                            GhosttyGridRef *out_ref);

#ifdef __cplusplus
}
#endif

#endif /* GHOSTTY_VT_GRID_REF_H */

// term_gridref.h: conversions between points, logical rows and encoded grid references.
#pragma once

#include "terminal/term.h"
#include "ghostty/vt/grid_ref.h"
#include "ghostty/vt/point.h"

bool term_point_to_logical(Terminal *t, GhosttyPoint p, uint32_t *logical, uint16_t *x);
bool term_logical_to_point(Terminal *t, uint32_t logical, GhosttyPointTag tag, uint32_t *y);
// A grid reference names a screen, an absolute row (pruned + logical) and a column.
void gridref_encode(GhosttyGridRef *out, int screen, uint64_t abs, uint16_t x);
bool gridref_decode(const GhosttyGridRef *ref, int *screen, uint64_t *abs, uint16_t *x);

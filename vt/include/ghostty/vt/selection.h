/* ghostty/vt/selection.h: a span of cells between two grid references (64 bytes). */
#ifndef GHOSTTY_VT_SELECTION_H
#define GHOSTTY_VT_SELECTION_H

#include "ghostty/vt/grid_ref.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  size_t size;
  GhosttyGridRef start; /* first cell, inclusive */
  GhosttyGridRef end;   /* last cell, inclusive */
  bool rectangle;
} GhosttySelection;

/* Caller-owned array of selections: len is the count written, or needed on OUT_OF_SPACE. */
typedef struct {
  GhosttySelection *ptr;
  size_t cap;
  size_t len;
} GhosttySelectionBuffer;

#ifdef __cplusplus
}
#endif

#endif /* GHOSTTY_VT_SELECTION_H */

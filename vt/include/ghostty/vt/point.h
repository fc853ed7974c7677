/* ghostty/vt/point.h: points in a terminal's coordinate spaces. */
#ifndef GHOSTTY_VT_POINT_H
#define GHOSTTY_VT_POINT_H

#include "ghostty/vt/result.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  uint16_t x;
  uint32_t y;
} GhosttyPointCoordinate;

/* ACTIVE: the live screen; VIEWPORT: what is shown; SCREEN: scrollback and live screen, row 0 the
 * oldest scrollback row (the row space of SCROLLBAR's offset); HISTORY: scrollback only. */
typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_POINT_TAG_ACTIVE = 0,
  GHOSTTY_POINT_TAG_VIEWPORT = 1,
  GHOSTTY_POINT_TAG_SCREEN = 2,
  GHOSTTY_POINT_TAG_HISTORY = 3,
  GHOSTTY_POINT_TAG_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttyPointTag;

typedef union {
  GhosttyPointCoordinate coordinate;
  uint64_t _padding[2];
} GhosttyPointValue;

typedef struct {
  GhosttyPointTag tag;
  GhosttyPointValue value;
} GhosttyPoint;

#ifdef __cplusplus
}
#endif

#endif /* GHOSTTY_VT_POINT_H */

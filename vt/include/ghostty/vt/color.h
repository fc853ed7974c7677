/* ghostty/vt/color.h: colours and the default 256-colour palette. */
#ifndef GHOSTTY_VT_COLOR_H
#define GHOSTTY_VT_COLOR_H

#include "ghostty/vt/result.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  uint8_t r;
  uint8_t g;
  uint8_t b;
} GhosttyColorRgb;

typedef uint8_t GhosttyColorPaletteIndex;

/* The library's built-in 256-colour palette (xterm's): 16 ANSI colours, the 6x6x6 cube and the
 * 24-step grey ramp. out must hold 256 entries. */
GHOSTTY_API void ghostty_color_palette_default(GhosttyColorRgb *out);

#ifdef __cplusplus
}
#endif

#endif /* GHOSTTY_VT_COLOR_H */

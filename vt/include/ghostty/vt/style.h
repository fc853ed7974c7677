/* ghostty/vt/style.h: the style of a cell (72 bytes on 64-bit targets). */
#ifndef GHOSTTY_VT_STYLE_H
#define GHOSTTY_VT_STYLE_H

#include "ghostty/vt/color.h"
#include "ghostty/vt/result.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Describes how one cell looks: three tagged colours, a set of on/off attributes and an underline
   kind held in one plain record. A caller fills it through the default function or by hand, and
   each colour is read by checking its tag before its value. */
typedef uint16_t GhosttyStyleId;

typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_STYLE_COLOR_NONE = 0,
  GHOSTTY_STYLE_COLOR_PALETTE = 1,
  GHOSTTY_STYLE_COLOR_RGB = 2,
  GHOSTTY_STYLE_COLOR_TAG_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttyStyleColorTag;

typedef union {
  GhosttyColorPaletteIndex palette;
  GhosttyColorRgb rgb;
  /* Keeps the union at 8 bytes or more whichever colour member is in use. */
  uint64_t _padding;
} GhosttyStyleColorValue;

typedef struct {
  /* Selects the valid union member: palette for PALETTE, rgb for RGB, neither for NONE. */
  GhosttyStyleColorTag tag;
  GhosttyStyleColorValue value;
} GhosttyStyleColor;

/* Underline kinds (SGR 4:x). */
typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_SGR_UNDERLINE_NONE = 0,
  GHOSTTY_SGR_UNDERLINE_SINGLE = 1,
  GHOSTTY_SGR_UNDERLINE_DOUBLE = 2,
  GHOSTTY_SGR_UNDERLINE_CURLY = 3,
  GHOSTTY_SGR_UNDERLINE_DOTTED = 4,
  GHOSTTY_SGR_UNDERLINE_DASHED = 5,
  GHOSTTY_SGR_UNDERLINE_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttySgrUnderline;

/* A cell's complete style; a sized record (set size = sizeof(GhosttyStyle)). */
typedef struct {
  size_t size;
  GhosttyStyleColor fg_color;
  GhosttyStyleColor bg_color;
  GhosttyStyleColor underline_color;
  bool bold;
  bool italic;
  bool faint;
  bool blink;
  bool inverse;
  bool invisible;
  bool strikethrough;
  bool overline;
  /* On 64-bit targets this sits at offset 64 (8 + 3 * 16 + 8 flags), and tail padding brings the
     record to 72. */
  int underline; /* GhosttySgrUnderline */
} GhosttyStyle;

GHOSTTY_API void ghostty_style_default(GhosttyStyle *style);
GHOSTTY_API bool ghostty_style_is_default(const GhosttyStyle *style);

#ifdef __cplusplus
}
#endif

#endif /* GHOSTTY_VT_STYLE_H */

/* ghostty/vt/screen.h: raw cells and rows as the render state hands them out. */
#ifndef GHOSTTY_VT_SCREEN_H
#define GHOSTTY_VT_SCREEN_H

#include "ghostty/vt/result.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque 64-bit values; read them with ghostty_cell_get / ghostty_row_get. */
typedef uint64_t GhosttyCell;
typedef uint64_t GhosttyRow;

typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_CELL_CONTENT_CODEPOINT = 0,
  GHOSTTY_CELL_CONTENT_CODEPOINT_GRAPHEME = 1,
  GHOSTTY_CELL_CONTENT_BG_COLOR_PALETTE = 2,
  GHOSTTY_CELL_CONTENT_BG_COLOR_RGB = 3,
  GHOSTTY_CELL_CONTENT_TAG_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttyCellContentTag;

typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_CELL_WIDE_NARROW = 0,
  GHOSTTY_CELL_WIDE_WIDE = 1,
  GHOSTTY_CELL_WIDE_SPACER_TAIL = 2,
  GHOSTTY_CELL_WIDE_SPACER_HEAD = 3,
  GHOSTTY_CELL_WIDE_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttyCellWide;

typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_CELL_SEMANTIC_OUTPUT = 0,
  GHOSTTY_CELL_SEMANTIC_INPUT = 1,
  GHOSTTY_CELL_SEMANTIC_PROMPT = 2,
  GHOSTTY_CELL_SEMANTIC_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttyCellSemanticContent;

typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_CELL_DATA_INVALID = 0,
  GHOSTTY_CELL_DATA_CODEPOINT = 1,       /* uint32_t: base code point, 0 when empty */
  GHOSTTY_CELL_DATA_CONTENT_TAG = 2,     /* GhosttyCellContentTag */
  GHOSTTY_CELL_DATA_WIDE = 3,            /* GhosttyCellWide */
  GHOSTTY_CELL_DATA_HAS_TEXT = 4,        /* bool */
  GHOSTTY_CELL_DATA_HAS_STYLING = 5,     /* bool */
  GHOSTTY_CELL_DATA_STYLE_ID = 6,        /* GhosttyStyleId (uint16_t) */
  GHOSTTY_CELL_DATA_HAS_HYPERLINK = 7,   /* bool */
  GHOSTTY_CELL_DATA_PROTECTED = 8,       /* bool */
  GHOSTTY_CELL_DATA_SEMANTIC_CONTENT = 9, /* GhosttyCellSemanticContent */
  GHOSTTY_CELL_DATA_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttyCellData;

typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_ROW_DATA_INVALID = 0,
  GHOSTTY_ROW_DATA_WRAP = 1,              /* bool: soft-wraps onto the next row */
  GHOSTTY_ROW_DATA_WRAP_CONTINUATION = 2, /* bool: continues the previous row */
  GHOSTTY_ROW_DATA_GRAPHEME = 3,          /* bool: may hold grapheme clusters */
  GHOSTTY_ROW_DATA_STYLED = 4,            /* bool */
  GHOSTTY_ROW_DATA_HYPERLINK = 5,         /* bool */
  GHOSTTY_ROW_DATA_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttyRowData;

GHOSTTY_API GhosttyResult ghostty_cell_get(GhosttyCell cell, GhosttyCellData data, void *out);
GHOSTTY_API GhosttyResult ghostty_row_get(GhosttyRow row, GhosttyRowData data, void *out);

#ifdef __cplusplus
}
#endif

#endif /* GHOSTTY_VT_SCREEN_H */

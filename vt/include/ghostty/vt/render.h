/* ghostty/vt/render.h: render state: a copy of a terminal's viewport for drawing.
 *
 * Update it from the terminal (cheap when nothing changed), read DIRTY, COLORS and CURSOR, walk
 * the viewport rows with a row iterator and the cells of each row with row cells, then clean.
 * Everything read stays valid until the next update. */
#ifndef GHOSTTY_VT_RENDER_H
#define GHOSTTY_VT_RENDER_H

#include "ghostty/vt/color.h"
#include "ghostty/vt/result.h"
#include "ghostty/vt/screen.h"
#include "ghostty/vt/style.h"
#include "ghostty/vt/terminal.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_RENDER_STATE_DIRTY_FALSE = 0,
  GHOSTTY_RENDER_STATE_DIRTY_PARTIAL = 1,
  GHOSTTY_RENDER_STATE_DIRTY_FULL = 2,
  GHOSTTY_RENDER_STATE_DIRTY_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttyRenderStateDirty;

typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_RENDER_STATE_CURSOR_VISUAL_STYLE_BAR = 0,
  GHOSTTY_RENDER_STATE_CURSOR_VISUAL_STYLE_BLOCK = 1,
  GHOSTTY_RENDER_STATE_CURSOR_VISUAL_STYLE_UNDERLINE = 2,
  GHOSTTY_RENDER_STATE_CURSOR_VISUAL_STYLE_BLOCK_HOLLOW = 3,
  GHOSTTY_RENDER_STATE_CURSOR_VISUAL_STYLE_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttyRenderStateCursorVisualStyle;

typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_RENDER_STATE_DATA_INVALID = 0,
  GHOSTTY_RENDER_STATE_DATA_COLS = 1,                      /* uint16_t */
  GHOSTTY_RENDER_STATE_DATA_ROWS = 2,                      /* uint16_t */
  GHOSTTY_RENDER_STATE_DATA_DIRTY = 3,                     /* GhosttyRenderStateDirty */
  GHOSTTY_RENDER_STATE_DATA_ROW_ITERATOR = 4,              /* GhosttyRenderStateRowIterator* */
  GHOSTTY_RENDER_STATE_DATA_COLOR_BACKGROUND = 5,          /* GhosttyColorRgb */
  GHOSTTY_RENDER_STATE_DATA_COLOR_FOREGROUND = 6,          /* GhosttyColorRgb */
  GHOSTTY_RENDER_STATE_DATA_COLOR_CURSOR = 7,              /* GhosttyColorRgb */
  GHOSTTY_RENDER_STATE_DATA_COLOR_CURSOR_HAS_VALUE = 8,    /* bool */
  GHOSTTY_RENDER_STATE_DATA_COLOR_PALETTE = 9,             /* GhosttyColorRgb[256] */
  GHOSTTY_RENDER_STATE_DATA_CURSOR_VISUAL_STYLE = 10,      /* GhosttyRenderStateCursorVisualStyle */
  GHOSTTY_RENDER_STATE_DATA_CURSOR_VISIBLE = 11,           /* bool */
  GHOSTTY_RENDER_STATE_DATA_CURSOR_BLINKING = 12,          /* bool */
  GHOSTTY_RENDER_STATE_DATA_CURSOR_PASSWORD_INPUT = 13,    /* bool */
  GHOSTTY_RENDER_STATE_DATA_CURSOR_VIEWPORT_HAS_VALUE = 14, /* bool */
  GHOSTTY_RENDER_STATE_DATA_CURSOR_VIEWPORT_X = 15,        /* uint16_t */
  GHOSTTY_RENDER_STATE_DATA_CURSOR_VIEWPORT_Y = 16,        /* uint16_t */
  GHOSTTY_RENDER_STATE_DATA_CURSOR_VIEWPORT_WIDE_TAIL = 17, /* bool */
  GHOSTTY_RENDER_STATE_DATA_CURSOR = 18,                   /* GhosttyRenderStateCursor (sized) */
  GHOSTTY_RENDER_STATE_DATA_COLORS = 19,                   /* GhosttyRenderStateColors (sized) */
  GHOSTTY_RENDER_STATE_DATA_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttyRenderStateData;

typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_RENDER_STATE_OPTION_DIRTY = 0, /* GhosttyRenderStateDirty */
  GHOSTTY_RENDER_STATE_OPTION_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttyRenderStateOption;

typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_RENDER_STATE_ROW_DATA_INVALID = 0,
  GHOSTTY_RENDER_STATE_ROW_DATA_DIRTY = 1, /* bool */
  GHOSTTY_RENDER_STATE_ROW_DATA_RAW = 2,   /* GhosttyRow */
  GHOSTTY_RENDER_STATE_ROW_DATA_CELLS = 3, /* GhosttyRenderStateRowCells* */
  GHOSTTY_RENDER_STATE_ROW_DATA_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttyRenderStateRowData;

typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_RENDER_STATE_ROW_OPTION_DIRTY = 0, /* bool */
  GHOSTTY_RENDER_STATE_ROW_OPTION_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttyRenderStateRowOption;

/* Cursor (sized record). viewport_x/y and wide_tail are meaningful only with viewport_has_value.
 * password_input is always false (echo state is not visible to the library). */
typedef struct {
  size_t size;
  bool viewport_has_value;
  uint16_t viewport_x;
  uint16_t viewport_y;
  bool wide_tail;
  bool visible;
  bool blinking;
  bool password_input;
  GhosttyRenderStateCursorVisualStyle visual_style;
} GhosttyRenderStateCursor;

/* Colours (sized record, 792 bytes on 64-bit targets). */
typedef struct {
  size_t size;
  GhosttyColorRgb background;
  GhosttyColorRgb foreground;
  GhosttyColorRgb cursor;
  bool cursor_has_value;
  GhosttyColorRgb palette[256];
} GhosttyRenderStateColors;

typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_INVALID = 0,
  GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_RAW = 1,            /* GhosttyCell */
  GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_STYLE = 2,          /* GhosttyStyle (sized) */
  GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_GRAPHEMES_LEN = 3,  /* uint32_t */
  GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_GRAPHEMES_BUF = 4,  /* uint32_t[GRAPHEMES_LEN] */
  GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_BG_COLOR = 5,       /* GhosttyColorRgb; INVALID_VALUE if none */
  GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_FG_COLOR = 6,       /* GhosttyColorRgb; INVALID_VALUE if none */
  GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_SELECTED = 7,       /* bool (always false) */
  GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_HAS_STYLING = 8,    /* bool */
  GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_GRAPHEMES_UTF8 = 9, /* GhosttyBuffer */
  GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttyRenderStateRowCellsData;

GHOSTTY_API GhosttyResult ghostty_render_state_new(const GhosttyAllocator *allocator,
                                                   GhosttyRenderState *state);
GHOSTTY_API void ghostty_render_state_free(GhosttyRenderState state);
GHOSTTY_API GhosttyResult ghostty_render_state_update(GhosttyRenderState state,
                                                      GhosttyTerminal terminal);
/* Set the global dirty state to FALSE and clear every row's dirty flag. */
GHOSTTY_API GhosttyResult ghostty_render_state_clean(GhosttyRenderState state);
GHOSTTY_API GhosttyResult ghostty_render_state_get(GhosttyRenderState state,
                                                   GhosttyRenderStateData data, void *out);
GHOSTTY_API GhosttyResult ghostty_render_state_set(GhosttyRenderState state,
                                                   GhosttyRenderStateOption option,
                                                   const void *value);

GHOSTTY_API GhosttyResult ghostty_render_state_row_iterator_new(
    const GhosttyAllocator *allocator, GhosttyRenderStateRowIterator *out_iterator);
GHOSTTY_API void ghostty_render_state_row_iterator_free(GhosttyRenderStateRowIterator iterator);
/* Rows top to bottom; true while a row is available. */
GHOSTTY_API bool ghostty_render_state_row_iterator_next(GhosttyRenderStateRowIterator iterator);
GHOSTTY_API GhosttyResult ghostty_render_state_row_get(GhosttyRenderStateRowIterator iterator,
                                                       GhosttyRenderStateRowData data, void *out);
GHOSTTY_API GhosttyResult ghostty_render_state_row_set(GhosttyRenderStateRowIterator iterator,
                                                       GhosttyRenderStateRowOption option,
                                                       const void *value);

GHOSTTY_API GhosttyResult ghostty_render_state_row_cells_new(const GhosttyAllocator *allocator,
                                                             GhosttyRenderStateRowCells *out_cells);
GHOSTTY_API bool ghostty_render_state_row_cells_next(GhosttyRenderStateRowCells cells);
GHOSTTY_API GhosttyResult ghostty_render_state_row_cells_select(GhosttyRenderStateRowCells cells,
                                                                uint16_t x);
GHOSTTY_API GhosttyResult ghostty_render_state_row_cells_get(GhosttyRenderStateRowCells cells,
                                                             GhosttyRenderStateRowCellsData data,
                                                             void *out);
GHOSTTY_API void ghostty_render_state_row_cells_free(GhosttyRenderStateRowCells cells);

#ifdef __cplusplus
}
#endif

#endif /* GHOSTTY_VT_RENDER_H */

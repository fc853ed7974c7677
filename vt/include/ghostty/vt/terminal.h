/* ghostty/vt/terminal.h: the terminal: create, feed, resize, options with host callbacks, data
 * queries, viewport scrolling and grid references.
 *
 * Callbacks run synchronously inside ghostty_terminal_vt_write on the writing thread; they must
 * not write to the same terminal. Numeric values of every enumerator match libghostty-vt. */
#ifndef GHOSTTY_VT_TERMINAL_H
#define GHOSTTY_VT_TERMINAL_H

#include "ghostty/vt/color.h"
#include "ghostty/vt/device.h"
#include "ghostty/vt/grid_ref.h"
#include "ghostty/vt/modes.h"
#include "ghostty/vt/point.h"
#include "ghostty/vt/result.h"
#include "ghostty/vt/style.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- viewport, screens, cursor ---- */

typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_SCROLL_VIEWPORT_TOP,
  GHOSTTY_SCROLL_VIEWPORT_BOTTOM,
  GHOSTTY_SCROLL_VIEWPORT_DELTA, /* value.delta rows; negative = towards older output */
  GHOSTTY_SCROLL_VIEWPORT_ROW,   /* value.row: first viewport row, counted from the oldest row */
  GHOSTTY_SCROLL_VIEWPORT_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttyTerminalScrollViewportTag;

typedef union {
  intptr_t delta;
  size_t row;
  uint64_t _padding[2];
} GhosttyTerminalScrollViewportValue;

typedef struct {
  GhosttyTerminalScrollViewportTag tag;
  GhosttyTerminalScrollViewportValue value;
} GhosttyTerminalScrollViewport;

typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_TERMINAL_SCREEN_PRIMARY = 0,
  GHOSTTY_TERMINAL_SCREEN_ALTERNATE = 1,
  GHOSTTY_TERMINAL_SCREEN_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttyTerminalScreen;

typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_TERMINAL_CURSOR_STYLE_BAR = 0,
  GHOSTTY_TERMINAL_CURSOR_STYLE_BLOCK = 1,
  GHOSTTY_TERMINAL_CURSOR_STYLE_UNDERLINE = 2,
  GHOSTTY_TERMINAL_CURSOR_STYLE_BLOCK_HOLLOW = 3,
  GHOSTTY_TERMINAL_CURSOR_STYLE_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttyTerminalCursorStyle;

/* Scrollable area in rows: total (scrollback + screen), offset of the viewport's first row from
 * the oldest row, and the viewport's length. */
typedef struct {
  uint64_t total;
  uint64_t offset;
  uint64_t len;
} GhosttyTerminalScrollbar;

/* ---- callbacks ---- */

typedef void (*GhosttyTerminalBellFn)(GhosttyTerminal terminal, void *userdata);
typedef void (*GhosttyTerminalTitleChangedFn)(GhosttyTerminal terminal, void *userdata);
typedef void (*GhosttyTerminalPwdChangedFn)(GhosttyTerminal terminal, void *userdata);
typedef void (*GhosttyTerminalWritePtyFn)(GhosttyTerminal terminal, void *userdata,
                                          const uint8_t *data, size_t len);
typedef bool (*GhosttyTerminalColorSchemeFn)(GhosttyTerminal terminal, void *userdata,
                                             GhosttyColorScheme *out_scheme);
typedef bool (*GhosttyTerminalDeviceAttributesFn)(GhosttyTerminal terminal, void *userdata,
                                                  GhosttyDeviceAttributes *out_attrs);
typedef GhosttyString (*GhosttyTerminalXtversionFn)(GhosttyTerminal terminal, void *userdata);

typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_CLIPBOARD_LOCATION_STANDARD = 0,
  GHOSTTY_CLIPBOARD_LOCATION_SELECTION = 1,
  GHOSTTY_CLIPBOARD_LOCATION_PRIMARY = 2,
  GHOSTTY_CLIPBOARD_LOCATION_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttyClipboardLocation;

typedef struct {
  GhosttyString mime;
  GhosttyString data; /* decoded bytes */
} GhosttyClipboardContent;

typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_CLIPBOARD_WRITE_RESULT_SUCCESS = 0,
  GHOSTTY_CLIPBOARD_WRITE_RESULT_DENIED = 1,
  GHOSTTY_CLIPBOARD_WRITE_RESULT_UNSUPPORTED = 2,
  GHOSTTY_CLIPBOARD_WRITE_RESULT_BUSY = 3,
  GHOSTTY_CLIPBOARD_WRITE_RESULT_INVALID_DATA = 4,
  GHOSTTY_CLIPBOARD_WRITE_RESULT_IO_ERROR = 5,
  GHOSTTY_CLIPBOARD_WRITE_RESULT_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttyClipboardWriteResult;

/* Reply to a clipboard write (16 bytes). */
typedef struct {
  size_t size;
  GhosttyClipboardWriteResult result;
  bool remember;
} GhosttyClipboardWriteReply;

typedef struct GhosttyClipboardWrite GhosttyClipboardWrite;
typedef void (*GhosttyClipboardWriteReplyFn)(const GhosttyClipboardWrite *write,
                                             const GhosttyClipboardWriteReply *reply);

/* A clipboard write request (OSC 52 set), borrowed for the callback's duration. */
struct GhosttyClipboardWrite {
  size_t size;
  GhosttyClipboardLocation location;
  const GhosttyClipboardContent *contents;
  size_t contents_len;
  GhosttyString name;
  bool granted;
  bool can_remember;
  const void *ctx;
  GhosttyClipboardWriteReplyFn reply;
};

typedef void (*GhosttyTerminalClipboardWriteFn)(GhosttyTerminal terminal, void *userdata,
                                                const GhosttyClipboardWrite *write);

/* OSC 9 text or OSC 777;notify;title;body. */
typedef struct {
  size_t size;
  GhosttyString title;
  GhosttyString body;
} GhosttyTerminalDesktopNotification;

typedef void (*GhosttyTerminalDesktopNotificationFn)(
    GhosttyTerminal terminal, void *userdata, const GhosttyTerminalDesktopNotification *notification);

typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_TERMINAL_PROGRESS_STATE_REMOVE = 0,
  GHOSTTY_TERMINAL_PROGRESS_STATE_SET = 1,
  GHOSTTY_TERMINAL_PROGRESS_STATE_ERROR = 2,
  GHOSTTY_TERMINAL_PROGRESS_STATE_INDETERMINATE = 3,
  GHOSTTY_TERMINAL_PROGRESS_STATE_PAUSE = 4,
  GHOSTTY_TERMINAL_PROGRESS_STATE_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttyTerminalProgressState;

/* OSC 9;4;state;value. progress is 0..100, or -1 when omitted. */
typedef struct {
  size_t size;
  GhosttyTerminalProgressState state;
  int8_t progress;
} GhosttyTerminalProgressReport;

typedef void (*GhosttyTerminalProgressReportFn)(GhosttyTerminal terminal, void *userdata,
                                                const GhosttyTerminalProgressReport *report);

/* A mode and its value, for GHOSTTY_TERMINAL_DATA_MODE (set mode before the query). */
typedef struct {
  GhosttyMode mode;
  bool value;
} GhosttyTerminalModeConfig;

/* ---- options (ghostty_terminal_set) ---- */

typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_TERMINAL_OPT_USERDATA = 0,             /* void* */
  GHOSTTY_TERMINAL_OPT_WRITE_PTY = 1,            /* GhosttyTerminalWritePtyFn */
  GHOSTTY_TERMINAL_OPT_BELL = 2,                 /* GhosttyTerminalBellFn */
  GHOSTTY_TERMINAL_OPT_ENQUIRY = 3,              /* accepted, ENQ is not answered */
  GHOSTTY_TERMINAL_OPT_XTVERSION = 4,            /* GhosttyTerminalXtversionFn */
  GHOSTTY_TERMINAL_OPT_TITLE_CHANGED = 5,        /* GhosttyTerminalTitleChangedFn */
  GHOSTTY_TERMINAL_OPT_SIZE = 6,                 /* accepted; size reports use the resize values */
  GHOSTTY_TERMINAL_OPT_COLOR_SCHEME = 7,         /* GhosttyTerminalColorSchemeFn */
  GHOSTTY_TERMINAL_OPT_DEVICE_ATTRIBUTES = 8,    /* GhosttyTerminalDeviceAttributesFn */
  GHOSTTY_TERMINAL_OPT_TITLE = 9,                /* GhosttyString* */
  GHOSTTY_TERMINAL_OPT_PWD = 10,                 /* GhosttyString* */
  GHOSTTY_TERMINAL_OPT_COLOR_FOREGROUND = 11,    /* GhosttyColorRgb* (NULL unsets) */
  GHOSTTY_TERMINAL_OPT_COLOR_BACKGROUND = 12,    /* GhosttyColorRgb* */
  GHOSTTY_TERMINAL_OPT_COLOR_CURSOR = 13,        /* GhosttyColorRgb* */
  GHOSTTY_TERMINAL_OPT_COLOR_PALETTE = 14,       /* GhosttyColorRgb[256]* (NULL: built-in) */
  GHOSTTY_TERMINAL_OPT_KITTY_IMAGE_STORAGE_LIMIT = 15, /* uint64_t*: kept; images are not drawn */
  GHOSTTY_TERMINAL_OPT_PWD_CHANGED = 25,         /* GhosttyTerminalPwdChangedFn */
  GHOSTTY_TERMINAL_OPT_CLIPBOARD_WRITE = 26,     /* GhosttyTerminalClipboardWriteFn */
  GHOSTTY_TERMINAL_OPT_SCROLLBACK_MAX_LINES = 28, /* size_t* (NULL: unlimited, capped internally) */
  GHOSTTY_TERMINAL_OPT_DESKTOP_NOTIFICATION = 29, /* GhosttyTerminalDesktopNotificationFn */
  GHOSTTY_TERMINAL_OPT_PROGRESS_REPORT = 30,     /* GhosttyTerminalProgressReportFn */
  GHOSTTY_TERMINAL_OPT_MODE = 34,                /* GhosttyTerminalModeConfig* */
  GHOSTTY_TERMINAL_OPT_TERMINFO_NAME = 37,       /* GhosttyString* (at most 128 bytes) */
  /* bool*: a primary screen made taller keeps its first row at the top and gains blank rows at the
   * bottom, as a pseudo console's own buffer does, instead of pulling scrollback rows down into it
   * when its cursor is on its last row (NULL or false: the default, pulling). */
  GHOSTTY_TERMINAL_OPT_RESIZE_KEEPS_TOP = 38,
  GHOSTTY_TERMINAL_OPT_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttyTerminalOption;

/* ---- data (ghostty_terminal_get) ---- */

typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_TERMINAL_DATA_INVALID = 0,
  GHOSTTY_TERMINAL_DATA_COLS = 1,                 /* uint16_t */
  GHOSTTY_TERMINAL_DATA_ROWS = 2,                 /* uint16_t */
  GHOSTTY_TERMINAL_DATA_CURSOR_X = 3,             /* uint16_t */
  GHOSTTY_TERMINAL_DATA_CURSOR_Y = 4,             /* uint16_t */
  GHOSTTY_TERMINAL_DATA_CURSOR_PENDING_WRAP = 5,  /* bool */
  GHOSTTY_TERMINAL_DATA_ACTIVE_SCREEN = 6,        /* GhosttyTerminalScreen */
  GHOSTTY_TERMINAL_DATA_CURSOR_VISIBLE = 7,       /* bool */
  GHOSTTY_TERMINAL_DATA_KITTY_KEYBOARD_FLAGS = 8, /* uint8_t: always 0 (not supported) */
  GHOSTTY_TERMINAL_DATA_SCROLLBAR = 9,            /* GhosttyTerminalScrollbar */
  GHOSTTY_TERMINAL_DATA_CURSOR_STYLE = 10,        /* GhosttyStyle (the pen) */
  GHOSTTY_TERMINAL_DATA_MOUSE_TRACKING = 11,      /* bool */
  GHOSTTY_TERMINAL_DATA_TITLE = 12,               /* GhosttyString (borrowed) */
  GHOSTTY_TERMINAL_DATA_PWD = 13,                 /* GhosttyString (borrowed) */
  GHOSTTY_TERMINAL_DATA_TOTAL_ROWS = 14,          /* size_t */
  GHOSTTY_TERMINAL_DATA_SCROLLBACK_ROWS = 15,     /* size_t */
  GHOSTTY_TERMINAL_DATA_WIDTH_PX = 16,            /* uint32_t */
  GHOSTTY_TERMINAL_DATA_HEIGHT_PX = 17,           /* uint32_t */
  GHOSTTY_TERMINAL_DATA_COLOR_FOREGROUND = 18,    /* GhosttyColorRgb */
  GHOSTTY_TERMINAL_DATA_COLOR_BACKGROUND = 19,
  GHOSTTY_TERMINAL_DATA_COLOR_CURSOR = 20,
  GHOSTTY_TERMINAL_DATA_COLOR_PALETTE = 21,       /* GhosttyColorRgb[256] */
  GHOSTTY_TERMINAL_DATA_COLOR_FOREGROUND_DEFAULT = 22,
  GHOSTTY_TERMINAL_DATA_COLOR_BACKGROUND_DEFAULT = 23,
  GHOSTTY_TERMINAL_DATA_COLOR_CURSOR_DEFAULT = 24,
  GHOSTTY_TERMINAL_DATA_COLOR_PALETTE_DEFAULT = 25,
  GHOSTTY_TERMINAL_DATA_KITTY_IMAGE_STORAGE_LIMIT = 26, /* uint64_t */
  GHOSTTY_TERMINAL_DATA_VIEWPORT_ACTIVE = 32,     /* bool: viewport follows the live screen */
  GHOSTTY_TERMINAL_DATA_SCROLLBACK_MAX_LINES = 35, /* size_t */
  GHOSTTY_TERMINAL_DATA_MODE = 37,                /* GhosttyTerminalModeConfig (in/out) */
  GHOSTTY_TERMINAL_DATA_VT_GROUND = 38,           /* bool */
  GHOSTTY_TERMINAL_DATA_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttyTerminalData;

/* ---- functions ---- */

/* A terminal of cols x rows (both > 0); allocator NULL = default. */
GHOSTTY_API GhosttyResult ghostty_terminal_new(const GhosttyAllocator *allocator,
                                               GhosttyTerminal *terminal, uint16_t cols,
                                               uint16_t rows);
GHOSTTY_API void ghostty_terminal_free(GhosttyTerminal terminal);
/* Full reset (RIS); the size stays. */
GHOSTTY_API void ghostty_terminal_reset(GhosttyTerminal terminal);
/* New size; the primary screen reflows soft-wrapped lines. Pixel sizes may be 0. */
GHOSTTY_API GhosttyResult ghostty_terminal_resize(GhosttyTerminal terminal, uint16_t cols,
                                                  uint16_t rows, uint32_t cell_width_px,
                                                  uint32_t cell_height_px);
GHOSTTY_API GhosttyResult ghostty_terminal_set(GhosttyTerminal terminal,
                                               GhosttyTerminalOption option, const void *value);
/* Feed output of the child; the parser state persists across calls. Never fails. */
GHOSTTY_API void ghostty_terminal_vt_write(GhosttyTerminal terminal, const uint8_t *data,
                                           size_t len);
GHOSTTY_API void ghostty_terminal_scroll_viewport(GhosttyTerminal terminal,
                                                  GhosttyTerminalScrollViewport behavior);
GHOSTTY_API GhosttyResult ghostty_terminal_get(GhosttyTerminal terminal, GhosttyTerminalData data,
                                               void *out);

GHOSTTY_API GhosttyResult ghostty_terminal_grid_ref(GhosttyTerminal terminal, GhosttyPoint point,
                                                    GhosttyGridRef *out_ref);
GHOSTTY_API GhosttyResult ghostty_terminal_grid_ref_track(GhosttyTerminal terminal,
                                                          GhosttyPoint point,
                                                          GhosttyTrackedGridRef *out_ref);
GHOSTTY_API GhosttyResult ghostty_terminal_point_from_grid_ref(GhosttyTerminal terminal,
                                                               const GhosttyGridRef *ref,
                                                               GhosttyPointTag tag,
                                                               GhosttyPointCoordinate *out);
/* What the cell a current grid reference names holds, wherever its row is (scrollback or live
 * screen, shown or not): the cell (read it with ghostty_cell_get); its code points (the base first,
 * then the rest of its grapheme cluster; none for an empty cell or a wide character's spacer),
 * out_len the count written, or needed on OUT_OF_SPACE; and its style. NO_VALUE when the cell's
 * row is gone. */
GHOSTTY_API GhosttyResult ghostty_terminal_grid_ref_cell(GhosttyTerminal terminal,
                                                         const GhosttyGridRef *ref,
                                                         GhosttyCell *out_cell);
GHOSTTY_API GhosttyResult ghostty_terminal_grid_ref_graphemes(GhosttyTerminal terminal,
                                                              const GhosttyGridRef *ref,
                                                              uint32_t *buf, size_t buf_len,
                                                              size_t *out_len);
GHOSTTY_API GhosttyResult ghostty_terminal_grid_ref_style(GhosttyTerminal terminal,
                                                          const GhosttyGridRef *ref,
                                                          GhosttyStyle *out_style);

#ifdef __cplusplus
}
#endif

#endif /* GHOSTTY_VT_TERMINAL_H */

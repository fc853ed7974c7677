/* ghostty/vt/mouse.h: mouse events and their encoding into terminal reports (libghostty-vt names).
 *
 * A GhosttyMouseEvent holds one normalised pointer event: action, button (or none), modifiers and
 * a position in surface pixels. A GhosttyMouseEncoder turns events into the bytes an application
 * asked for with DECSET: the tracking mode (X10 9, normal 1000, button-event 1002, any-event 1003)
 * decides which events are reported, the format (X10 default, UTF-8 1005, SGR 1006, urxvt 1015,
 * SGR-pixels 1016) how. Configure it from the terminal with ghostty_mouse_encoder_setopt_from_terminal
 * before each event, or set the mode and format explicitly; set the size record so pixel positions
 * map to cells. Events the active mode does not report encode successfully as zero bytes.
 *
 * Encoding follows xterm's ctlseqs: button codes left 0, middle 1, right 2, release 3 (except in
 * the SGR formats, which keep the button and end in 'm'), wheel buttons 4..7 as 64..67 and 8..11
 * as 128..131, +32 for motion, +4 shift, +8 alt (meta), +16 control (no modifiers in X10 mode).
 * Wheel buttons are never reported on release. Positions are 1-based; positions past the grid
 * are clamped to it, and motion outside the grid with no button held is not reported. In the X10
 * format a coordinate above 222 (2014 in the UTF-8 format) is sent as a 0 byte, xterm's past-end
 * marker. */
#ifndef GHOSTTY_VT_MOUSE_H
#define GHOSTTY_VT_MOUSE_H

#include "ghostty/vt/result.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Keyboard modifiers held during an event (libghostty-vt's key/event.h names). */
#ifndef GHOSTTY_MODS_SHIFT
typedef uint16_t GhosttyMods;
#define GHOSTTY_MODS_SHIFT (1 << 0)
#define GHOSTTY_MODS_CTRL (1 << 1)
#define GHOSTTY_MODS_ALT (1 << 2)
#define GHOSTTY_MODS_SUPER (1 << 3)
#define GHOSTTY_MODS_CAPS_LOCK (1 << 4)
#define GHOSTTY_MODS_NUM_LOCK (1 << 5)
#endif

typedef struct GhosttyMouseEncoderImpl *GhosttyMouseEncoder;
typedef struct GhosttyMouseEventImpl *GhosttyMouseEvent;

typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_MOUSE_ACTION_PRESS = 0,
  GHOSTTY_MOUSE_ACTION_RELEASE = 1,
  GHOSTTY_MOUSE_ACTION_MOTION = 2,
  GHOSTTY_MOUSE_ACTION_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttyMouseAction;

typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_MOUSE_BUTTON_UNKNOWN = 0,
  GHOSTTY_MOUSE_BUTTON_LEFT = 1,
  GHOSTTY_MOUSE_BUTTON_RIGHT = 2,
  GHOSTTY_MOUSE_BUTTON_MIDDLE = 3,
  GHOSTTY_MOUSE_BUTTON_FOUR = 4, /* wheel up */
  GHOSTTY_MOUSE_BUTTON_FIVE = 5, /* wheel down */
  GHOSTTY_MOUSE_BUTTON_SIX = 6,  /* wheel left */
  GHOSTTY_MOUSE_BUTTON_SEVEN = 7, /* wheel right */
  GHOSTTY_MOUSE_BUTTON_EIGHT = 8,
  GHOSTTY_MOUSE_BUTTON_NINE = 9,
  GHOSTTY_MOUSE_BUTTON_TEN = 10,
  GHOSTTY_MOUSE_BUTTON_ELEVEN = 11,
  GHOSTTY_MOUSE_BUTTON_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttyMouseButton;

/* Position in surface pixels (the top-left corner of the surface is 0, 0). */
typedef struct {
  float x;
  float y;
} GhosttyMousePosition;

/* Which events are reported (DECSET 9, 1000, 1002, 1003). */
typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_MOUSE_TRACKING_NONE = 0,
  GHOSTTY_MOUSE_TRACKING_X10 = 1,    /* presses only, no modifiers */
  GHOSTTY_MOUSE_TRACKING_NORMAL = 2, /* presses and releases */
  GHOSTTY_MOUSE_TRACKING_BUTTON = 3, /* and motion while a button is held */
  GHOSTTY_MOUSE_TRACKING_ANY = 4,    /* and all motion */
  GHOSTTY_MOUSE_TRACKING_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttyMouseTrackingMode;

/* How reports are written (default, DECSET 1005, 1006, 1015, 1016). */
typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_MOUSE_FORMAT_X10 = 0,        /* ESC [ M Cb Cx Cy, bytes 32 + value */
  GHOSTTY_MOUSE_FORMAT_UTF8 = 1,       /* the same with values as UTF-8 characters */
  GHOSTTY_MOUSE_FORMAT_SGR = 2,        /* ESC [ < b ; x ; y M (press) or m (release) */
  GHOSTTY_MOUSE_FORMAT_URXVT = 3,      /* ESC [ 32+b ; x ; y M */
  GHOSTTY_MOUSE_FORMAT_SGR_PIXELS = 4, /* SGR with pixel positions */
  GHOSTTY_MOUSE_FORMAT_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttyMouseFormat;

/* Geometry of the rendered grid (40 bytes on 64-bit targets): set size to sizeof the record.
 * The grid spans screen width minus the left and right padding; a cell size of 0 counts as 1. */
typedef struct {
  size_t size;
  uint32_t screen_width;
  uint32_t screen_height;
  uint32_t cell_width;
  uint32_t cell_height;
  uint32_t padding_top;
  uint32_t padding_bottom;
  uint32_t padding_right;
  uint32_t padding_left;
} GhosttyMouseEncoderSize;

typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_MOUSE_ENCODER_OPT_EVENT = 0,              /* GhosttyMouseTrackingMode */
  GHOSTTY_MOUSE_ENCODER_OPT_FORMAT = 1,             /* GhosttyMouseFormat */
  GHOSTTY_MOUSE_ENCODER_OPT_SIZE = 2,               /* GhosttyMouseEncoderSize */
  GHOSTTY_MOUSE_ENCODER_OPT_ANY_BUTTON_PRESSED = 3, /* bool: a button is held (button-event mode) */
  GHOSTTY_MOUSE_ENCODER_OPT_TRACK_LAST_CELL = 4,    /* bool: drop motion within the last cell */
  GHOSTTY_MOUSE_ENCODER_OPT_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttyMouseEncoderOption;

/* ---- Events ---- */

/* A new event (action PRESS, no button, no modifiers, position 0, 0); NULL allocator = default. */
GHOSTTY_API GhosttyResult ghostty_mouse_event_new(const GhosttyAllocator *allocator,
                                                  GhosttyMouseEvent *event);
/* Frees an event; NULL is ignored. */
GHOSTTY_API void ghostty_mouse_event_free(GhosttyMouseEvent event);
GHOSTTY_API void ghostty_mouse_event_set_action(GhosttyMouseEvent event, GhosttyMouseAction action);
GHOSTTY_API GhosttyMouseAction ghostty_mouse_event_get_action(GhosttyMouseEvent event);
GHOSTTY_API void ghostty_mouse_event_set_button(GhosttyMouseEvent event, GhosttyMouseButton button);
/* No button: a motion event without a button held. */
GHOSTTY_API void ghostty_mouse_event_clear_button(GhosttyMouseEvent event);
/* True when a button is set; stores it in out_button when that is not NULL. */
GHOSTTY_API bool ghostty_mouse_event_get_button(GhosttyMouseEvent event,
                                                GhosttyMouseButton *out_button);
GHOSTTY_API void ghostty_mouse_event_set_mods(GhosttyMouseEvent event, GhosttyMods mods);
GHOSTTY_API GhosttyMods ghostty_mouse_event_get_mods(GhosttyMouseEvent event);
GHOSTTY_API void ghostty_mouse_event_set_position(GhosttyMouseEvent event,
                                                  GhosttyMousePosition position);
GHOSTTY_API GhosttyMousePosition ghostty_mouse_event_get_position(GhosttyMouseEvent event);

/* ---- Encoder ---- */

/* A new encoder: tracking NONE, format X10, no size (1-pixel cells), no button held, no
 * last-cell tracking. NULL allocator = default. */
GHOSTTY_API GhosttyResult ghostty_mouse_encoder_new(const GhosttyAllocator *allocator,
                                                    GhosttyMouseEncoder *encoder);
/* Frees an encoder; NULL is ignored. */
GHOSTTY_API void ghostty_mouse_encoder_free(GhosttyMouseEncoder encoder);
/* Sets one option from the value value points to; a NULL value or an unknown option does
 * nothing. */
GHOSTTY_API void ghostty_mouse_encoder_setopt(GhosttyMouseEncoder encoder,
                                              GhosttyMouseEncoderOption option, const void *value);
/* Copies the terminal's current mouse tracking mode and format (its DEC modes 9/1000/1002/1003 and
 * 1005/1006/1015/1016; the highest set wins). Leaves the size and the held-button state alone. */
GHOSTTY_API void ghostty_mouse_encoder_setopt_from_terminal(GhosttyMouseEncoder encoder,
                                                            GhosttyTerminal terminal);
/* Forgets the last reported cell (motion deduplication). NULL is ignored. */
GHOSTTY_API void ghostty_mouse_encoder_reset(GhosttyMouseEncoder encoder);
/* Encodes event. Success with *out_len = 0 when the active mode does not report it. When out_buf
 * is NULL or smaller than the report, returns GHOSTTY_OUT_OF_SPACE with *out_len = the bytes
 * needed (reports are at most 32 bytes). */
GHOSTTY_API GhosttyResult ghostty_mouse_encoder_encode(GhosttyMouseEncoder encoder,
                                                       GhosttyMouseEvent event, char *out_buf,
                                                       size_t out_buf_size, size_t *out_len);

#ifdef __cplusplus
}
#endif

#endif /* GHOSTTY_VT_MOUSE_H */

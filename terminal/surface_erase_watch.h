// Watching a program's output for an erase of the whole screen (a `cls` or a
// `clear`), so that a view holding restored lines above the new output lets them
// go as the erase clears the new output. Recognised forms:
//   - ED 2 or ED 3 (erase the display, erase the scrollback);
//   - the cursor sent home, then ED 0, or every row of the screen erased in turn
//     (EL 0 or EL 2, then a line feed) with nothing written: how Wine's console
//     host sends `cls`.
// A console host's ordinary update homes the cursor too, but writes text before
// it has erased every row, and its start-up clear comes before the program
// wrote anything: neither counts.
#pragma once
#include "qor_core/base/base_inc.h"

enum : u32 {
  SURFACE_ERASE_PARAMS = 2,     // CSI parameters kept (the rest are ignored)
  SURFACE_ERASE_PARAM_MAX = 9999,
};

// The watcher's own view of the escape syntax, kept across feeds.
enum : u8 {
  EraseScan_Ground = 0,
  EraseScan_Escape = 1,
  EraseScan_Csi = 2,
  EraseScan_String = 3,         // OSC, DCS, SOS, PM, APC: up to BEL or ST
  EraseScan_StringEscape = 4,   // ESC inside a string (ST's first byte)
};

struct SurfaceEraseWatch {
  u8 scan;                      // EraseScan_*
  u8 csi_private;               // the CSI had a private marker or an intermediate
  u8 param_count;               // parameters started (0: none written)
  u16 params[SURFACE_ERASE_PARAMS];
  b32 text_seen;                // the program wrote text since the watch began
  b32 from_home;                // the cursor went home and nothing was written since
  b32 row_erased;               // the cursor's row was erased since the run reached it
  u32 rows_erased;              // rows erased in turn since the cursor went home
};

// Starts watching a new program's output: nothing written, no erase under way.
void surface_erase_watch_reset(SurfaceEraseWatch *watch);
// Follows one byte of output on a screen of `rows` rows; 1 when the byte completes
// an erase of the whole screen after the program wrote text.
b32 surface_erase_watch_byte(SurfaceEraseWatch *watch, u8 byte, u32 rows);

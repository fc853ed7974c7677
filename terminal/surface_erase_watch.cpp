// Watching output for an erase of the whole screen (see the header for the forms).
#include "terminal/surface_erase_watch.h"

void surface_erase_watch_reset(SurfaceEraseWatch *watch) {
  if (watch) *watch = SurfaceEraseWatch{};
}

// Any other cursor move or write ends a run of erased rows from home.
static void erase_watch_leave_home(SurfaceEraseWatch *watch) {
  watch->from_home = 0;
  watch->row_erased = 0;
  watch->rows_erased = 0;
}

static b32 erase_watch_csi_final(SurfaceEraseWatch *watch, u8 final_byte, u32 rows) {
  if (watch->csi_private) return 0;
  u32 p0 = watch->param_count >= 1 ? watch->params[0] : 0;
  u32 p1 = watch->param_count >= 2 ? watch->params[1] : 0;
  switch (final_byte) {
    case 'J':
      // ED 0 from home reaches every row; ED 1 leaves the rows below the cursor.
      if (p0 == 2 || p0 == 3 || (p0 == 0 && watch->from_home)) return watch->text_seen;
      return 0;
    case 'K':
      if (!watch->from_home || (p0 != 0 && p0 != 2)) return 0;
      watch->row_erased = 1;
      return watch->text_seen && rows && watch->rows_erased + 1 >= rows;
    case 'H':
    case 'f':
      erase_watch_leave_home(watch);
      watch->from_home = p0 <= 1 && p1 <= 1;
      return 0;
    case 'm':   // colours move nothing
      return 0;
    default:
      erase_watch_leave_home(watch);
      return 0;
  }
}

static void erase_watch_ground(SurfaceEraseWatch *watch, u8 byte) {
  if (byte == '\n' || byte == 0x0B || byte == 0x0C) {
    // A row erased whole, then the next one: the run goes on.
    if (watch->from_home && watch->row_erased) {
      watch->rows_erased += 1;
      watch->row_erased = 0;
    } else {
      erase_watch_leave_home(watch);
    }
    return;
  }
  if (byte == 0x08 || byte == 0x09) {
    erase_watch_leave_home(watch);
    return;
  }
  if (byte < 0x20 || byte == 0x7F) return;   // CR, BEL and the rest move no row
  watch->text_seen = 1;
  erase_watch_leave_home(watch);
}

b32 surface_erase_watch_byte(SurfaceEraseWatch *watch, u8 byte, u32 rows) {
  if (!watch) return 0;
  if (byte == 0x18 || byte == 0x1A) {
    watch->scan = EraseScan_Ground;
    return 0;
  }
  switch (watch->scan) {
    case EraseScan_Ground:
      if (byte == 0x1B) watch->scan = EraseScan_Escape;
      else erase_watch_ground(watch, byte);
      return 0;
    case EraseScan_Escape:
      if (byte == '[') {
        watch->scan = EraseScan_Csi;
        watch->csi_private = 0;
        watch->param_count = 0;
        for (u32 i = 0; i < SURFACE_ERASE_PARAMS; i += 1) watch->params[i] = 0;
      } else if (byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_') {
        watch->scan = EraseScan_String;
      } else if (byte == 0x1B) {
        // a new escape begins
      } else if (byte >= 0x30 && byte <= 0x7E) {
        watch->scan = EraseScan_Ground;
        // Saving the cursor and the keypad modes move nothing; the rest may.
        if (byte != '7' && byte != '=' && byte != '>') erase_watch_leave_home(watch);
      }
      return 0;
    case EraseScan_Csi:
      if (byte >= '0' && byte <= '9') {
        if (watch->param_count == 0) watch->param_count = 1;
        u32 index = watch->param_count - 1u;
        if (index < SURFACE_ERASE_PARAMS) {
          u32 value = (u32)watch->params[index] * 10u + (u32)(byte - '0');
          watch->params[index] = (u16)(value > SURFACE_ERASE_PARAM_MAX ? SURFACE_ERASE_PARAM_MAX : value);
        }
      } else if (byte == ';' || byte == ':') {
        if (watch->param_count == 0) watch->param_count = 1;
        if (watch->param_count < 255) watch->param_count += 1;
      } else if ((byte >= 0x3C && byte <= 0x3F) || (byte >= 0x20 && byte <= 0x2F)) {
        watch->csi_private = 1;
      } else if (byte >= 0x40 && byte <= 0x7E) {
        watch->scan = EraseScan_Ground;
        return erase_watch_csi_final(watch, byte, rows);
      } else if (byte == 0x1B) {
        watch->scan = EraseScan_Escape;
      }
      return 0;
    case EraseScan_String:
      if (byte == 0x07) watch->scan = EraseScan_Ground;
      else if (byte == 0x1B) watch->scan = EraseScan_StringEscape;
      return 0;
    case EraseScan_StringEscape:
      // ST ends the string; any other escape ends it too and begins anew.
      if (byte == '\\') {
        watch->scan = EraseScan_Ground;
        return 0;
      }
      watch->scan = EraseScan_Escape;
      return surface_erase_watch_byte(watch, byte, rows);
    default:
      watch->scan = EraseScan_Ground;
      return 0;
  }
}

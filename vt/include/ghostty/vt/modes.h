/* ghostty/vt/modes.h: terminal mode identifiers.
 *
 * A GhosttyMode packs the mode number in bits 0..14 and sets bit 15 for ANSI modes (SM/RM);
 * DEC private modes (DECSET/DECRST) leave it clear. Query a mode with ghostty_terminal_get
 * (GHOSTTY_TERMINAL_DATA_MODE) and a GhosttyTerminalModeConfig. Known DEC modes include 1, 6, 7,
 * 9, 12, 25, 45, 47, 66, 1000, 1002, 1003, 1004, 1005, 1006, 1015, 1016, 1047, 1048, 1049, 2004,
 * 2026, 2027, 2031; ANSI modes 4 (IRM) and 20 (LNM). */
#ifndef GHOSTTY_VT_MODES_H
#define GHOSTTY_VT_MODES_H

#include "ghostty/vt/result.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef uint16_t GhosttyMode;

static inline GhosttyMode ghostty_mode_new(uint16_t value, bool ansi) {
  return (GhosttyMode)((value & 0x7FFF) | ((uint16_t)(ansi ? 1 : 0) << 15));
}
static inline uint16_t ghostty_mode_value(GhosttyMode mode) { return (uint16_t)(mode & 0x7FFF); }
static inline bool ghostty_mode_ansi(GhosttyMode mode) { return (mode >> 15) != 0; }

/* DECRQM answer states. */
typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_MODE_REPORT_NOT_RECOGNIZED = 0,
  GHOSTTY_MODE_REPORT_SET = 1,
  GHOSTTY_MODE_REPORT_RESET = 2,
  GHOSTTY_MODE_REPORT_PERMANENTLY_SET = 3,
  GHOSTTY_MODE_REPORT_PERMANENTLY_RESET = 4,
  GHOSTTY_MODE_REPORT_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttyModeReportState;

#ifdef __cplusplus
}
#endif

#endif /* GHOSTTY_VT_MODES_H */

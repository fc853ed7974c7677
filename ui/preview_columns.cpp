// Columns of characters on a monospace grid, as the terminal counts them: the
// text views (the viewer, the diff view) place their characters by them.
#include "ui/preview_text.h"
#include "vt/src/unicode/vt_unicode.h"

u32 preview_codepoint_columns(u32 codepoint) { return codepoint >= 0x1100 && vtu_width(codepoint) == 2 ? 2 : 1; }

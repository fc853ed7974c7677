// Seam: the settings' row widgets (with their ellipsis) come with the menus
// work. Until then a text is drawn whole (its card clips it) and one line says so.
#include "overlays/finder.h"

String8 settings_text_ellipsize(Arena *arena, FontTag font, f32 size, String8 text, f32 max_width) {
  static b32 logged;
  if (!logged) {
    logged = 1;
    log_printf("[finder] text ellipsis not available yet; titles are clipped\n");
  }
  return text;
}

// Seam: the chrome draws badges (settings_draw_badge). Until it lands a badge
// draws nothing; the first call says so in the run log.
#include "overlays/settings_widgets.h"

void settings_draw_badge(Vec4F32 r, String8 label, Vec4F32 colour, FontTag font, f32 s, f32 a) {
  static b32 said;
  if (!said) {
    said = 1;
    log_printf("[overlays] settings_draw_badge is not built yet: badges are not drawn\n");
  }
}

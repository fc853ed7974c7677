// Seam: the chrome draws shell pictures (profile_icon_draw). Until it lands no
// picture is drawn and rows show their badge instead.
#include "overlays/overlay_paint.h"

b32 profile_icon_draw(u64 texture, u32 width, u32 height, Vec4F32 box, f32 alpha) { return 0; }

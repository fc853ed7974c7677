// Background rendering with the colours of a theme.
#include "appearance/bgshader_win32_internal.h"
#include "appearance/theme.h"

// Takes the theme's background, foreground and ansi entries 4 and 2 and passes them, with the
// other arguments unchanged, to bgshader_render_colors.
RenderTexture *bgshader_render(Vec4F32 rect, f32 time_delta, f32 time, f32 opacity, Theme theme, Vec2F32 pointer,
                               u64 frame_counter) {
  return bgshader_render_colors(rect, time_delta, time, opacity, theme.bg, theme.fg, theme.ansi[4], theme.ansi[2],
                                pointer, frame_counter);
}

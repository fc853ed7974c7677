// Seam: the sidebar's Files tab is not built yet. Each call does nothing and
// reports nothing consumed; the Files work replaces this file.
#include "agents/sidebar.h"

static void files_pending_note(void) {
  static u32 noted;
  if (!noted++) log_printf("[sidebar] the Files tab is not built yet\n");
}

void sidebar_files_open_root(SidebarState *sb) { files_pending_note(); }
void sidebar_files_release(SidebarState *sb) {}
void sidebar_files_update(SidebarState *sb) {}
b32 sidebar_files_busy(SidebarState *sb) { return 0; }
b32 sidebar_files_key(SidebarState *sb, KeyCode key, b32 ctrl, b32 shift) { return 0; }
b32 sidebar_files_click(SidebarState *sb, RectF32 sidebar, f32 s, Vec2F32 p) { return 1; }
void sidebar_files_swallow_char(SidebarState *sb, u32 codepoint) {}
f32 sidebar_files_content_height(SidebarState *sb, f32 s) { return 0; }

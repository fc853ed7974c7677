// The pane duties of the monitor that the tab strips read: each tab's width
// planned from its measured title, and the terminal's progress report.
#include "workspace/chrome.h"
#include "workspace/workspace_tab_title.h"
#include <math.h>

// The title's room is the width less the title's inset and the close button's
// reserve (and a pixel for the drawer's rounding of the title's left edge).
f32 pane_tab_width_for(f32 title_width, f32 s, b32 dot) {
  f32 wanted = title_width + pane_tab_title_left(s, dot) + pane_tab_title_right_reserve(s) + 1;
  return min_of(240 * s, max_of(112 * s, ceilf(wanted)));
}

static f32 tab_scale(Workspace *ws) {
  if (ws->font.ui_scale > 0) return ws->font.ui_scale;
  return ws->frame_ui_scale > 0 ? ws->frame_ui_scale : 1;
}

static u32 title_hash(String8 text) {
  u32 h = 2166136261u;
  for (u64 i = 0; i < text.size; i += 1) h = (h ^ text.str[i]) * 16777619u;
  return h;
}

void pane_tab_update(Workspace *ws, Pane *pane) {
  WorkspaceHost *host = workspace_host();
  if (pane->surface && host->surface_progress) host->surface_progress(pane->surface, &pane->progress_value, &pane->progress_state);
  if (pane->closing) return;
  f32 s = tab_scale(ws);
  // The agent dot takes room before the title: a dot that comes or goes plans again.
  b32 dot = pane_tab_shows_agent_dot(pane->agent_state, pane->agent_attention);
  u32 hash = title_hash(pane->display_title) ^ (dot ? 0x9E3779B9u : 0u);
  b32 first = pane->tab_title_scale == 0;
  if (!first && pane->tab_title_hash == hash && pane->tab_title_scale == s) return;
  pane->tab_title_hash = hash;
  pane->tab_title_scale = s;
  pane->tab_title_width = chrome_text_width(ws->tab_font_tag, floorf(11 * s), pane->display_title);
  pane->tab_width.target = pane_tab_width_for(pane->tab_title_width, s, dot);
  if (first) {
    pane->tab_width.value = pane->tab_width.target;
    pane->tab_width.velocity = 0;
    pane->tab_opacity.value = pane->tab_opacity.target;
    pane->tab_opacity.velocity = 0;
  }
}

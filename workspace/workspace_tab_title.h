// Where a tab's title lies inside its tab, shared by the tab-width plan and the
// tab drawer so that a tab planned for a title shows that title whole.
#pragma once
#include "qor_core/base/base_inc.h"

// The title starts after the shell picture (and the agent dot, when shown) and
// ends before the close button's place: the title's left edge from the tab's
// left, and the room kept at the tab's right for the close button.
inline f32 pane_tab_title_left(f32 s, b32 dot) { return (dot ? 18 : 8) * s + 18 * s; }
inline f32 pane_tab_title_right_reserve(f32 s) { return 28 * s + 5 * s; }

// The agent dot shows a working, waiting or finished agent, and also an idle
// one whose alert the user has not looked at yet.
inline b32 pane_tab_shows_agent_dot(u32 agent_state, u32 attention) { return agent_state != 0 || attention != 0; }

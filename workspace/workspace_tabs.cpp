// Tab strip layout, hit tests and scrolling, and the motion tests.
#include "workspace/workspace_tabs.h"
#include <math.h>

// Lays out the tabs of a panel's strip, finds what lies under a point, scrolls the strip and
// follows a dragged tab to its dock zone. Hit tests, scroll steps and drag code each run
// tabs_layout afresh; besides filling its result, it updates the tab_slot of the panes it places,
// which lets a tab slide when its place changes. Drags share ws->tab_drag: tabs_drag_begin fills
// it, tabs_drag_update sets the zone and insert index, and tabs_layout reads them to show the new
// order. Two tests at the end tell whether the workspace still moves.
static f32 tabs_ui_scale(Workspace *ws) {
  if (ws->font.ui_scale > 0) return ws->font.ui_scale;
  if (ws->frame_ui_scale > 0) return ws->frame_ui_scale;
  return 1;
}

// The width a pane's tab is laid out with; 0 when the tab takes no part.
static f32 tab_width_of(Pane *pane, b32 take_part_test) {
  f32 w = max_of(0.f, pane->tab_width.value);
  // A closing tab keeps its place down to one pixel, so its neighbours close up gradually instead
  // of jumping.
  if (pane->closing) return (!take_part_test || w >= 1) ? w : 0;
  // A tab whose width has not grown yet is laid out at its planned width: value 0 with target 112
  // gives 112.
  if (w < 3 && pane->tab_width.target > 0) w = pane->tab_width.target;
  return (!take_part_test || w >= 3) ? w : 0;
}

// Result rectangles are in the strip's unzoomed coordinates. A null workspace or panel, or a panel
// without panes, yields a zeroed layout.
TabStripLayout *tabs_layout(TabStripLayout *out, Workspace *ws, Panel *panel, f32 s) {
  memset(out, 0, sizeof(*out));
  if (!ws || !panel || panel->pane_count == 0) return out;
  RectF32 strip = panel->tab_strip_rect;
  out->strip = strip;
  TabDragState *drag = &ws->tab_drag;
  b32 reorder = drag->state == 1 && drag->zone == DockZone_Strip && drag->target_panel_id == panel->id;

  // One entry more than the strip shows: a tab dragged in from another panel joins up to
  // TAB_STRIP_MAX of the panel's own.
  u32 order[TAB_STRIP_MAX + 1], source[TAB_STRIP_MAX + 1], n = 0;
  u32 limit = min_of(panel->pane_count, (u32)TAB_STRIP_MAX);
  if (reorder) {
    u32 others[TAB_STRIP_MAX], other_index[TAB_STRIP_MAX], other_count = 0;
    s32 c = -1;
    for (u32 i = 0; i < limit; i += 1) {
      if (panel->pane_ids[i] == drag->pane_id) {
        c = (s32)i;
        continue;
      }
      others[other_count] = panel->pane_ids[i];
      other_index[other_count++] = i;
    }
    // insert_index counts the dragged tab in its old place, so an index past that place drops by
    // one once the tab is taken out. With A B C D, dragging B to index 3 gives d = 2 and the order
    // A C B D.
    u32 d = drag->insert_index;
    if (c >= 0 && d > (u32)c) d -= 1;
    d = min_of(d, other_count);
    for (u32 i = 0; i < d; i += 1) order[n] = others[i], source[n++] = other_index[i];
    order[n] = drag->pane_id, source[n++] = c >= 0 ? (u32)c : d;
    for (u32 i = d; i < other_count; i += 1) order[n] = others[i], source[n++] = other_index[i];
  } else {
    for (u32 i = 0; i < limit; i += 1) order[n] = panel->pane_ids[i], source[n++] = i;
  }

  // 6 is the left inset; 40 is the gap of 2 and the 38 of the new-tab and launcher buttons placed
  // after the last tab.
  f32 content = 6 * s + 40 * s;
  for (u32 i = 0; i < n; i += 1) {
    Pane *pane = workspace_find_pane(ws, order[i]);
    f32 w = pane ? tab_width_of(pane, 1) : 0;
    if (w > 0) content += w + 3 * s;
  }
  f32 avail = max_of(0.f, strip.x1 - strip.x0);
  out->overflow = content > avail;
  // On overflow the two arrows cover the last 40 units, so the content must scroll clear of them.
  // At scale 1, three tabs of 112 make 46 + 345 = 391; a strip of 300 then scrolls by up to 391 -
  // 260 = 131.
  out->max_scroll = out->overflow ? max_of(0.f, content - max_of(0.f, avail - 40 * s)) : 0;

  b32 anim = ws->panel_animations;
  f32 x = strip.x0 + 6 * s - panel->tab_scroll;
  for (u32 i = 0; i < n && out->count < TAB_STRIP_MAX; i += 1) {
    Pane *pane = workspace_find_pane(ws, order[i]);
    if (!pane) continue;
    f32 w = tab_width_of(pane, 1);
    if (w <= 0) continue;
    u32 e = out->count++;
    b32 dragged = drag->state == 1 && pane->id == drag->pane_id;
    out->pane_ids[e] = pane->id;
    out->source_index[e] = source[i];
    out->dragged[e] = dragged;
    out->slots[e] = rect_make(x, strip.y0, x + w, strip.y1);
    // The scroll is added back, so p stays the same while the strip scrolls and scrolling starts
    // no slide.
    f32 p = x - strip.x0 + panel->tab_scroll;
    PaneTabSlot *slot = &pane->tab_slot;
    // last_pos was measured in another panel's strip, so it cannot serve as the start of a slide
    // here.
    if (slot->last_panel_id != panel->id) {
      slot->offset = Spring{0, 0, 0, 600, 49};
    } else if (anim && !dragged) {
      // Adding the change of place keeps the tab where it was drawn, and the offset then carries
      // the slide: moving from 121 to 6 adds 115. Outside a drag, the layout just after it or a
      // running slide, tabs follow their places directly. Running the layout twice adds nothing,
      // since last_pos already equals p.
      b32 moving = fabsf(slot->offset.position - slot->offset.target) >= 0.1f || fabsf(slot->offset.velocity) >= 0.1f;
      if (drag->state || slot->last_drag || moving) slot->offset.position += slot->last_pos - p;
    }
    slot->last_pos = p;
    slot->last_panel_id = panel->id;
    slot->last_drag = drag->state == 1;
    if (!anim || dragged) {
      slot->offset.position = 0;
      slot->offset.velocity = 0;
    }
    f32 left = x + slot->offset.position;
    // In its own strip the dragged tab follows the pointer but stays inside the strip, while slots
    // keeps the place it would drop into. The distance is stored as the offset, so on release the
    // tab slides from where it was held.
    if (dragged && reorder && drag->source_panel_id == panel->id) {
      left = drag->pointer.x - drag->grab_offset_x;
      f32 hi = max_of(strip.x0, strip.x1 - w);
      left = left < strip.x0 ? strip.x0 : left > hi ? hi : left;
      if (anim) slot->offset.position = left - x;
    }
    out->tabs[e] = rect_make(left, strip.y0, left + w, strip.y1);
    // The 28 matches the first part of pane_tab_title_right_reserve; change both together or
    // planned titles run under the button.
    out->close[e] = rect_make(left + w - 28 * s, strip.y0, left + w - 4 * s, strip.y1);
    x += w + 3 * s;
  }
  out->scroll_right_place = rect_make(strip.x1 - 20 * s, strip.y0, strip.x1, strip.y1);
  out->scroll_left_place = rect_make(strip.x1 - 40 * s, strip.y0, strip.x1 - 20 * s, strip.y1);
  if (out->overflow) {
    out->scroll_left = out->scroll_left_place;
    out->scroll_right = out->scroll_right_place;
  }
  f32 g = x + 2 * s;
  out->new_tab = rect_make(g, strip.y0 + 4 * s, g + 20 * s, strip.y1 - 4 * s);
  out->launcher = rect_make(g + 21 * s, strip.y0 + 4 * s, g + 38 * s, strip.y1 - 4 * s);
  out->new_tab_group = rect_make(g, strip.y0, g + 38 * s, strip.y1);
  return out;
}

// Returns a TabHit value. The output pointers may be null and are left untouched on TabHit_None;
// for a button the pane id and source index are 0.
u32 tabs_hit_test(Workspace *ws, Vec2F32 point, u32 *panel_id, u32 *pane_id, u32 *source_index) {
  if (!ws || !ws->show_tab_bar || !workspace_point_in_rect(ws->viewport, point)) return TabHit_None;
  f32 s = tabs_ui_scale(ws);
  TabStripLayout strip;
  for (u32 i = 0; i < ws->panel_count; i += 1) {
    Panel *panel = &ws->panels[i];
    if (panel->pane_count == 0 || panel->closing || !workspace_point_in_rect(panel->current_rect, point)) continue;
    // The panel is found by where it is drawn, but its strip is laid out unzoomed, so the point is
    // mapped back first.
    Vec2F32 q = panel_unzoom_point(panel, point);
    if (!workspace_point_in_rect(panel->tab_strip_rect, q)) continue;
    tabs_layout(&strip, ws, panel, s);
    u32 hit = TabHit_None;
    // Buttons are tested before tabs because scrolled tabs can lie beneath the arrows.
    if (strip.overflow && (workspace_point_in_rect(strip.scroll_left, q) || workspace_point_in_rect(strip.scroll_left_place, q))) hit = TabHit_ScrollLeft;
    else if (strip.overflow && (workspace_point_in_rect(strip.scroll_right, q) || workspace_point_in_rect(strip.scroll_right_place, q))) hit = TabHit_ScrollRight;
    else if (workspace_point_in_rect(strip.new_tab, q)) hit = TabHit_NewTab;
    else if (workspace_point_in_rect(strip.launcher, q)) hit = TabHit_Launcher;
    if (hit) {
      if (panel_id) *panel_id = panel->id;
      if (pane_id) *pane_id = 0;
      if (source_index) *source_index = 0;
      return hit;
    }
    for (u32 e = 0; e < strip.count; e += 1) {
      if (!workspace_point_in_rect(strip.tabs[e], q)) continue;
      if (panel_id) *panel_id = panel->id;
      if (pane_id) *pane_id = strip.pane_ids[e];
      if (source_index) *source_index = strip.source_index[e];
      return workspace_point_in_rect(strip.close[e], q) ? TabHit_Close : TabHit_Tab;
    }
  }
  return TabHit_None;
}

// Moves the target alone, by 140 scaled units a step; tabs_scroll_step limits it and brings the
// strip there. An unknown panel id falls back to the active panel.
void tabs_scroll(Workspace *ws, u32 panel_id, s32 steps) {
  Panel *panel = workspace_find_panel(ws, panel_id);
  if (!panel) panel = workspace_active_panel(ws);
  if (!panel) return;
  panel->tab_scroll_target += (f32)steps * 140 * tabs_ui_scale(ws);
}

b32 tabs_wheel(Workspace *ws, Vec2F32 point, Vec2F32 delta) {
  if (!ws || !ws->show_tab_bar) return 0;
  for (u32 i = 0; i < ws->panel_count; i += 1) {
    Panel *panel = &ws->panels[i];
    if (panel->pane_count == 0 || panel->closing || !workspace_point_in_rect(panel->tab_strip_rect, point)) continue;
    // No limit is applied here; over a strip that does not overflow, tabs_scroll_step puts the
    // target back to 0.
    panel->tab_scroll_target += (delta.y != 0 ? -delta.y : delta.x) * 0.75f;
    return 1;
  }
  return 0;
}

// Both values are limited again at each step, because max_scroll shrinks when tabs close or the
// strip widens. The layout can run first, as max_scroll does not depend on the scroll.
void tabs_scroll_step(Workspace *ws, Panel *panel, f32 s, f32 dt) {
  TabStripLayout strip;
  tabs_layout(&strip, ws, panel, s);
  f32 m = strip.max_scroll;
  panel->tab_scroll_target = panel->tab_scroll_target < 0 ? 0 : min_of(panel->tab_scroll_target, m);
  panel->tab_scroll = panel->tab_scroll < 0 ? 0 : min_of(panel->tab_scroll, m);
  if (ws->panel_animations) {
    // Exponential approach, independent of the frame rate: at dt = 1/60 it covers 1 - e^(-1/3),
    // about 28%, of the remaining distance.
    panel->tab_scroll += (panel->tab_scroll_target - panel->tab_scroll) * (1 - expf(-20 * max_of(0.f, dt)));
  } else {
    panel->tab_scroll = panel->tab_scroll_target;
  }
  // The approach never quite arrives by itself, so the last tenth of a pixel is snapped.
  if (fabsf(panel->tab_scroll_target - panel->tab_scroll) < 0.1f) panel->tab_scroll = panel->tab_scroll_target;
}

RectF32 tabs_dock_square(RectF32 *out, RectF32 r, f32 s, u32 zone) {
  // At scale 1 the squares are 46 wide and their centres 54 apart, leaving gaps of 8. A zone other
  // than the four sides gives the middle square.
  f32 cx = floorf((r.x0 + r.x1) * 0.5f), cy = floorf((r.y0 + r.y1) * 0.5f);
  f32 h = floorf(46 * s) * 0.5f, o = floorf(54 * s);
  if (zone == DockZone_Left) cx -= o;
  else if (zone == DockZone_Right) cx += o;
  else if (zone == DockZone_Up) cy -= o;
  else if (zone == DockZone_Down) cy += o;
  RectF32 sq = rect_make(cx - h, cy - h, cx + h, cy + h);
  if (out) *out = sq;
  return sq;
}

void tabs_drag_begin(Workspace *ws, u32 pane_id) {
  if (!ws) return;
  Pane *pane = workspace_find_pane(ws, pane_id);
  if (!pane || pane->closing) return;
  Panel *panel = workspace_find_panel(ws, pane->panel_id);
  if (!panel) return;
  TabStripLayout strip;
  // Must run before the drag state is reset and started, so the tab is measured in the strip as it
  // stood.
  tabs_layout(&strip, ws, panel, tabs_ui_scale(ws));
  TabDragState *drag = &ws->tab_drag;
  memset(drag, 0, sizeof(*drag));
  for (u32 e = 0; e < strip.count; e += 1) {
    if (strip.pane_ids[e] != pane_id) continue;
    drag->start_tab_x0 = strip.slots[e].x0;
    drag->tab_width = rect_w(strip.slots[e]);
    // Half the width centres the tab under the pointer. A pane without a slot keeps width and
    // offset 0.
    drag->grab_offset_x = drag->tab_width * 0.5f;
  }
  drag->state = 1;
  drag->pane_id = pane_id;
  drag->source_panel_id = panel->id;
  drag->zone = DockZone_None;
  ws->drag_kind = WorkspaceDrag_Tab;
  ws->drag_id = pane_id;
  ws->drag_active = 1;
}

// Tests from the most specific place outwards: strips, the workspace's outer edges, then the panel
// under the pointer with its strip, its dock squares and finally its centre.
void tabs_drag_update(Workspace *ws, Vec2F32 point) {
  if (!ws || ws->tab_drag.state != 1) return;
  TabDragState *drag = &ws->tab_drag;
  f32 s = tabs_ui_scale(ws);
  drag->pointer = point;
  b32 in_strip = 0;
  if (ws->show_tab_bar) {
    for (u32 i = 0; i < ws->panel_count && !in_strip; i += 1) {
      in_strip = !ws->panels[i].closing && workspace_point_in_rect(ws->panels[i].tab_strip_rect, point);
    }
  }
  RectF32 a = ws->viewport;
  // A strip reaching the workspace's edge wins over the outer zones; otherwise its end tabs could
  // not be reordered within those 36 pixels.
  if (!in_strip) {
    if (point.x <= a.x0 + 36) {
      drag->zone = DockZone_OuterLeft;
      drag->dock = rect_make(a.x0, a.y0, a.x0 + (a.x1 - a.x0) * 0.5f, a.y1);
      return;
    }
    if (point.x >= a.x1 - 36) {
      drag->zone = DockZone_OuterRight;
      drag->dock = rect_make(a.x0 + (a.x1 - a.x0) * 0.5f, a.y0, a.x1, a.y1);
      return;
    }
  }
  Panel *target = 0;
  for (u32 i = 0; i < ws->panel_count; i += 1) {
    Panel *p = &ws->panels[i];
    // A panel fading out is about to be removed: a tab dropped into it would vanish with it.
    if (p->pane_count && !p->closing && workspace_point_in_rect(p->current_rect, point)) {
      target = p;
      break;
    }
  }
  if (!target) {
    drag->zone = DockZone_None;
    return;
  }
  drag->target_panel_id = target->id;
  if (ws->show_tab_bar && workspace_point_in_rect(target->tab_strip_rect, point)) {
    // A full panel refuses a foreign tab, but reordering its own adds no pane.
    if (target->id != drag->source_panel_id && target->pane_count >= PANEL_MAX_PANES) {
      drag->zone = DockZone_None;
      return;
    }
    drag->zone = DockZone_Strip;
    // The middle of the dragged tab decides, not the pointer itself.
    f32 m = point.x - drag->grab_offset_x + drag->tab_width * 0.5f;
    f32 x = target->tab_strip_rect.x0 + 6 * s - target->tab_scroll;
    u32 index = target->pane_count;
    for (u32 i = 0; i < target->pane_count; i += 1) {
      Pane *pane = workspace_find_pane(ws, target->pane_ids[i]);
      if (!pane) continue;
      f32 w = tab_width_of(pane, 0);
      // The tab goes before the first other tab whose middle lies right of m. With 100-wide tabs
      // at 6, 109 and 212 the middles are 56, 159 and 262, so m = 170 gives index 2.
      if (pane->id != drag->pane_id && x + w * 0.5f > m) {
        index = i;
        break;
      }
      x += 3 * s + w;
    }
    drag->insert_index = index;
    TabStripLayout strip;
    // Needs the target, zone and index set above: the layout then holds the new order, and the
    // dragged tab's slot is the place to highlight.
    tabs_layout(&strip, ws, target, s);
    RectF32 strip_rect = target->tab_strip_rect;
    for (u32 e = 0; e < strip.count; e += 1) {
      if (strip.pane_ids[e] == drag->pane_id) {
        drag->dock = rect_make(strip.slots[e].x0, strip_rect.y0 + 2 * s, strip.slots[e].x1, strip_rect.y1 - 1);
        return;
      }
    }
    Pane *dragged = workspace_find_pane(ws, drag->pane_id);
    f32 w = dragged ? max_of(24 * s, dragged->tab_width.value) : 90 * s;
    drag->dock = rect_make(x, strip_rect.y0 + 2 * s, x + w, strip_rect.y1 - 1);
    return;
  }
  static const u32 zones[4] = {DockZone_Up, DockZone_Down, DockZone_Left, DockZone_Right};
  RectF32 c = target->current_rect;
  f32 mx = (c.x0 + c.x1) * 0.5f, my = (c.y0 + c.y1) * 0.5f;
  for (u32 i = 0; i < 4; i += 1) {
    RectF32 sq = tabs_dock_square(0, target->content_rect, s, zones[i]);
    if (!workspace_point_in_rect(sq, point)) continue;
    drag->zone = zones[i];
    if (zones[i] == DockZone_Up) drag->dock = rect_make(c.x0, c.y0, c.x1, my);
    else if (zones[i] == DockZone_Down) drag->dock = rect_make(c.x0, my, c.x1, c.y1);
    else if (zones[i] == DockZone_Left) drag->dock = rect_make(c.x0, c.y0, mx, c.y1);
    else drag->dock = rect_make(mx, c.y0, c.x1, c.y1);
    return;
  }
  // Anywhere else over the panel, even outside the middle square, means its centre.
  drag->zone = DockZone_Centre;
  drag->dock = c;
}

// Speed counts too: a spring passing through its target is not at rest.
static b32 spring_settled(const Spring *s, f32 e) { return fabsf(s->position - s->target) < e && fabsf(s->velocity) < e; }
static b32 approach_settled(const SpringApproach *s, f32 e) { return fabsf(s->value - s->target) < e && fabsf(s->velocity) < e; }
static b32 spring2_settled(const Spring2 *s, f32 e) {
  return fabsf(s->position_x - s->target_x) < e && fabsf(s->position_y - s->target_y) < e && fabsf(s->velocity_x) < e &&
         fabsf(s->velocity_y) < e;
}

// Any drag, closing item or unsettled spring among those tested counts, including fades, tab
// widths and the slides started by tabs_layout.
b32 workspace_is_animating(Workspace *ws) {
  if (ws->tab_drag.state || ws->divider_drag.active) return 1;
  if (!spring_settled(&ws->quake, 0.5f) || !spring_settled(&ws->column_scroll, 0.1f)) return 1;
  for (u32 i = 0; i < ws->panel_count; i += 1) {
    Panel *p = &ws->panels[i];
    if (p->closing || !approach_settled(&p->visibility, 0.01f) || !spring2_settled(&p->position, 0.1f) ||
        !spring2_settled(&p->size, 0.1f) || !spring_settled(&p->zoom, 0.001f)) {
      return 1;
    }
  }
  for (u32 i = 0; i < ws->pane_count; i += 1) {
    Pane *p = &ws->panes[i];
    if (p->closing || !approach_settled(&p->opacity, 0.01f) ||
        !spring_settled(&p->smooth_scroll, 0.01f) || !approach_settled(&p->tab_width, 0.5f) ||
        !spring_settled(&p->tab_slot.offset, 0.1f) || !approach_settled(&p->tab_opacity, 0.01f)) {
      return 1;
    }
  }
  return 0;
}

// A narrower test than workspace_is_animating: it ignores fades, zoom, quake and the panes' own
// springs, so whenever this is true that one is too.
b32 workspace_layout_in_motion(Workspace *ws) {
  if (ws->tab_drag.state || ws->divider_drag.active) return 1;
  if (!spring_settled(&ws->column_scroll, 0.1f)) return 1;
  for (u32 i = 0; i < ws->panel_count; i += 1) {
    Panel *p = &ws->panels[i];
    if (p->closing || !spring2_settled(&p->position, 0.1f) || !spring2_settled(&p->size, 0.1f)) return 1;
  }
  return 0;
}

// The tab drag overlay: the glowing dock rectangle where a drop would land, the
// five-zone compass over the target panel and the ghost of the dragged tab
// under the pointer. Reordering inside the tab's own strip shows nothing here:
// the strip itself shows the gap.
#include "workspace/workspace_draw.h"
#include "qor_core/draw/draw.h"
#include <math.h>

// Draws up to three layers while a tab is dragged: the dock rectangle, the compass over the target
// panel, and the ghost on top of both. The drag state supplies the zone, the springs and the
// pointer, and nothing is changed here. Rectangles are passed to the drawing calls as left, top,
// right and bottom in the four fields of a vector, and lengths are multiplied by the style's
// scale.
static Vec4F32 with_alpha(Vec4F32 c, f32 a) { return Vec4F32{c.x, c.y, c.z, a}; }
static Vec4F32 grown(Vec4F32 r, f32 d) { return Vec4F32{r.x - d, r.y - d, r.z + d, r.w + d}; }

static void overlay_dock_highlight(TabDragState *drag, const ChromeStyle *st) {
  if (drag->zone == DockZone_None || !drag->dock_springs_init) return;
  f32 s = st->scale;
  const Spring *e = drag->dock_springs;
  // The four springs are the left, top, right and bottom edges. They move separately and can
  // cross, so the smaller and larger of each pair are sorted out first.
  Vec4F32 r = {min_of(e[0].position, e[2].position), min_of(e[1].position, e[3].position),
               max_of(e[0].position, e[2].position), max_of(e[1].position, e[3].position)};
  if (r.z - r.x <= 2 || r.w - r.y <= 2) return;
  Vec4F32 cursor = st->theme.cursor;
  // A drop into a strip gets the final rectangle alone, without the two fainter ones beneath it.
  if (drag->zone != DockZone_Strip) {
    draw_rect(grown(r, 4 * s), with_alpha(cursor, 0.12f), 8 * s, 0, 6 * s);
    draw_rect(r, with_alpha(cursor, 0.18f), 6 * s, 0, 1);
  }
  draw_rect(r, with_alpha(cursor, 0.9f), 6 * s, drag->zone == DockZone_Strip ? 1.5f * s : 2 * s, 1);
}

static void overlay_compass(Panel *target, u32 zone, const ChromeStyle *st) {
  f32 s = st->scale;
  const Theme *t = &st->theme;
  RectF32 body = target->content_rect;
  f32 cx = floorf((body.x0 + body.x1) * 0.5f), cy = floorf((body.y0 + body.y1) * 0.5f);
  // Half the side of the backdrop: 54 + 46 * 0.65 = 83.9 at scale 1. The squares on it are placed
  // by tabs_dock_square, so the two have to be kept in agreement.
  f32 reach = floorf(54 * s) + floorf(46 * s) * 0.65f;
  draw_rect(Vec4F32{cx - reach, cy - reach, cx + reach, cy + reach}, with_alpha(t->bg_dark, 0.96f), 12 * s, 0, 1);
  static const u32 zones[5] = {DockZone_Centre, DockZone_Up, DockZone_Down, DockZone_Left, DockZone_Right};
  f32 bw = floorf(24 * s), bh = floorf(20 * s), inset = 1 * s;
  for (u32 i = 0; i < 5; i += 1) {
    u32 z = zones[i];
    b32 current = z == zone;
    RectF32 sq = tabs_dock_square(0, body, s, z);
    if (current) draw_rect(Vec4F32{sq.x0, sq.y0, sq.x1, sq.y1}, with_alpha(t->cursor, 0.22f), 7 * s, 0, 1);
    f32 mx = (sq.x0 + sq.x1) * 0.5f, my = (sq.y0 + sq.y1) * 0.5f;
    Vec4F32 box = {mx - bw * 0.5f, my - bh * 0.5f, mx + bw * 0.5f, my + bh * 0.5f};
    draw_rect(box, current ? Vec4F32{1, 1, 1, 0.85f} : with_alpha(t->fg_dim, 0.45f), 3 * s, 1 * s, 1);
    // Where the pane would go inside the box.
    Vec4F32 in = {box.x + inset, box.y + inset, box.z - inset, box.w - inset};
    f32 midx = (in.x + in.z) * 0.5f, midy = (in.y + in.w) * 0.5f;
    // A side zone fills half of the inner box: at scale 1 that box is 22 by 18, so Up fills 22 by
    // 9. The centre zone gets a small bar at the top left instead, 13.2 by 5.
    Vec4F32 part = in;
    if (z == DockZone_Up) part.w = midy;
    else if (z == DockZone_Down) part.y = midy;
    else if (z == DockZone_Left) part.z = midx;
    else if (z == DockZone_Right) part.x = midx;
    else part = Vec4F32{in.x, in.y, in.x + 0.55f * (box.z - box.x), in.y + 5 * s};
    draw_rect(part, current ? with_alpha(t->cursor, 0.9f) : with_alpha(t->fg_dim, 0.45f), 2 * s, 0, 1);
  }
}

static void overlay_ghost(Workspace *ws, TabDragState *drag, const ChromeStyle *st) {
  Pane *pane = workspace_find_pane(ws, drag->pane_id);
  if (!pane) return;
  f32 s = st->scale, R = floorf(11 * s);
  const Theme *t = &st->theme;
  String8 label = pane->display_title.size ? pane->display_title : str8_lit("Tab");
  // Without a recorded tab width the label decides, within 95 and 280 at scale 1: a text 100 wide
  // gives 148, one 20 wide gives 95.
  f32 w = drag->tab_width > 0 ? drag->tab_width
                              : min_of(280 * s, max_of(95 * s, 48 * s + chrome_text_width(st->text_font, R, label)));
  // Subtracting the grab offset keeps the point where the tab was gripped under the pointer.
  f32 x0 = drag->pointer.x - drag->grab_offset_x;
  f32 mid = drag->pointer.y - 4 * s, half = floorf(30 * s) * 0.5f;
  Vec4F32 ghost = {x0, mid - half, x0 + w, mid + half};
  // Both shadows are drawn before the ghost, so its body covers their middle.
  Vec4F32 shadow = grown(ghost, 4 * s);
  draw_rect(Vec4F32{shadow.x + 2, shadow.y + 6, shadow.z + 2, shadow.w + 6}, Vec4F32{0, 0, 0, 0.45f}, 8 * s, 0, 8 * s);
  Vec4F32 near = grown(ghost, 1 * s);
  draw_rect(Vec4F32{near.x + 1, near.y + 2, near.z + 1, near.w + 2}, Vec4F32{0, 0, 0, 0.35f}, 7 * s, 0, 3 * s);
  draw_rect(ghost, with_alpha(t->bg_dark, 0.95f), 7 * s, 0, 0);
  draw_rect(ghost, with_alpha(t->cursor, 0.9f), 7 * s, 1.5f * s, 0);

  f32 d = floorf(16 * s + 0.5f);
  f32 ix = floorf(x0 + 8 * s), iy = floorf((ghost.y + ghost.w - d) * 0.5f);
  RectF32 square = rect_make(ix, iy, ix + d, iy + d);
  ChromeIcon icon = {};
  if (st->icon_lookup) icon = st->icon_lookup(st->icon_context, pane);
  // The shell badge stands in when there is no icon texture or no way to draw one.
  if (icon.texture && st->icon_draw) {
    // Linear sampling applies to the icon alone, and the pop below has to match this push.
    draw_push_sampler_linear();
    st->icon_draw(square, icon, Vec4F32{1, 1, 1, 1});
    draw_pop_sampler();
  } else {
    settings_draw_badge(square, pane_shell_badge(pane), pane_shell_color(pane), st->text_font, s, 1);
  }

  // The label starts after the 8 unit margin, the 16 unit icon and a gap of 4, at scale 1.
  f32 lx = floorf(x0 + 28 * s);
  // On a very narrow ghost the right side could fall left of the label; the max then makes the
  // clip empty instead of inverted.
  draw_push_clip(Vec4F32{lx, ghost.y, max_of(lx, ghost.z - 8 * s), ghost.w});
  chrome_text()->draw(st->text_font, R, Vec2F32{lx, floorf(mid + R * 0.35f + 0.5f)}, t->fg, label);
  draw_pop_clip();
}

void workspace_draw_drag_overlay(Workspace *ws, const ChromeStyle *style) {
  if (!ws || !style) return;
  TabDragState *drag = &ws->tab_drag;
  // Nothing is drawn unless the drag state is 1.
  if (drag->state != 1) return;
  if (drag->zone == DockZone_Strip && drag->target_panel_id == drag->source_panel_id) return;
  overlay_dock_highlight(drag, style);
  Panel *target = workspace_find_panel(ws, drag->target_panel_id);
  // The compass needs a target panel that holds panes, and a strip drop has no zones to choose
  // from.
  if (drag->zone != DockZone_Strip && target && target->pane_count > 0) overlay_compass(target, drag->zone, style);
  overlay_ghost(ws, drag, style);
}

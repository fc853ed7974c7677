// The cursor trail step (corners placed, planned and stepped; sparks thrown
// and moved) and the drawing of the cursor quad.
#include "workspace/cursor_trail.h"
#include "workspace/pane_draw.h"
#include "qor_core/draw/draw.h"
#include "terminal/surface.h"
#include <math.h>

static const f32 trail_pi = 3.14159265f;

static Vec2F32 v2(f32 x, f32 y) { return Vec2F32{x, y}; }

// The cursor rectangle's four corners, clockwise from the top-left.
static void trail_rect_corners(Vec2F32 origin, f32 w, f32 h, Vec2F32 out[4]) {
  out[CursorCorner_TopLeft] = origin;
  out[CursorCorner_TopRight] = v2(origin.x + w, origin.y);
  out[CursorCorner_BottomRight] = v2(origin.x + w, origin.y + h);
  out[CursorCorner_BottomLeft] = v2(origin.x, origin.y + h);
}

static void trail_snap(Spring2 *c) {
  c->position_x = c->target_x;
  c->position_y = c->target_y;
  c->velocity_x = c->velocity_y = 0;
}

static void trail_throw_sparks(Pane *pane, Vec2F32 p, f32 ch) {
  Vec2F32 last = pane->cursor_last;
  f32 dx = p.x - last.x, dy = p.y - last.y;
  if (fabsf(dx) <= 0.1f && fabsf(dy) <= 0.1f) return;
  f32 d = sqrtf(dx * dx + dy * dy) / ch;
  f32 total = 0.7f * d + pane->spawn_remainder;
  u32 n = (u32)floorf(total);
  pane->spawn_remainder = total - (f32)n;
  for (u32 i = 1; i <= n; i += 1) {
    f32 t = (f32)i / (f32)n;
    PaneParticle *s = &pane->particles[pane->particle_counter % PANE_PARTICLES];
    pane->particle_counter += 1;
    f32 angle = t / trail_pi * 1.5f * d;
    *s = PaneParticle{last.x + dx * t, last.y + dy * t, sinf(angle) * 20, cosf(angle) * 20, trail_pi, 0.5f * t, 0.5f};
  }
}

static void trail_step_sparks(Pane *pane, f32 dt) {
  for (u32 i = 0; i < PANE_PARTICLES; i += 1) {
    PaneParticle *s = &pane->particles[i];
    if (s->life <= 0) continue;
    s->life -= dt;
    s->x += s->vx * dt;
    s->y += s->vy * dt;
    f32 a = s->spin * dt, c = cosf(a), sn = sinf(a);
    f32 vx = s->vx * c - s->vy * sn, vy = s->vy * c + s->vx * sn;
    s->vx = vx;
    s->vy = vy;
  }
}

// Plans every corner's target and animation length for a cursor that moved
// (or changed shape or pane): leading corners arrive first, typing is quick.
static void trail_plan(CursorTrail *trail, const CursorTrailInput *in, const Vec2F32 targets[4], Vec2F32 p, Vec2F32 centre,
                       u32 shape, b32 pane_changed) {
  f32 cw = in->cell_width, ch = in->cell_height;
  f32 align[4], lo = 1e9f, hi = -1e9f;
  Vec2F32 move[4];
  for (u32 k = 0; k < 4; k += 1) {
    Spring2 *c = &trail->corners[k];
    move[k] = v2(targets[k].x - c->target_x, targets[k].y - c->target_y);
    Vec2F32 u = v2((targets[k].x - p.x) / cw - 0.5f, (targets[k].y - p.y) / ch - 0.5f);
    f32 lengths = sqrtf(move[k].x * move[k].x + move[k].y * move[k].y) * sqrtf(u.x * u.x + u.y * u.y);
    align[k] = lengths > 1e-6f ? (move[k].x * u.x + move[k].y * u.y) / lengths : 0;
    lo = min_of(lo, align[k]);
    hi = max_of(hi, align[k]);
  }
  f32 rank[4];
  for (u32 k = 0; k < 4; k += 1) rank[k] = hi - lo <= 0.001f ? 1 : (align[k] - lo) / (hi - lo);
  // A move along one axis pins its two leading corners.
  if (shape == trail->shape) {
    f32 dx = centre.x - trail->centre.x, dy = centre.y - trail->centre.y;
    u32 lead = 4, second = 4;
    if (fabsf(dx) > 0.05f && fabsf(dy) < 0.001f) {
      lead = dx > 0 ? CursorCorner_TopRight : CursorCorner_BottomLeft;
      second = dx > 0 ? CursorCorner_BottomRight : CursorCorner_TopLeft;
    } else if (fabsf(dy) > 0.05f && fabsf(dx) < 0.001f) {
      lead = dy > 0 ? CursorCorner_BottomRight : CursorCorner_TopLeft;
      second = dy > 0 ? CursorCorner_BottomLeft : CursorCorner_TopRight;
    }
    if (lead < 4) {
      rank[lead] = 1;
      rank[second] = min_of(rank[second], 0.65f);
    }
  }
  f32 length = max_of(0.f, in->animation_length), short_length = max_of(0.f, in->short_animation_length);
  f32 trail_size = clamp_of(0.f, in->trail_size, 1.f);
  for (u32 k = 0; k < 4; k += 1) {
    Spring2 *c = &trail->corners[k];
    b32 typing = !pane_changed && fabsf(move[k].x) <= 2.001f * cw && fabsf(move[k].y) < 0.001f * ch;
    f32 l = typing ? min_of(length, short_length) : (1 - clamp_of(0.f, rank[k], 1.f) * trail_size) * length;
    c->target_x = targets[k].x;
    c->target_y = targets[k].y;
    c->stiffness = l;
    if (l <= 0.001f) trail_snap(c);
  }
  *in->clock = 0;
}

// Critically damped: the distance to the target and its rate decay together.
static void trail_step_corner(Spring2 *c, f32 dt, b32 springs) {
  f32 length = c->stiffness;
  if (!springs || dt >= length) {
    trail_snap(c);
    return;
  }
  f32 k = 4 / length, e = expf(-k * dt);
  f32 d[2] = {c->target_x - c->position_x, c->target_y - c->position_y};
  f32 u[2] = {c->velocity_x, c->velocity_y};
  f32 nd[2], nu[2];
  for (u32 a = 0; a < 2; a += 1) {
    nd[a] = (d[a] + (k * d[a] + u[a]) * dt) * e;
    nu[a] = (u[a] - k * (k * d[a] + u[a]) * dt) * e;
  }
  c->position_x = c->target_x - nd[0];
  c->position_y = c->target_y - nd[1];
  c->velocity_x = nu[0];
  c->velocity_y = nu[1];
  if (fabsf(nd[0]) < 0.01f && fabsf(nd[1]) < 0.01f) trail_snap(c);
}

// FNV-1a over a row's cells: code points, extra code points and style flags.
static u32 trail_row_digest(TerminalSurface *surface, u32 row) {
  u32 h = 2166136261u;
  const SurfaceCell *cells = surface->grid + (u64)row * surface->stride;
  for (u32 c = 0; c < surface->cols; c += 1) {
    const u32 words[5] = {cells[c].codepoint, cells[c].flags, cells[c].extra[0], cells[c].extra[1], cells[c].extra[2]};
    for (u32 w : words) {
      for (u32 b = 0; b < 4; b += 1) h = (h ^ ((w >> (8 * b)) & 0xFF)) * 16777619u;
    }
  }
  return h;
}

// Which live-screen rows changed since the last step; all clear after a reset or
// when the number of rows changed. Stores this step's digests.
static void trail_changed_rows(CursorTrail *trail, TerminalSurface *surface, b32 reset, u8 changed[CURSOR_TRAIL_ROWS]) {
  u32 rows = surface->grid ? min_of(surface->rows, (u32)CURSOR_TRAIL_ROWS) : 0;
  b32 compare = !reset && trail->row_digest_count == rows;
  for (u32 r = 0; r < CURSOR_TRAIL_ROWS; r += 1) changed[r] = 0;
  for (u32 r = 0; r < rows; r += 1) {
    u32 d = trail_row_digest(surface, r);
    changed[r] = compare && d != trail->row_digest[r];
    trail->row_digest[r] = d;
  }
  trail->row_digest_count = rows;
}

// Whether output changed a row between the window y positions a and b (either order).
static b32 trail_rows_changed(const u8 changed[CURSOR_TRAIL_ROWS], f32 a, f32 b, const CursorTrailInput *in, s32 spared) {
  f32 ch = max_of(1.f, in->cell_height);
  s32 r0 = (s32)floorf((min_of(a, b) - in->origin.y) / ch), r1 = (s32)floorf((max_of(a, b) - 0.01f - in->origin.y) / ch);
  r0 = max_of(r0, 0);
  r1 = min_of(r1, (s32)CURSOR_TRAIL_ROWS - 1);
  for (s32 r = r0; r <= r1; r += 1) {
    if (r != spared && changed[r]) return 1;
  }
  return 0;
}

static void trail_reset_pane_memory(Pane *pane, Vec2F32 p) {
  pane->cursor_last = p;
  for (u32 i = 0; i < PANE_PARTICLES; i += 1) pane->particles[i] = PaneParticle{};
  pane->particle_counter = 0;
  pane->spawn_remainder = 0;
  pane->cursor_memory_init = 1;
}

// Sparks over text written since they were thrown go out, and so does a trail
// still moving over such text.
static void trail_quench_over_output(CursorTrail *trail, Pane *pane, const u8 changed[CURSOR_TRAIL_ROWS],
                                     const CursorTrailInput *in, s32 spared, b32 reset) {
  for (u32 i = 0; i < PANE_PARTICLES; i += 1) {
    PaneParticle *spark = &pane->particles[i];
    if (spark->life > 0 && trail_rows_changed(changed, spark->y, spark->y + 0.02f, in, spared)) spark->life = 0;
  }
  if (reset) return;
  f32 top = 1e9f, bottom = -1e9f;
  b32 moving = 0;
  for (u32 k = 0; k < 4; k += 1) {
    const Spring2 *c = &trail->corners[k];
    moving |= c->position_x != c->target_x || c->position_y != c->target_y;
    top = min_of(top, min_of(c->position_y, c->target_y));
    bottom = max_of(bottom, max_of(c->position_y, c->target_y));
  }
  if (moving && trail_rows_changed(changed, top, bottom, in, spared)) {
    for (u32 k = 0; k < 4; k += 1) trail_snap(&trail->corners[k]);
  }
}

// The corners of the cursor's rectangle in the cell at p, and its centre: a
// block, a bar (an eighth of the cell wide) or an underline (an eighth high,
// at the bottom).
static Vec2F32 trail_cursor_rect(Vec2F32 p, f32 cw, f32 ch, u32 shape, Vec2F32 out[4]) {
  Vec2F32 origin = p;
  f32 w = cw, h = ch;
  if (shape == 1) w = cw / 8;
  if (shape == 2) {
    h = ch / 8;
    origin.y = p.y + ch - h;
  }
  trail_rect_corners(origin, w, h, out);
  return v2(origin.x + w * 0.5f, origin.y + h * 0.5f);
}

// A reset puts the corners on the rectangle at rest and restarts the pulse.
static void trail_place(CursorTrail *trail, const CursorTrailInput *in, const Vec2F32 targets[4], Vec2F32 centre, u32 shape) {
  for (u32 k = 0; k < 4; k += 1) {
    Spring2 *c = &trail->corners[k];
    c->target_x = c->position_x = targets[k].x;
    c->target_y = c->position_y = targets[k].y;
    c->velocity_x = c->velocity_y = 0;
    c->stiffness = in->animation_length > 0 ? in->animation_length : 576;
    c->damping = 48;
  }
  trail->centre = centre;
  trail->grid_origin = in->origin;
  trail->shape = shape;
  trail->initialised = 1;
  *in->clock = 0;
}

// The grid moved (a panel sliding or scrolling): the corners move with it.
static void trail_follow_grid(CursorTrail *trail, Vec2F32 origin) {
  f32 gx = origin.x - trail->grid_origin.x, gy = origin.y - trail->grid_origin.y;
  if (gx == 0 && gy == 0) return;
  for (u32 k = 0; k < 4; k += 1) {
    Spring2 *c = &trail->corners[k];
    c->position_x += gx;
    c->target_x += gx;
    c->position_y += gy;
    c->target_y += gy;
  }
  trail->centre.x += gx;
  trail->centre.y += gy;
  trail->grid_origin = origin;
}

void cursor_trail_step(CursorTrail *trail, const CursorTrailInput *in) {
  Pane *pane = in->pane;
  TerminalSurface *surface = pane ? pane->surface : 0;
  if (!surface_cursor_shown(surface)) {
    trail->drawn = 0;
    return;
  }
  f32 cw = max_of(1.f, in->cell_width), ch = max_of(1.f, in->cell_height);
  Vec2F32 p = v2((f32)surface->cursor_x * cw + in->origin.x, (f32)surface->cursor_y * ch + in->origin.y);
  b32 resized = surface->last_resize_us && in->now_us >= surface->last_resize_us &&
                in->now_us - surface->last_resize_us < CURSOR_RESET_AFTER_RESIZE_US;
  // Pane ids are a workspace's own: the first pane of every session is pane 1.
  b32 pane_changed = trail->pane_id != pane->id || trail->workspace != in->workspace;
  b32 reset = !trail->initialised || pane_changed || resized;
  if (!pane->cursor_memory_init || reset) trail_reset_pane_memory(pane, p);
  u8 changed[CURSOR_TRAIL_ROWS];
  trail_changed_rows(trail, surface, reset, changed);
  // Far jumps in quick succession are output: no sparks, no trail.
  f32 mdx = p.x - pane->cursor_last.x, mdy = p.y - pane->cursor_last.y;
  b32 moved = fabsf(mdx) > 0.1f || fabsf(mdy) > 0.1f;
  b32 far = fabsf(mdx) > 2.001f * cw || fabsf(mdy) > 2.001f * ch;
  b32 typing = moved && fabsf(mdx) <= 2.001f * cw && fabsf(mdy) < 0.001f * ch;
  // The row a typed character echoes on may change under the moving cursor.
  s32 spared = typing ? surface->cursor_y : -1;
  b32 burst = !reset && moved && far && trail->last_move_us && in->now_us >= trail->last_move_us &&
              in->now_us - trail->last_move_us < CURSOR_BURST_US;
  // A jump across rows that output has just written is that output's cursor.
  if (!reset && moved && !typing && trail_rows_changed(changed, pane->cursor_last.y, p.y + ch, in, -1)) burst = 1;
  trail_quench_over_output(trail, pane, changed, in, spared, reset);
  if (moved) trail->last_move_us = in->now_us ? in->now_us : 1;
  if (burst) pane->cursor_last = p;
  if (trail->particles) {
    trail_throw_sparks(pane, p, ch);
    trail_step_sparks(pane, in->dt);
  }
  pane->cursor_last = p;

  u32 shape = in->shape_setting >= 1 && in->shape_setting <= 3 ? in->shape_setting - 1 : (u32)surface->cursor_shape;
  Vec2F32 targets[4];
  Vec2F32 centre = trail_cursor_rect(p, cw, ch, shape, targets);
  if (reset) trail_place(trail, in, targets, centre, shape);
  trail_follow_grid(trail, in->origin);
  f32 cdx = centre.x - trail->centre.x, cdy = centre.y - trail->centre.y;
  if (sqrtf(cdx * cdx + cdy * cdy) > 0.05f || shape != trail->shape || pane_changed) {
    trail_plan(trail, in, targets, p, centre, shape, pane_changed);
    if (burst) {
      for (u32 k = 0; k < 4; k += 1) trail_snap(&trail->corners[k]);
    }
  }
  for (u32 k = 0; k < 4; k += 1) {
    Spring2 *c = &trail->corners[k];
    c->target_x = targets[k].x;
    c->target_y = targets[k].y;
    trail_step_corner(c, in->dt, trail->springs);
  }
  trail->centre = centre;
  trail->pane_id = pane->id;
  trail->workspace = in->workspace;
  trail->shape = shape;
  trail->drawn = 1;
  trail->alpha = in->panel_opacity * pane->opacity.value;
}

// What the step did not move does not move: a trail that was not stepped this
// frame (the cursor hidden or scrolled away, the pane not shown, closed or
// failed) rests at its place, and sparks fly only in the pane the trail stepped
// with sparks on. Anything else would hang still on screen and still count as
// motion, keeping the window drawing.
static void trail_rest_unstepped(CursorTrail *trail, Workspace *ws) {
  if (!trail->drawn) {
    for (u32 k = 0; k < 4; k += 1) trail_snap(&trail->corners[k]);
  }
  for (u32 i = 0; ws && i < ws->pane_count; i += 1) {
    Pane *pane = &ws->panes[i];
    if (trail->drawn && trail->particles && pane->id == trail->pane_id) continue;
    for (u32 s = 0; s < PANE_PARTICLES; s += 1) pane->particles[s].life = 0;
  }
}

static void trail_frame_step_focused(CursorTrail *trail, Workspace *ws, const CursorTrailFrame *frame) {
  Pane *pane = ws ? workspace_focused_pane(ws) : 0;
  if (!pane || !pane->surface || (pane->start_state == PaneStart_Failed && !pane->remote_lost)) return;
  for (u32 i = 0; i < ws->layout.pane_count; i += 1) {
    LayoutPaneEntry entry = ws->layout.panes[i];
    if (entry.pane_id != pane->id) continue;
    // Shifted as the slide shifts the workspace it draws.
    entry.rect.y0 += frame->offset_y;
    entry.rect.y1 += frame->offset_y;
    PaneDrawInput shown = {};
    if (!pane_draw_input_for(ws, &entry, frame->clip, 0, &shown)) return;
    Panel *panel = workspace_find_panel(ws, entry.panel_id);
    CursorTrailInput in = frame->step;
    in.pane = pane;
    in.workspace = ws;
    in.origin = pane_grid_origin(entry.rect, frame->scale);
    in.panel_opacity = panel ? panel->visibility.value : 1;
    cursor_trail_step(trail, &in);
    return;
  }
}

void cursor_trail_frame_step(CursorTrail *trail, Workspace *ws, const CursorTrailFrame *frame) {
  trail->drawn = 0;
  trail_frame_step_focused(trail, ws, frame);
  trail_rest_unstepped(trail, ws);
}

b32 cursor_sparks_alive(const Pane *pane) {
  if (!pane) return 0;
  for (u32 i = 0; i < PANE_PARTICLES; i += 1) {
    if (pane->particles[i].life > 0) return 1;
  }
  return 0;
}

b32 cursor_trail_moving(const CursorTrail *trail, Workspace *ws) {
  if (!trail->pane_id || !ws) return 0;
  for (u32 k = 0; trail->springs && k < 4; k += 1) {
    const Spring2 *c = &trail->corners[k];
    if (c->position_x != c->target_x || c->position_y != c->target_y) return 1;
  }
  return trail->particles && cursor_sparks_alive(workspace_find_pane(ws, trail->pane_id));
}

f32 cursor_pulse(f32 clock) {
  f32 t = floorf(clock * CURSOR_PULSE_STEPS_PER_SECOND) / CURSOR_PULSE_STEPS_PER_SECOND;
  return (cosf(2 * trail_pi * t) * 0.5f + 0.5f) * 0.65f + 0.35f;
}

// The pane's rectangle as it is drawn: through its panel's zoom, shifted down by
// the offset, within the workspace's content; empty when the pane is not laid out.
static Vec4F32 trail_pane_clip(Workspace *ws, u32 pane_id, Xform2D x, f32 offset_y) {
  for (u32 i = 0; i < ws->layout.pane_count; i += 1) {
    const LayoutPaneEntry *e = &ws->layout.panes[i];
    if (e->pane_id != pane_id || !e->visible) continue;
    RectF32 b = e->rect, a = ws->layout.content;
    Vec4F32 pane = {x.a * b.x0 + x.tx, x.d * b.y0 + x.ty + offset_y, x.a * b.x1 + x.tx, x.d * b.y1 + x.ty + offset_y};
    return Vec4F32{max_of(pane.x, a.x0), max_of(pane.y, a.y0 + offset_y), min_of(pane.z, a.x1), min_of(pane.w, a.y1 + offset_y)};
  }
  return Vec4F32{};
}

void workspace_draw_cursor_at(const CursorTrail *trail, Workspace *ws, Vec4F32 color, f32 clock, f32 offset_y) {
  if (!trail || !trail->drawn || !ws || trail->pane_id != ws->focused_pane_id) return;
  Pane *pane = workspace_find_pane(ws, trail->pane_id);
  Panel *panel = pane ? workspace_find_panel(ws, pane->panel_id) : 0;
  if (!panel || panel->closing) return;
  Xform2D x = panel_zoom_transform(panel);
  // Always inside the pane: a terminal keeps at least four rows even where its
  // pane shows fewer, and its cursor must not show over the pane below.
  Vec4F32 clip = trail_pane_clip(ws, pane->id, x, offset_y);
  if (clip.x >= clip.z || clip.y >= clip.w) return;
  draw_push_clip(clip);
  draw_push_xform(Mat3x3F32{{x.a, x.b, 0, x.c, x.d, 0, x.tx, x.ty, 1}});
  const Spring2 *c = trail->corners;
  Vec4F32 fill = color;
  fill.w *= cursor_pulse(clock) * trail->alpha;
  draw_quad_bounds(v2(c[0].position_x, c[0].position_y), v2(c[1].position_x, c[1].position_y),
                   v2(c[2].position_x, c[2].position_y), v2(c[3].position_x, c[3].position_y), fill);
  draw_pop_xform();
  draw_pop_clip();
}

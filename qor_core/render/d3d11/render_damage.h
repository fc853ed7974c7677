// Damage: the parts of a window that a frame changes. The window is cut into tiles;
// each tile keeps a digest of every draw that touches it (instance data, texture and
// its content version, transform, clip, opacity, blur), in drawing order. A tile whose
// digest differs from the last frame's is damaged, and only damaged tiles are drawn
// again, under scissor, into the stage that keeps the last frame. Portable: the
// renderer's window record owns one RDamageTiles per window.
#pragma once
#include "qor_core/render/d3d11/render_types.h"

enum : u32 {
  R_DAMAGE_TILE_W = 32,
  R_DAMAGE_TILE_H = 16,
  R_DAMAGE_MAX_RECTS = 16,       // more are coarsened into fewer, larger ones
  R_DAMAGE_FULL_PERCENT = 70,    // a damaged share of the window from which the whole is drawn
  R_DAMAGE_MAX_GROUPS = 4096,    // draw groups whose bounds are kept for culling; beyond, a group always draws
  R_DAMAGE_MAX_BLURS = 16,       // blurs in one frame; with more the frame is drawn whole
  R_DAMAGE_MAX_LAYERS = 32,      // scrolling areas followed per frame; beyond, their content counts as plain draws
};

// A rectangle of pixels, x0/y0 inclusive, x1/y1 exclusive.
struct RDamageRect {
  s32 x0, y0, x1, y1;
};

// Pixels of the last frame that move before anything is drawn: the content of `rect`
// moves up by `dy` pixels (down when negative); what moves out of it is dropped, and
// the strip it leaves is part of the damage.
struct RDamageMove {
  RDamageRect rect;
  s32 dy;
};

// A frame's damage: the whole window (`full`), or `count` rectangles (count 0:
// nothing changed) drawn after `move_count` moves. Lists from r_damage_collect are
// disjoint (each pixel is drawn once per draw); lists from r_damage_list_union may
// overlap (for copies only) and carry no moves.
struct RDamageList {
  b32 full;
  u32 count;
  u32 changed_percent;           // share of the window's tiles that changed (r_damage_collect; 100 when not comparable)
  RDamageRect rects[R_DAMAGE_MAX_RECTS];
  u32 move_count;
  RDamageMove moves[R_DAMAGE_MAX_LAYERS];
};

// One scrolling area as a frame drew it (RScrollLayer): digests of its content in
// tiles of content coordinates, and what was drawn over it.
struct RDamageLayer {
  u64 key;
  RDamageRect rect;
  s64 offset_px;
  s64 first_tile_row;            // content tile row of the first row of digests
  u32 cols, rows;
  u64 *digests;                  // cols x rows
  RDamageList over;              // draws over the content inside rect (they do not move with it)
  b32 blurred;                   // a blur meets rect: its pixels cannot move
  b32 valid;                     // one rect and offset for the key, drawn without a transform
};

// What one frame drew per tile, and the size it belongs to. `valid` is cleared when
// the stage no longer holds the last frame (new stage, size change, device loss).
struct RDamageTiles {
  Arena *arena;
  s32 width, height;
  u32 cols, rows;
  u64 *digests;                  // cols x rows
  b32 valid;
  Arena *layer_arena;
  RDamageLayer layers[R_DAMAGE_MAX_LAYERS];
  u32 layer_count;
};

// The screen bounds of each UI group of the passes, in the order they draw, found by
// r_damage_collect. Groups past `capacity` (count goes on counting them) have no bound kept.
struct RDamageGroupBounds {
  RDamageRect *rects;
  u32 count;
  u32 capacity;
};

// The blurs of a frame and their kept results. A blur's key digests its parameters
// and everything drawn before it in its region: while the key stays, so does its
// result. The renderer fills `held` with the key each kept result was made for (0:
// none) and reads `keys` back to know which results it can reuse.
struct RDamageBlurs {
  u64 held[R_DAMAGE_MAX_BLURS];  // in: the key of the result kept for each blur, in drawing order
  u64 keys[R_DAMAGE_MAX_BLURS];  // out: this frame's key of each blur (never 0)
  u32 count;                     // out: the blurs in the passes (may exceed R_DAMAGE_MAX_BLURS)
};

// Compares the passes with the frame last collected into `tiles` and stores them as
// the new last frame. Draws of a scrolling area (UiBatchGroup::scroll) are compared in
// content coordinates: when its offset changed, the list moves the area's pixels and
// damages only the strip the move leaves, the content that differs, and what is drawn
// over the area now and was before (moved along with the content); an area under a
// blur, or whose move is as large as itself, is damaged whole instead. The damage is full when `tiles` is not valid or its size differs,
// and when too much of the window changed. A blur whose region meets the damage makes
// its whole region (and what it reads around it) damage too, since it reads the stage,
// unless `blurs` holds a kept result for its key: then the blur is not computed again
// and only the damage itself is drawn (the result is laid over it there).
// `bounds` (optional) receives each UI group's screen bounds for culling draws.
RDamageList r_damage_collect(RDamageTiles *tiles, RenderPassList *passes, s32 width, s32 height, Arena *scratch,
                             RDamageGroupBounds *bounds, RDamageBlurs *blurs = 0);
// Forgets the last frame: the next collection is full.
void r_damage_invalidate(RDamageTiles *tiles);

// The pixels one rect instance can touch under a transform (one more each side for
// rounding), within the window.
RDamageRect r_damage_instance_rect(const RectInstance *inst, Mat3x3F32 xform, s32 width, s32 height);

// Rectangle helpers.
b32 r_damage_rect_empty(RDamageRect r);
RDamageRect r_damage_rect_intersect(RDamageRect a, RDamageRect b);
RDamageRect r_damage_rect_union(RDamageRect a, RDamageRect b);
// The rectangles of `a` and `b` together (merged down to R_DAMAGE_MAX_RECTS); full when either is.
RDamageList r_damage_list_union(RDamageList a, RDamageList b);
// The areas of the list's moves as a list of rectangles (no moves itself).
RDamageList r_damage_moved_areas(RDamageList list);
// The same pixels as disjoint tile-aligned rectangles, without moves; whole when they
// do not fit the list.
RDamageList r_damage_disjoint(RDamageList list, s32 width, s32 height, Arena *scratch);
// Total pixels of the list's rectangles (the window's for a full list).
u64 r_damage_list_area(RDamageList list, s32 width, s32 height);
// How far the blur of `blur_size` pixels reads beyond the pixel it writes (at the
// resolution r_blur_scale_for chooses).
s32 r_damage_blur_reach(f32 blur_size);

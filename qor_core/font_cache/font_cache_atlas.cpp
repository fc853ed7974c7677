// Quad-tree allocation of glyph regions in an atlas. Every region is a whole square
// quarter (of a quarter ...) of the atlas: the smallest node whose half is too small
// for the glyph. Nothing is ever freed.
#include "qor_core/font_cache/font_cache.h"

AtlasNode *fc_atlas_root_new(Arena *arena, Vec2S16 atlas_size) {
  AtlasNode *root = push_struct(arena, AtlasNode);
  for (u32 i = 0; i < 4; i += 1) root->max_free[i] = Vec2S16{(s16)(atlas_size.x / 2), (s16)(atlas_size.y / 2)};
  return root;
}

static u32 atlas_child_index(AtlasNode *parent, AtlasNode *child) {
  for (u32 i = 0; i < 4; i += 1) {
    if (parent->children[i] == child) return i;
  }
  return 0;
}

Rng2S16 fc_atlas_region_alloc_in(Arena *arena, AtlasNode *root, Vec2S16 atlas_size, Vec2S16 needed) {
  Vec2S16 pos = {0, 0};
  Vec2S16 found = {0, 0};
  AtlasNode *chosen = 0;
  s32 chosen_corner = -1;
  Vec2S16 node_size = atlas_size;
  for (AtlasNode *n = root, *next = 0; n != 0; n = next, next = 0) {
    if (n->flags & 1) break;
    b32 n_free = n->taken_below == 0;
    if (n_free) found = node_size;
    Vec2S16 half = {(s16)(node_size.x / 2), (s16)(node_size.y / 2)};
    AtlasNode *best = 0;
    if (half.x >= needed.x && half.y >= needed.y) {
      for (u32 i = 0; i < 4; i += 1) {
        if (n->children[i] == 0) {
          AtlasNode *c = push_struct(arena, AtlasNode);
          c->parent = n;
          for (u32 k = 0; k < 4; k += 1) c->max_free[k] = Vec2S16{(s16)(half.x / 2), (s16)(half.y / 2)};
          n->children[i] = c;
        }
        if (n->max_free[i].x >= needed.x && n->max_free[i].y >= needed.y) {
          best = n->children[i];
          chosen_corner = (s32)i;
          if (i == 1 || i == 3) pos.y += half.y;
          if (i == 2 || i == 3) pos.x += half.x;
          break;
        }
      }
    }
    if (n_free && best == 0) {
      chosen = n;
    } else {
      next = best;
      node_size = half;
    }
  }
  // A glyph wider than half the atlas would get the whole atlas without marking it
  // taken, so later glyphs would land on top of it: refuse it instead.
  if (chosen == 0 || chosen_corner < 0 || chosen->parent == 0) return Rng2S16{0, 0, 0, 0};
  chosen->flags |= 1;
  chosen->parent->max_free[chosen_corner] = Vec2S16{0, 0};
  for (AtlasNode *p = chosen->parent; p != 0; p = p->parent) {
    p->taken_below += 1;
    AtlasNode *pp = p->parent;
    if (pp) {
      Vec2S16 m = {0, 0};
      for (u32 i = 0; i < 4; i += 1) {
        m.x = max_of(m.x, p->max_free[i].x);
        m.y = max_of(m.y, p->max_free[i].y);
      }
      pp->max_free[atlas_child_index(pp, p)] = m;
    }
  }
  return Rng2S16{pos.x, pos.y, (s16)(pos.x + found.x), (s16)(pos.y + found.y)};
}

GlyphAtlas *fc_atlas_new_record(Arena *arena) {
  GlyphAtlas *atlas = push_struct(arena, GlyphAtlas);
  atlas->size = Vec2S16{(s16)FC_ATLAS_SIZE, (s16)FC_ATLAS_SIZE};
  atlas->root = fc_atlas_root_new(arena, atlas->size);
  return atlas;
}

b32 fc_atlas_list_place(Arena *arena, GlyphAtlasList *list, s16 width, s16 height, GlyphAtlasMake *make, void *user,
                        u32 *index_out, GlyphAtlas **atlas_out, Rng2S16 *region_out) {
  Vec2S16 needed = {(s16)(width + 2), (s16)(height + 2)};
  // Regions are quarters of an atlas at most: a larger bitmap fits in none, and
  // trying would create every one of the atlases for nothing.
  if (needed.x > (s32)FC_ATLAS_SIZE / 2 || needed.y > (s32)FC_ATLAS_SIZE / 2) return 0;
  GlyphAtlas *atlas = list->first;
  for (u32 i = 0; i < FC_MAX_ATLASES; i += 1) {
    if (atlas == 0) {
      atlas = make(arena, user);
      if (atlas == 0) return 0;
      atlas->prev = list->last;
      if (list->last) list->last->next = atlas; else list->first = atlas;
      list->last = atlas;
      list->count += 1;
    }
    Rng2S16 region = fc_atlas_region_alloc_in(arena, atlas->root, atlas->size, needed);
    if (region.x1 != region.x0) {
      *index_out = i;
      *atlas_out = atlas;
      *region_out = region;
      return 1;
    }
    atlas = atlas->next;
  }
  return 0;
}

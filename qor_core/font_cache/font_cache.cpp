// The font cache proper: font nodes by tag, styles with their glyph tables, atlases
// with uploads through the renderer, and the per-frame run cache.
#include "qor_core/font_cache/font_cache.h"
#include "qor_core/font_cache/font_cache_shaped.h"
#include "qor_core/render/d3d11/render_d3d11.h"
#include <math.h>
#define XXH_INLINE_ALL
#include "xxhash.h"

struct FontNode {
  FontNode *next;
  FontTag tag;
  FontHandle font;
  f32 units_per_em;
  f32 ascent;
  f32 descent;
  f32 line_gap;
  f32 cap_height;
  String8 path;              // NUL-terminated copy; empty for in-memory fonts
};

// The font found for a code point that a run's font lacks (zero tag: none has it).
struct FcFallbackNode {
  FcFallbackNode *next;
  u32 codepoint;
  FontTag tag;
};

struct FontNodeBucket {
  FontNode *first;
  FontNode *last;
};
struct FontStyleBucket {
  FontStyle *first;
  FontStyle *last;
};

struct FontCacheState {
  Arena *arena;
  Arena *raster_arena;
  Arena *frame_arena;
  u64 frame_index;
  u64 generation;
  FontNodeBucket fonts[FC_FONT_BUCKETS];
  FontStyleBucket styles[FC_STYLE_BUCKETS];
  GlyphAtlasList atlases;
  FcShapedCache *runs;       // finished runs across frames
  FcFallbackNode *fallbacks[FC_FALLBACK_SLOTS];
  b32 missing_noted;         // the run log named a character no font has
  FontTag noted_fonts[FC_FALLBACK_NOTED_FONTS];   // stand-in fonts the run log named
  u32 noted_font_count;
  FontCacheStats stats;
};

static FontCacheState *fc_state = 0;
static u64 fc_process_generation = 0;

void fc_startup(void) {
  if (fc_state) return;
  Arena *arena = arena_alloc();
  fc_state = push_struct(arena, FontCacheState);
  fc_state->arena = arena;
  fc_state->raster_arena = arena_alloc();
  fc_state->frame_arena = arena_alloc();
  fc_state->runs = fc_shaped_create(arena, FC_RUN_CACHE_BUDGET);
  fc_process_generation += 1;
  fc_state->generation = fc_process_generation;
}

void fc_frame_start(void) {
  if (fc_state == 0) return;
  fc_state->frame_index += 1;
  arena_reset(fc_state->frame_arena);
  fc_shaped_age(fc_state->runs);
  fc_state->stats.frame_run_hits = 0;
  fc_state->stats.frame_run_misses = 0;
  fc_state->stats.frame_rasterizations = 0;
}

u64 fc_frame_index(void) { return fc_state ? fc_state->frame_index : 0; }
u64 fc_generation(void) { return fc_state ? fc_state->generation : 0; }

FontCacheStats fc_stats(void) {
  FontCacheStats s = {};
  if (fc_state) {
    s = fc_state->stats;
    s.atlas_count = fc_state->atlases.count;
  }
  return s;
}

//- fonts

static FontNode *fc_node_for_tag(FontTag tag) {
  if (fc_state == 0 || font_tag_is_zero(tag)) return 0;
  for (FontNode *n = fc_state->fonts[tag.high % FC_FONT_BUCKETS].first; n; n = n->next) {
    if (font_tag_equal(n->tag, tag)) return n;
  }
  return 0;
}

static FontNode *fc_node_append(FontTag tag, FontHandle font, String8 path) {
  FontNode *node = push_struct(fc_state->arena, FontNode);
  node->tag = tag;
  node->font = font;
  FpDesignMetrics m = {};
  if (fp_design_metrics(font, &m)) {
    node->units_per_em = m.units_per_em;
    node->ascent = m.ascent;
    node->descent = m.descent;
    node->line_gap = m.line_gap;
    node->cap_height = m.cap_height;
  }
  node->path = str8_copy(fc_state->arena, path);
  FontNodeBucket *b = &fc_state->fonts[tag.high % FC_FONT_BUCKETS];
  if (b->last) b->last->next = node; else b->first = node;
  b->last = node;
  return node;
}

FontTag fc_font_tag_for_path(String8 path) {
  FontTag zero = {};
  if (fc_state == 0) return zero;
  FontTag tag = fc_tag_from_path_bytes(path);
  FontNode *node = fc_node_for_tag(tag);
  if (node == 0) node = fc_node_append(tag, fp_open_font_file(path), path);
  return fp_font_is_open(node->font) ? tag : zero;
}

FontTag fc_font_tag_for_memory(String8 *key) {
  FontTag zero = {};
  if (fc_state == 0 || key == 0) return zero;
  FontTag tag = fc_tag_from_memory_key(key);
  if (fc_node_for_tag(tag) == 0) fc_node_append(tag, fp_open_font_memory(key), str8_empty());
  return tag;
}

FontHandle fc_font_handle(FontTag tag) {
  FontNode *node = fc_node_for_tag(tag);
  FontHandle none = {};
  return node ? node->font : none;
}

FontMetrics fc_font_metrics(FontTag tag, f32 size_pt) {
  FontMetrics m = {};
  FontNode *node = fc_node_for_tag(tag);
  if (node == 0 || node->units_per_em <= 0) return m;
  f32 s = size_pt * 1.3333334f / node->units_per_em;
  m.ascent = node->ascent * s;
  m.descent = node->descent * s;
  m.line_gap = node->line_gap * s;
  m.cap_height = node->cap_height * s;
  return m;
}

f32 fc_font_advance(FontTag tag, f32 size_pt, u32 codepoint) {
  FontNode *node = fc_node_for_tag(tag);
  if (node == 0 || node->units_per_em <= 0) return 0;
  return (f32)fp_design_advance(node->font, codepoint) * size_pt * 1.3333334f / node->units_per_em;
}

//- fallback

static b32 fc_node_has_codepoint(FontNode *node, u32 codepoint) {
  u16 glyph = 0;
  return node && fp_glyph_indices(node->font.face, &codepoint, 1, &glyph) && glyph != 0;
}

// The run log names each font that stands in, once, and the first character no
// font has: a few lines however much text falls back.
static void fc_fallback_note(FcFallbackNode *found) {
  if (font_tag_is_zero(found->tag)) {
    if (!fc_state->missing_noted) log_printf("[font] no installed font has U+%04X: drawn as the replacement box\n", found->codepoint);
    fc_state->missing_noted = 1;
    return;
  }
  for (u32 i = 0; i < fc_state->noted_font_count; i += 1) {
    if (font_tag_equal(fc_state->noted_fonts[i], found->tag)) return;
  }
  if (fc_state->noted_font_count == FC_FALLBACK_NOTED_FONTS) return;
  fc_state->noted_fonts[fc_state->noted_font_count++] = found->tag;
  FontNode *node = fc_node_for_tag(found->tag);
  log_printf("[font] fallback font for U+%04X: %.*s\n", found->codepoint, str8_varg(node->path));
}

// The font that has a code point, as the provider finds it (the system's
// fallback, or a scan of the installed fonts where that maps nothing, as under
// Wine). Each answer is kept for the process: a scan costs milliseconds, and a
// character is looked up once, not once per frame or per size.
static FontNode *fc_fallback_node(u32 codepoint) {
  FcFallbackNode **slot = &fc_state->fallbacks[codepoint % FC_FALLBACK_SLOTS];
  FcFallbackNode *known = *slot;
  while (known && known->codepoint != codepoint) known = known->next;
  if (!known) {
    known = push_struct(fc_state->arena, FcFallbackNode);
    known->codepoint = codepoint;
    fc_state->stats.fallback_lookups += 1;
    u16 units[2];
    u32 count = 1;
    if (codepoint >= 0x10000) {
      units[0] = (u16)(0xD800 + ((codepoint - 0x10000) >> 10));
      units[1] = (u16)(0xDC00 + ((codepoint - 0x10000) & 0x3FF));
      count = 2;
    } else {
      units[0] = (u16)codepoint;
    }
    u16 path16[FP_FALLBACK_PATH_CAP];
    u32 length = fp_fallback_font_path(units, count, path16);
    if (length > 0 && length < FP_FALLBACK_PATH_CAP) {
      ArenaScope scratch = scratch_begin(0, 0);
      known->tag = fc_font_tag_for_path(str8_from_utf16(scratch.arena, String16{path16, length}));
      scratch_end(scratch);
    }
    if (!fc_node_has_codepoint(fc_node_for_tag(known->tag), codepoint)) known->tag = FontTag{};
    known->next = *slot;
    *slot = known;
    fc_fallback_note(known);
  }
  return font_tag_is_zero(known->tag) ? 0 : fc_node_for_tag(known->tag);
}

// What a piece's font lacks: nothing, a character no installed font has (drawn
// as the replacement box), or a blank one (a joiner, a selector: drawn as nothing,
// never as the font's missing-glyph shape).
enum : u32 { FcLacks_Nothing = 0, FcLacks_Character = 1, FcLacks_Blank = 2 };

// The font that draws one piece of a run: the run's own, or for a character it
// lacks the installed font that has it.
static FontNode *fc_piece_font(FontNode *node, String8 piece, u32 *lacks) {
  *lacks = FcLacks_Nothing;
  if (!node || !node->font.face || piece.size < 2) return node;
  UnicodeDecode d = utf8_decode_one(piece.str, piece.size);
  if (d.advance != piece.size || d.codepoint > 0x10FFFF || fc_node_has_codepoint(node, d.codepoint)) return node;
  if (fc_codepoint_is_blank(d.codepoint)) {
    *lacks = FcLacks_Blank;
    return node;
  }
  FontNode *fallback = fc_fallback_node(d.codepoint);
  if (fallback) return fallback;
  *lacks = FcLacks_Character;
  return node;
}

//- styles

FontStyle *fc_style_for(FontTag tag, f32 size_pt, u32 flags) {
  if (fc_state == 0) return 0;
  struct {
    FontTag tag;
    f64 size;
    u64 flags;
  } key_data = {tag, (f64)size_pt, (u64)flags};
  u64 key = XXH3_64bits_withSeed(&key_data, sizeof(key_data), 5381);
  FontStyleBucket *b = &fc_state->styles[key % FC_STYLE_BUCKETS];
  for (FontStyle *s = b->first; s; s = s->next) {
    if (s->key == key) return s;
  }
  FontStyle *s = push_struct(fc_state->raster_arena, FontStyle);
  s->key = key;
  FontNode *node = fc_node_for_tag(tag);
  if (node && node->units_per_em > 0) {
    f32 px = size_pt * 1.3333334f / node->units_per_em;
    s->ascent = node->ascent * px;
    s->descent = node->descent * px;
  }
  s->direct = push_array(fc_state->raster_arena, GlyphEntry, 256);
  s->slots = push_array(fc_state->raster_arena, GlyphHashSlot, FC_GLYPH_SLOTS);
  s->prev = b->last;
  if (b->last) b->last->next = s; else b->first = s;
  b->last = s;
  return s;
}

//- atlases

static GlyphAtlas *fc_atlas_make(Arena *arena, void *) {
  GlyphAtlas *atlas = fc_atlas_new_record(arena);
  atlas->texture = r_texture_create(RTextureKind_Default, RTextureSize{FC_ATLAS_SIZE, FC_ATLAS_SIZE}, 0);
  return atlas;
}

Rng2S16 fc_atlas_region_alloc(GlyphAtlas *atlas, Vec2S16 needed) {
  return fc_atlas_region_alloc_in(fc_state->raster_arena, atlas->root, atlas->size, needed);
}

static GlyphAtlas *fc_atlas_at(u32 index) {
  GlyphAtlas *a = fc_state->atlases.first;
  for (u32 i = 0; a && i < index; i += 1) a = a->next;
  return a;
}

// Places a bitmap in the first atlas with room and uploads it. Leaves the entry's
// region zero when nothing has room.
static void fc_place_glyph(GlyphEntry *entry, GlyphRaster *raster) {
  u32 index = 0;
  GlyphAtlas *atlas = 0;
  Rng2S16 region = {};
  if (!fc_atlas_list_place(fc_state->raster_arena, &fc_state->atlases, raster->width, raster->height, fc_atlas_make, 0,
                           &index, &atlas, &region)) {
    return;
  }
  entry->region = region;
  entry->atlas_index = index;
  if (atlas->texture && atlas->texture->kind == RTextureKind_Default) {
    r_texture_update_region(atlas->texture, (u32)region.x0, (u32)region.y0, (u32)(region.x0 + raster->width),
                            (u32)(region.y0 + raster->height), raster->pixels, 4u * (u32)raster->width);
  }
}

//- runs

// The cache key of a run: the style's key, then the text.
static String8 fc_run_key(Arena *arena, u64 style_key, String8 text) {
  u64 size = sizeof(style_key) + text.size;
  u8 *bytes = push_array_no_zero(arena, u8, size);
  memcpy(bytes, &style_key, sizeof(style_key));
  memcpy(bytes + sizeof(style_key), text.str, text.size);
  return str8(bytes, size);
}

// A stored run: the GlyphRun record, then its pieces, which stay where the cache
// keeps them until the next frame starts.
static GlyphRun fc_run_from_value(FcShapedValue value, GlyphRun run) {
  memcpy(&run, value.data, sizeof(GlyphRun));
  run.pieces = run.piece_count ? (GlyphPiece *)(value.data + sizeof(GlyphRun)) : 0;
  return run;
}

static GlyphEntry *fc_glyph_lookup(FontStyle *style, String8 piece, u64 *key_out) {
  if (piece.size == 1) {
    u8 b = piece.str[0];
    return (style->direct_present[b >> 6] >> (b & 63)) & 1 ? &style->direct[b] : 0;
  }
  u64 key = XXH3_64bits_withSeed(piece.str, piece.size, 5381);
  *key_out = key;
  for (GlyphHashNode *n = style->slots[key % FC_GLYPH_SLOTS].first; n; n = n->next) {
    if (n->key == key) return &n->entry;
  }
  return 0;
}

static GlyphEntry *fc_glyph_store(FontStyle *style, String8 piece, u64 key, GlyphEntry entry) {
  if (piece.size == 1) {
    u8 b = piece.str[0];
    style->direct[b] = entry;
    style->direct_present[b >> 6] |= 1ull << (b & 63);
    return &style->direct[b];
  }
  GlyphHashNode *n = push_struct(fc_state->raster_arena, GlyphHashNode);
  n->key = key;
  n->entry = entry;
  GlyphHashSlot *slot = &style->slots[key % FC_GLYPH_SLOTS];
  if (slot->last) slot->last->next = n; else slot->first = n;
  slot->last = n;
  return &n->entry;
}

GlyphRun fc_run_for_string(FontTag tag, f32 size_pt, f32 start_x, f32 tab_width, u32 flags, String8 text) {
  GlyphRun run = {};
  if (fc_state == 0) return run;
  u32 f = fc_style_flags(flags);
  FontStyle *style = fc_style_for(tag, size_pt, f);
  run.ascent = style->ascent;
  run.descent = style->descent;

  // Runs are found by style and text; a run with a tab depends on where it starts
  // and is never stored.
  ArenaScope key_scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 key = fc_run_key(key_scope.arena, style->key, text);
  FcShapedValue found = fc_shaped_find(fc_state->runs, key);
  if (found.data) {
    arena_scope_end(key_scope);
    fc_state->stats.frame_run_hits += 1;
    return fc_run_from_value(found, run);
  }
  fc_state->stats.frame_run_misses += 1;

  // Pieces: one UTF-8 sequence each, or the whole text when bit 2 asks for one run.
  u64 cap = (flags & FcRaster_WholeRun) ? 1 : text.size;
  GlyphPiece *pieces = push_array(fc_state->frame_arena, GlyphPiece, max_of(cap, (u64)1));
  u64 count = 0;
  b32 cacheable = 1;
  FontNode *node = 0;
  b32 node_looked_up = 0;
  f32 pen = 0;
  u32 provider_flags = fc_provider_flags(f);
  for (u64 at = 0; at < text.size;) {
    String8 piece;
    if (flags & FcRaster_WholeRun) {
      piece = text;
    } else {
      u8 b = text.str[at];
      if (b == 0) {
        at += 1;
        continue;
      }
      u64 len = b < 0x80 ? 1 : utf8_decode_one(text.str + at, text.size - at).advance;
      piece = str8(text.str + at, len);
    }
    at += piece.size;
    b32 is_tab = piece.size == 1 && piece.str[0] == '\t';
    String8 lookup = piece;
    if (is_tab) {
      lookup = str8_lit(" ");
      cacheable = 0;
    }
    u64 key = 0;
    GlyphEntry *entry = fc_glyph_lookup(style, lookup, &key);
    if (entry == 0) {
      if (!node_looked_up) {
        node = fc_node_for_tag(tag);
        node_looked_up = 1;
      }
      GlyphEntry fresh = {};
      if (size_pt > 0 && node) {
        Arena *scratch = tctx_scratch_pick(0, 0);
        ArenaScope scope = arena_scope_begin(scratch);
        // A character the font lacks comes from the font that has it, else
        // it is the replacement box rather than the font's missing-glyph shape.
        u32 lacks = FcLacks_Nothing;
        FontNode *draw_node = fc_piece_font(node, lookup, &lacks);
        GlyphRaster raster = fp_rasterize_run(scratch, draw_node->font, size_pt, provider_flags, lookup);
        fc_state->stats.frame_rasterizations += 1;
        fc_state->stats.total_rasterizations += 1;
        if (lacks == FcLacks_Blank) raster.width = raster.height = 0, raster.ink_x0 = raster.ink_y0 = raster.ink_x1 = raster.ink_y1 = 0;
        // Decided once, as the glyph enters the atlas: text that should show and
        // came out empty shows the replacement box instead of nothing.
        b32 boxed = lacks == FcLacks_Character && size_pt * 1.3333334f >= (f32)FC_REPLACEMENT_MIN_PX;
        if (boxed || fc_raster_needs_box(lookup, size_pt, &raster)) {
          raster = fc_replacement_box(scratch, size_pt, raster.advance);
          fresh.flags = GlyphFlag_Replacement;
        }
        if (raster.width > 0 && raster.height > 0) fc_place_glyph(&fresh, &raster);
        fresh.ink = Rng2S16{raster.ink_x0, raster.ink_y0, raster.ink_x1, raster.ink_y1};
        fresh.size = Vec2S16{raster.width, raster.height};
        fresh.offset = Vec2S16{raster.origin_x, raster.origin_y};
        fresh.advance = raster.advance;
        arena_scope_end(scope);
      }
      entry = fc_glyph_store(style, lookup, key, fresh);
    }
    GlyphPiece *p = &pieces[count++];
    GlyphAtlas *atlas = (entry->region.x1 && entry->region.y1) ? fc_atlas_at(entry->atlas_index) : 0;
    p->texture = atlas ? atlas->texture : 0;
    p->src = Rng2S16{entry->region.x0, entry->region.y0, (s16)(entry->region.x0 + entry->size.x),
                     (s16)(entry->region.y0 + entry->size.y)};
    p->offset = entry->offset;
    p->byte_length = (u16)min_of(piece.size, (u64)0xFFFF);
    p->flags = entry->flags;
    p->ink = entry->ink;
    p->advance = is_tab ? fc_tab_advance(start_x + pen, tab_width) : entry->advance;
    pen += p->advance;
    run.size.y = max_of(run.size.y, (f32)entry->size.y);
  }
  run.pieces = pieces;
  run.piece_count = count;
  run.size.x = pen;
  if (cacheable) {
    FcShapedValue stored = fc_shaped_insert(fc_state->runs, key, sizeof(GlyphRun) + count * sizeof(GlyphPiece));
    if (stored.data) {
      memcpy(stored.data, &run, sizeof(GlyphRun));
      memcpy(stored.data + sizeof(GlyphRun), pieces, count * sizeof(GlyphPiece));
    }
  }
  arena_scope_end(key_scope);
  return run;
}

Vec2F32 fc_text_size(FontTag tag, f32 size_pt, f32 start_x, f32 tab_width, String8 text) {
  return fc_run_for_string(tag, size_pt, start_x, tab_width, 0, text).size;
}

// The font cache: turns (font, size, raster flags, text) into GlyphRuns whose pieces
// point into up to 64 glyph atlases of 1024 x 1024. A character the font lacks is
// drawn in an installed font that has it (found once per code point), else as
// the replacement box, so every text drawn through here, the interface's
// included, falls back as the terminal's does. Fonts are named by FontTag, one
// FontStyle per (font, size, flags) keeps the rasterised glyphs, finished runs are
// kept across frames in a bounded cache (font_cache_shaped.h) so that text that did
// not change is not laid out again, and metrics come in pixels. UI thread only.
// The records and pure helpers here are portable; the cache itself needs Windows.
#pragma once
#include "qor_core/base/base_inc.h"
#include "qor_core/font_provider/dwrite/font_provider_dwrite.h"

struct RenderTexture;

enum : u32 {
  FC_ATLAS_SIZE = 1024,
  FC_MAX_ATLASES = 64,
  FC_FONT_BUCKETS = 64,
  FC_STYLE_BUCKETS = 1024,
  FC_GLYPH_SLOTS = 1024,
  FC_REPLACEMENT_MIN_PX = 6,   // below this em size in pixels an empty glyph stays empty
  FC_FALLBACK_SLOTS = 256,     // buckets of the fonts found for characters a font lacks
  FC_FALLBACK_NOTED_FONTS = 32,   // stand-in fonts the run log names (once each)
};
enum : u64 { FC_RUN_CACHE_BUDGET = 8ull << 20 };   // bytes of finished runs kept across frames

// Raster flags as callers pass them.
enum : u32 {
  FcRaster_Symmetric = 1,     // natural symmetric, bit 1 choosing grid fit
  FcRaster_GridFit = 2,
  FcRaster_WholeRun = 4,      // the whole text is one shaped piece
  FcRaster_Added = 8,         // always present in a style's flags
  FcRaster_Oblique = 16,      // synthetic italic
  FcRaster_FitCells = 32,     // clusters fitted to the cell width
};

// A font: XXH3-128 of a path (bit 63 of `high` set) or of an in-memory font's key
// pointer (bit 63 clear). All zero means no font.
struct FontTag {
  u64 low;
  u64 high;
};
inline b32 font_tag_is_zero(FontTag t) { return t.low == 0 && t.high == 0; }
inline b32 font_tag_equal(FontTag a, FontTag b) { return a.low == b.low && a.high == b.high; }
FontTag fc_tag_from_path_bytes(String8 path);
FontTag fc_tag_from_memory_key(String8 *key);

struct Rng2S16 { s16 x0, y0, x1, y1; };
struct Vec2S16 { s16 x, y; };

struct FontMetrics {
  f32 ascent;
  f32 descent;
  f32 line_gap;
  f32 cap_height;
};

// What a glyph is besides its pixels.
enum : u16 {
  GlyphFlag_Replacement = 1,  // the replacement box: no font drew the character
};

// One drawable piece of a run; valid until the next fc_frame_start.
struct GlyphPiece {
  RenderTexture *texture;     // null when the glyph has no pixels or no atlas room
  Rng2S16 src;                // in the atlas: (x0, y0, x0 + width, y0 + height)
  Vec2S16 offset;             // bitmap top-left relative to the pen on the baseline
  f32 advance;
  u16 byte_length;
  u16 flags;                  // GlyphFlag_*
  Rng2S16 ink;                // covered pixels inside the bitmap
};

struct GlyphRun {
  GlyphPiece *pieces;
  u64 piece_count;
  Vec2F32 size;               // width = sum of advances, height = tallest bitmap
  f32 ascent;
  f32 descent;
};

struct GlyphEntry {
  Rng2S16 region;             // all zero when not placed
  Rng2S16 ink;
  Vec2S16 size;
  Vec2S16 offset;
  u32 atlas_index;
  f32 advance;
  u16 flags;                  // GlyphFlag_*
};

// Quad-tree allocator node: the square's four quarters are created on demand.
// Children: 0 top-left, 1 bottom-left, 2 top-right, 3 bottom-right.
struct AtlasNode {
  AtlasNode *parent;
  AtlasNode *children[4];
  Vec2S16 max_free[4];        // largest free size below each child
  u32 flags;                  // bit 0 taken
  u64 taken_below;
};

struct GlyphAtlas {
  GlyphAtlas *next;
  GlyphAtlas *prev;
  RenderTexture *texture;
  Vec2S16 size;
  AtlasNode *root;
};

struct GlyphHashNode {
  GlyphHashNode *next;
  u64 key;
  GlyphEntry entry;
};
struct GlyphHashSlot {
  GlyphHashNode *first;
  GlyphHashNode *last;
};

struct FontStyle {
  FontStyle *next;
  FontStyle *prev;
  u64 key;
  f32 ascent;
  f32 descent;
  GlyphEntry *direct;         // 256 entries for one-byte pieces
  u64 direct_present[4];
  GlyphHashSlot *slots;       // FC_GLYPH_SLOTS
};

// Counters for benchmarks and the HUD; the per-frame ones reset at fc_frame_start.
struct FontCacheStats {
  u64 frame_run_hits;
  u64 frame_run_misses;
  u64 frame_rasterizations;
  u64 total_rasterizations;
  u64 fallback_lookups;       // characters a font lacked that were looked up in the installed fonts
  u64 atlas_count;
};

// Pure helpers (portable, tested natively).
// Flags a style is keyed by: the caller's flags with 8 (symmetric) or 10 (default) OR-ed in.
inline u32 fc_style_flags(u32 flags) { return flags | ((flags & FcRaster_Symmetric) ? 8u : 10u); }
// Flags the rasteriser takes, from style flags.
inline u32 fc_provider_flags(u32 style_flags) {
  return (style_flags & 3u) | FpRaster_WholeRun | (((style_flags >> 4) & 3u) << 3);
}
// Tab advance at pen x: T - fmod(floor(x), T) with T = floor(tab width); a tab width
// below 1 counts as 1 (no division by zero).
f32 fc_tab_advance(f32 x, f32 tab_width);

// The replacement box (portable). Blank characters (spaces, controls, joiners,
// variation selectors, fillers) rightly draw nothing; any other text whose bitmap
// came out empty (no glyph, an empty outline, a colour glyph the grayscale
// rasteriser cannot draw) gets the box, unless the size is too small to read.
b32 fc_codepoint_is_blank(u32 codepoint);
b32 fc_text_is_blank(String8 text);
b32 fc_raster_needs_box(String8 text, f32 size_pt, const GlyphRaster *raster);
// A hollow rectangle standing on the baseline, about half an em wide and a cap
// height tall, centred in the font's advance or in a slightly wider one of its own.
GlyphRaster fc_replacement_box(Arena *arena, f32 size_pt, f32 advance);

// Allocator (portable): a fresh atlas root and region allocation; x0 == x1 means no room.
AtlasNode *fc_atlas_root_new(Arena *arena, Vec2S16 atlas_size);
Rng2S16 fc_atlas_region_alloc_in(Arena *arena, AtlasNode *root, Vec2S16 atlas_size, Vec2S16 needed);

// The atlas list: glyphs go into the first atlas with room; new atlases are appended
// (through `make`, which the cache points at texture creation) up to FC_MAX_ATLASES.
struct GlyphAtlasList {
  GlyphAtlas *first;
  GlyphAtlas *last;
  u64 count;
};
typedef GlyphAtlas *GlyphAtlasMake(Arena *arena, void *user);
// A fresh atlas record without a texture (the cache adds one).
GlyphAtlas *fc_atlas_new_record(Arena *arena);
// Places a bitmap of width x height (a 1-pixel border is added around it). 0 when
// no atlas has room or may be created; regions larger than a quarter never fit.
b32 fc_atlas_list_place(Arena *arena, GlyphAtlasList *list, s16 width, s16 height, GlyphAtlasMake *make, void *user,
                        u32 *index_out, GlyphAtlas **atlas_out, Rng2S16 *region_out);

// The cache (Windows).
void fc_startup(void);
void fc_frame_start(void);
// Counts fc_frame_start calls: caches above this one age once per frame by it.
u64 fc_frame_index(void);
u64 fc_generation(void);
FontCacheStats fc_stats(void);
FontTag fc_font_tag_for_path(String8 path);
FontTag fc_font_tag_for_memory(String8 *key);
// The open font of a tag (null handle for an unknown or unopenable font).
FontHandle fc_font_handle(FontTag tag);
FontMetrics fc_font_metrics(FontTag tag, f32 size_pt);
// A code point's design advance at the size, in pixels and not rounded; 0 when unknown.
f32 fc_font_advance(FontTag tag, f32 size_pt, u32 codepoint);
FontStyle *fc_style_for(FontTag tag, f32 size_pt, u32 flags);
GlyphRun fc_run_for_string(FontTag tag, f32 size_pt, f32 start_x, f32 tab_width, u32 flags, String8 text);
Vec2F32 fc_text_size(FontTag tag, f32 size_pt, f32 start_x, f32 tab_width, String8 text);
Rng2S16 fc_atlas_region_alloc(GlyphAtlas *atlas, Vec2S16 needed);

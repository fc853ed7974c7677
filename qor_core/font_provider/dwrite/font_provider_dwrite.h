// The font provider: the only code that talks to DirectWrite. It opens font files
// (from disk or from memory), rasterises text into RGBA bitmaps through a GDI-interop
// bitmap target, shapes runs with "calt" and "liga", tests for ligatures and asks the
// system fallback (or, where that maps nothing, a scan of the installed fonts) which
// font covers a string. UI thread only. The DirectWrite objects are opaque here so
// that the font cache above builds on every platform.
#pragma once
#include "qor_core/base/base_inc.h"

enum : u32 {
  FP_MAX_GLYPHS = 64,           // glyphs per rasterised or shaped run
  FP_MAX_SHAPE_UNITS = 16,      // UTF-16 units that shaping accepts
  FP_FALLBACK_PATH_CAP = 1024,  // UTF-16 units of a fallback font path, NUL included
};

// Raster flags as the provider reads them (the font cache composes them).
enum : u32 {
  FpRaster_ParamsMask = 3,      // bit 0 clear: default natural symmetric; set: bit 1 picks grid fit
  FpRaster_WholeRun = 4,        // always set by the font cache
  FpRaster_Oblique = 8,         // synthetic oblique
  FpRaster_FitCells = 16,       // fit every cluster to the cell width
};

// An open font: IDWriteFontFile and IDWriteFontFace, both null for none.
struct FontHandle {
  void *file;
  void *face;
};

// Design metrics of a face, in font units.
struct FpDesignMetrics {
  u16 units_per_em;
  u16 ascent;
  u16 descent;
  s16 line_gap;
  u16 cap_height;
};

// Offset of one shaped glyph (the layout of DWRITE_GLYPH_OFFSET).
struct FpGlyphOffset {
  f32 advance_offset;
  f32 ascender_offset;
};

// A rasterised piece of text. Pixels are width x height RGBA (white with coverage in
// alpha) on the caller's arena; origin is the bitmap's top-left relative to the pen on
// the baseline; the ink box covers the pixels with coverage (all zero when none).
struct GlyphRaster {
  s16 width;
  s16 height;
  u8 *pixels;
  f32 advance;
  s16 origin_x;
  s16 origin_y;
  s16 ink_x0, ink_y0, ink_x1, ink_y1;
};

void fp_startup(void);

// Opens a font file: the path itself, then the per-user and the Windows font folders.
FontHandle fp_open_font_file(String8 path);
// Opens a font held in memory. `key` (and its bytes) must stay alive for the process:
// the loader keys the font by the address of the String8.
FontHandle fp_open_font_memory(String8 *key);
b32 fp_font_is_open(FontHandle font);
b32 fp_design_metrics(FontHandle font, FpDesignMetrics *out);
// Design advance of a code point's nominal glyph, in font units; 0 when the face lacks it.
u32 fp_design_advance(FontHandle font, u32 codepoint);
// Nominal glyph indices of `count` code points (0 where the face lacks one); 0 on failure.
b32 fp_glyph_indices(void *face, const u32 *codepoints, u32 count, u16 *out);

GlyphRaster fp_rasterize_run(Arena *arena, FontHandle font, f32 size_pt, u32 flags, String8 text);
// Shapes a run of 1..16 UTF-16 units with calt and liga; with cell_width > 0 every
// cluster is fitted to (units in the cluster x cell_width). Returns the glyph count, 0 on failure.
u32 fp_shape_run(void *face, const u16 *text, u32 count, f32 em_px, u16 *glyphs_out,
                 f32 *advances_out, FpGlyphOffset *offsets_out, f32 cell_width);
b32 fp_run_has_ligature(void *face, const u16 *units, u32 count);
// Path of a font that covers the text (system fallback, then a scan of the installed
// fonts); the length in UTF-16 units, 0 when none. `out` holds FP_FALLBACK_PATH_CAP units.
u32 fp_fallback_font_path(const u16 *text, u32 length, u16 *out);

// Shaping with calt and liga, the ligature test, and system font fallback.
#include "qor_core/font_provider/dwrite/font_provider_dwrite_internal.h"

// Turns short UTF-16 runs into positioned glyphs, tells whether a run forms a ligature, and finds
// the file of an installed font for a text. Both shaping entries go through fp_get_glyphs;
// fp_shape_run then places the glyphs and can fit them to cells, while fp_run_has_ligature
// compares them with the nominal ones. They share the analyzer created here on first use without a
// lock, and return 0 while fp_state has no factory. The fallback lookup does not touch fp_state:
// it takes its own factory reference, asks the system fallback first and scans the installed fonts
// second.
static IDWriteTextAnalyzer *fp_analyzer(void) {
  if (fp_state == 0 || fp_state->factory == 0) return 0;
  if (fp_state->analyzer == 0) fp_state->factory->CreateTextAnalyzer(&fp_state->analyzer);
  return fp_state->analyzer;
}

// Script analysis and GetGlyphs with calt and liga over the whole text.
static u32 fp_get_glyphs(IDWriteFontFace *face, const WCHAR *text, u32 count, u32 max_glyphs, DWRITE_SCRIPT_ANALYSIS *script,
                         UINT16 *cluster_map, DWRITE_SHAPING_TEXT_PROPERTIES *text_props, UINT16 *glyphs,
                         DWRITE_SHAPING_GLYPH_PROPERTIES *glyph_props) {
  IDWriteTextAnalyzer *analyzer = fp_analyzer();
  if (analyzer == 0) return 0;
  // One object is both source and sink: AnalyzeScript reads the text from it and writes the result
  // to script, which GetGlyphs needs below.
  ClusterAnalysis ca(text, count, script);
  if (FAILED(analyzer->AnalyzeScript(&ca, 0, count, &ca))) return 0;
  DWRITE_FONT_FEATURE features[2] = {{DWRITE_FONT_FEATURE_TAG_CONTEXTUAL_ALTERNATES, 1},
                                     {DWRITE_FONT_FEATURE_TAG_STANDARD_LIGATURES, 1}};
  DWRITE_TYPOGRAPHIC_FEATURES feature_set = {features, 2};
  const DWRITE_TYPOGRAPHIC_FEATURES *feature_list = &feature_set;
  // A single feature range spans the whole run, so its length is the unit count.
  UINT32 range_length = count;
  UINT32 actual = 0;
  // The two FALSE arguments mean upright and left to right. A run that needs more than max_glyphs
  // fails here and yields 0, not a cut-off glyph list.
  if (FAILED(analyzer->GetGlyphs(text, count, face, FALSE, FALSE, script, L"en-us", 0, &feature_list, &range_length, 1,
                                 max_glyphs, cluster_map, text_props, glyphs, glyph_props, &actual))) {
    return 0;
  }
  return actual;
}

u32 fp_shape_run(void *face_ptr, const u16 *text, u32 count, f32 em_px, u16 *glyphs_out, f32 *advances_out,
                 FpGlyphOffset *offsets_out, f32 cell_width) {
  IDWriteFontFace *face = (IDWriteFontFace *)face_ptr;
  // The per-unit arrays below are fixed at FP_MAX_SHAPE_UNITS, so a longer run is turned away
  // before anything is written.
  if (face == 0 || count < 1 || count > FP_MAX_SHAPE_UNITS) return 0;
  DWRITE_SCRIPT_ANALYSIS script = {};
  UINT16 cluster_map[FP_MAX_SHAPE_UNITS];
  DWRITE_SHAPING_TEXT_PROPERTIES text_props[FP_MAX_SHAPE_UNITS];
  DWRITE_SHAPING_GLYPH_PROPERTIES glyph_props[FP_MAX_GLYPHS];
  // glyphs_out is offered as FP_MAX_GLYPHS slots whatever the run's length, because one unit may
  // become several glyphs; the caller's array has to be that large.
  u32 n = fp_get_glyphs(face, (const WCHAR *)text, count, FP_MAX_GLYPHS, &script, cluster_map, text_props, glyphs_out,
                        glyph_props);
  if (n == 0) return 0;
  // Placement has to see the same features as the substitution in fp_get_glyphs, since it
  // positions the glyphs those features produced.
  DWRITE_FONT_FEATURE features[2] = {{DWRITE_FONT_FEATURE_TAG_CONTEXTUAL_ALTERNATES, 1},
                                     {DWRITE_FONT_FEATURE_TAG_STANDARD_LIGATURES, 1}};
  DWRITE_TYPOGRAPHIC_FEATURES feature_set = {features, 2};
  const DWRITE_TYPOGRAPHIC_FEATURES *feature_list = &feature_set;
  UINT32 range_length = count;
  if (FAILED(fp_analyzer()->GetGlyphPlacements((const WCHAR *)text, cluster_map, text_props, count, glyphs_out, glyph_props, n,
                                               face, em_px, FALSE, FALSE, &script, L"en-us", &feature_list, &range_length, 1,
                                               advances_out, (DWRITE_GLYPH_OFFSET *)offsets_out))) {
    return 0;
  }
  if (cell_width > 0) {
    for (u32 u = 0; u < count;) {
      // Units with the same map value form one cluster, whose glyphs run up to the next cluster's
      // first glyph, or to n for the last. With map {0, 0, 1} and n = 2, units 0 and 1 share glyph
      // 0, and unit 2 has glyph 1.
      u32 end = u + 1;
      while (end < count && cluster_map[end] == cluster_map[u]) end += 1;
      u32 g0 = cluster_map[u];
      u32 g1 = end < count ? cluster_map[end] : n;
      // A map that steps backwards or past the glyph count would index outside the cluster's
      // advances.
      if (g1 <= g0 || g1 > n) return 0;
      f32 target = (f32)(end - u) * cell_width;
      f32 sum = 0;
      for (u32 g = g0; g < g1; g += 1) sum += advances_out[g];
      // Advances that sum to zero cannot be scaled, so the last glyph takes the whole width.
      // Otherwise all are scaled alike: two units at cell width 8 aim for 16, and advances 8 and 4
      // become about 10.67 and 5.33.
      if (sum <= 0) {
        advances_out[g1 - 1] = target;
      } else {
        for (u32 g = g0; g < g1; g += 1) advances_out[g] *= target / sum;
      }
      u = end;
    }
  }
  return n;
}

b32 fp_run_has_ligature(void *face_ptr, const u16 *units, u32 count) {
  IDWriteFontFace *face = (IDWriteFontFace *)face_ptr;
  // A ligature needs two units at least; 8 is the size of the per-unit arrays below.
  if (face == 0 || count < 2 || count > 8) return 0;
  UINT32 cps[8];
  UINT16 nominal[8] = {};
  for (u32 i = 0; i < count; i += 1) cps[i] = units[i];
  face->GetGlyphIndices(cps, count, nominal);
  DWRITE_SCRIPT_ANALYSIS script = {};
  UINT16 map[8];
  DWRITE_SHAPING_TEXT_PROPERTIES text_props[8];
  UINT16 glyphs[16];
  DWRITE_SHAPING_GLYPH_PROPERTIES glyph_props[16];
  u32 n = fp_get_glyphs(face, (const WCHAR *)units, count, 16, &script, map, text_props, glyphs, glyph_props);
  if (n == 0) return 0;
  // The first unit kept its own cluster and its nominal glyph, so whatever is joined does not
  // start at this run's start, and the run as a whole is no ligature.
  if (map[0] == 0 && map[1] == 1 && glyphs[0] == nominal[0]) return 0;
  // The same test at the end: the last unit is alone in its cluster, that cluster has one glyph,
  // and it is the nominal one. With map {0, 0, 1}, n = 2 and an unchanged last glyph, only the
  // first two units joined.
  if (n == (u32)map[count - 1] + 1 && map[count - 2] < map[count - 1] && glyphs[n - 1] == nominal[count - 1]) return 0;
  if (n != count) return 1;
  // Equal counts do not rule a ligature out: contextual alternates can draw one by swapping glyphs
  // one for one, which shows only as a difference from the nominal glyphs.
  for (u32 i = 0; i < n; i += 1) {
    if (glyphs[i] != nominal[i]) return 1;
  }
  return 0;
}

// Local file path of a font, in UTF-16 units (0 when not a local file or too long).
static u32 fp_font_path(IDWriteFont *font, u16 *out) {
  u32 result = 0;
  IDWriteFontFace *face = 0;
  if (FAILED(font->CreateFontFace(&face)) || face == 0) return 0;
  UINT32 file_count = 1;
  IDWriteFontFile *file = 0;
  if (SUCCEEDED(face->GetFiles(&file_count, &file)) && file) {
    IDWriteFontFileLoader *loader = 0;
    if (SUCCEEDED(file->GetLoader(&loader)) && loader) {
      IDWriteLocalFontFileLoader *local = 0;
      // Only the loader for local files can name a path; a font served by another kind of loader
      // ends with 0 here.
      if (SUCCEEDED(loader->QueryInterface(__uuidof(IDWriteLocalFontFileLoader), (void **)&local)) && local) {
        const void *key = 0;
        UINT32 key_size = 0;
        UINT32 length = 0;
        // The key belongs to the font file object, so that is released only after the path is
        // copied. The length leaves out the NUL, hence the strict comparison: 1023 units are the
        // longest path that fits.
        if (SUCCEEDED(file->GetReferenceKey(&key, &key_size)) &&
            SUCCEEDED(local->GetFilePathLengthFromKey(key, key_size, &length)) && length > 0 &&
            length < FP_FALLBACK_PATH_CAP &&
            SUCCEEDED(local->GetFilePathFromKey(key, key_size, (WCHAR *)out, FP_FALLBACK_PATH_CAP))) {
          result = length;
        }
        local->Release();
      }
      loader->Release();
    }
    file->Release();
  }
  face->Release();
  return result;
}

// Code points of the text that a font must have; variation selectors and the zero
// width joiner are not glyphs of their own.
static u32 fp_required_codepoints(const u16 *text, u32 length, u32 *out, u32 cap) {
  u32 n = 0;
  for (u32 i = 0; i < length && n < cap; i += 1) {
    u32 c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      i += 1;
    }
    if (c == 0xFE0E || c == 0xFE0F || c == 0x200D) continue;
    out[n++] = c;
  }
  return n;
}

// Where the system fallback maps nothing (Wine), the first installed font that has
// every character of the text stands in.
static u32 fp_scan_fallback(IDWriteFactory *factory, const u16 *text, u32 length, u16 *out) {
  u32 cps[64];
  u32 cp_count = fp_required_codepoints(text, length, cps, 64);
  // With no required code point every font would pass the test below, so there is nothing to
  // choose by.
  if (cp_count == 0) return 0;
  IDWriteFontCollection *collection = 0;
  if (FAILED(factory->GetSystemFontCollection(&collection, FALSE)) || collection == 0) return 0;
  u32 result = 0;
  u32 families = collection->GetFontFamilyCount();
  for (u32 f = 0; f < families && result == 0; f += 1) {
    IDWriteFontFamily *family = 0;
    if (FAILED(collection->GetFontFamily(f, &family)) || family == 0) continue;
    IDWriteFont *font = 0;
    // Each family is judged by one font, the closest to regular weight, width and style.
    if (SUCCEEDED(family->GetFirstMatchingFont(DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STRETCH_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                                              &font)) && font) {
      b32 all = 1;
      for (u32 i = 0; i < cp_count && all; i += 1) {
        BOOL has = FALSE;
        if (FAILED(font->HasCharacter(cps[i], &has)) || !has) all = 0;
      }
      // A covering font without a local path leaves result at 0, which lets the loop go on to the
      // next family.
      if (all) result = fp_font_path(font, out);
      font->Release();
    }
    family->Release();
  }
  collection->Release();
  return result;
}

u32 fp_fallback_font_path(const u16 *text, u32 length, u16 *out) {
  if (text == 0 || length == 0 || out == 0) return 0;
  IDWriteFactory2 *factory = 0;
  // The system fallback interface needs IDWriteFactory2, so a system without it gets 0 from here.
  // This return and the one above leave out unwritten; past this point it ends up terminated.
  if (FAILED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory2), (IUnknown **)&factory)) || factory == 0) {
    return 0;
  }
  u32 result = 0;
  IDWriteFontFallback *fallback = 0;
  if (SUCCEEDED(factory->GetSystemFontFallback(&fallback)) && fallback) {
    // MapCharacters only reads from the source side, so no result slot is given.
    ClusterAnalysis ca((const WCHAR *)text, length, 0);
    UINT32 mapped_length = 0;
    IDWriteFont *font = 0;
    FLOAT scale = 1.0f;
    if (SUCCEEDED(fallback->MapCharacters(&ca, 0, length, 0, 0, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                                          DWRITE_FONT_STRETCH_NORMAL, &mapped_length, &font, &scale)) && font) {
      result = fp_font_path(font, out);
      font->Release();
    }
    fallback->Release();
  }
  if (result == 0) result = fp_scan_fallback(factory, text, length, out);
  factory->Release();
  // Terminates the path at its length; with result 0 this makes out an empty string.
  if (result < FP_FALLBACK_PATH_CAP) out[result] = 0;
  return result;
}

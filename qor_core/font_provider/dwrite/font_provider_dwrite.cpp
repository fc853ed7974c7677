// DirectWrite font provider: factory, rendering parameters, font files from disk or
// memory, rasterising through a GDI-interop bitmap target.
#include "qor_core/font_provider/dwrite/font_provider_dwrite.h"
#include "qor_core/font_provider/dwrite/font_provider_dwrite_internal.h"
#include <math.h>

// Opens fonts through DirectWrite and turns short texts into white bitmaps whose alpha is the
// glyph coverage. fp_startup has to run first: it fills fp_state, which holds the factory, the
// rendering parameters, the GDI interop and the memory streams, and without it the open functions
// return an empty handle. A path or a String8 key becomes a font file reference, from which
// fp_face_from_reference makes the face kept in a FontHandle. fp_rasterize_run then maps or shapes
// text to glyphs with that face, measures them, draws them into a GDI bitmap and copies the pixels
// to the caller's arena.
FontProviderState *fp_state = 0;

//- in-memory font files

// One stream per distinct key pointer; streams are never freed (the caller keeps
// the key's String8 and its bytes alive for the process).
class FontMemoryStream : public IDWriteFontFileStream {
public:
  FontMemoryStream *next;
  // Streams are matched by this address, not by the font bytes, and read through it on every call.
  String8 *key;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **out) override {
    *out = 0;
    return E_NOINTERFACE;
  }
  // The counts are constant because the object lives on the provider's arena: a Release must not
  // destroy it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE ReadFileFragment(const void **start, UINT64 offset, UINT64 size, void **context) override {
    *context = 0;
    // Subtracting instead of adding avoids overflow in offset + size. For a 100-byte font, offset
    // 90 with size 20 fails because 20 > 10.
    if (offset > key->size || size > key->size - offset) {
      *start = 0;
      return E_FAIL;
    }
    *start = key->str + offset;
    return S_OK;
  }
  // Fragments point straight into the key's bytes, so there is nothing to give back.
  void STDMETHODCALLTYPE ReleaseFileFragment(void *) override {}
  HRESULT STDMETHODCALLTYPE GetFileSize(UINT64 *size) override {
    *size = key->size;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetLastWriteTime(UINT64 *time) override {
    *time = 0;
    return S_OK;
  }
};

class FontMemoryLoader : public IDWriteFontFileLoader {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **out) override {
    *out = 0;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateStreamFromKey(const void *key, UINT32 key_size, IDWriteFontFileStream **out) override {
    *out = 0;
    // The key DirectWrite passes back is the String8 pointer itself, as fp_open_font_memory
    // supplied it, so its size must be that of a pointer.
    if (key_size != sizeof(String8 *) || fp_state == 0) return E_INVALIDARG;
    String8 *k = 0;
    memcpy(&k, key, sizeof(k));
    FontMemoryStream *s = fp_state->streams;
    for (; s != 0; s = s->next) {
      if (s->key == k) break;
    }
    if (s == 0) {
      void *mem = push_array(fp_state->arena, FontMemoryStream, 1);
      // Placement new is needed because the class has virtual methods: zeroed arena memory alone
      // would have no vtable.
      s = new (mem) FontMemoryStream();
      s->key = k;
      s->next = fp_state->streams;
      fp_state->streams = s;
    }
    *out = s;
    return S_OK;
  }
};

// DirectWrite keeps this pointer once it is registered, so the loader has static lifetime.
static FontMemoryLoader fp_memory_loader;

//- start-up

void fp_startup(void) {
  if (fp_state) return;
  Arena *arena = arena_alloc();
  fp_state = push_struct(arena, FontProviderState);
  // The arena is kept in the state because CreateStreamFromKey pushes new streams on it later.
  fp_state->arena = arena;
  if (SUCCEEDED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory2), (IUnknown **)&fp_state->factory))) {
    // This flag is what permits the cast to IDWriteFactory2 below; the fallback factory lacks that
    // interface.
    fp_state->is_factory2 = 1;
  } else {
    fp_state->factory = 0;
    DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory), (IUnknown **)&fp_state->factory);
  }
  IDWriteFactory *f = fp_state->factory;
  // The state stays set with a null factory, so a later fp_startup does not retry and the open
  // functions return empty handles.
  if (f == 0) return;
  // References made with CreateCustomFontFileReference work only with a registered loader, so this
  // precedes any in-memory font.
  f->RegisterFontFileLoader(&fp_memory_loader);
  // Gamma 1, contrast 0 and ClearType level 0 give plain grayscale coverage, with the same value
  // in each colour channel.
  f->CreateCustomRenderingParams(1.0f, 0.0f, 0.0f, DWRITE_PIXEL_GEOMETRY_FLAT, DWRITE_RENDERING_MODE_NATURAL_SYMMETRIC,
                                 &fp_state->params_default);
  if (fp_state->is_factory2) {
    IDWriteFactory2 *f2 = (IDWriteFactory2 *)f;
    IDWriteRenderingParams2 *p = 0;
    if (SUCCEEDED(f2->CreateCustomRenderingParams(1.0f, 0.0f, 0.0f, 0.0f, DWRITE_PIXEL_GEOMETRY_FLAT,
                                                  DWRITE_RENDERING_MODE_NATURAL_SYMMETRIC, DWRITE_GRID_FIT_MODE_ENABLED, &p))) {
      fp_state->params_grid_fit = p;
    }
    p = 0;
    if (SUCCEEDED(f2->CreateCustomRenderingParams(1.0f, 0.0f, 0.0f, 0.0f, DWRITE_PIXEL_GEOMETRY_FLAT,
                                                  DWRITE_RENDERING_MODE_NATURAL_SYMMETRIC, DWRITE_GRID_FIT_MODE_DISABLED, &p))) {
      fp_state->params_no_grid_fit = p;
    }
  } else {
    // The older interface has no grid-fit argument, so both parameter sets get the same settings
    // here.
    f->CreateCustomRenderingParams(1.0f, 0.0f, 0.0f, DWRITE_PIXEL_GEOMETRY_FLAT, DWRITE_RENDERING_MODE_NATURAL_SYMMETRIC,
                                   &fp_state->params_grid_fit);
    f->CreateCustomRenderingParams(1.0f, 0.0f, 0.0f, DWRITE_PIXEL_GEOMETRY_FLAT, DWRITE_RENDERING_MODE_NATURAL_SYMMETRIC,
                                   &fp_state->params_no_grid_fit);
  }
  f->GetGdiInterop(&fp_state->gdi_interop);
}

//- opening fonts

static FontHandle fp_face_from_reference(IDWriteFontFile *file) {
  // Takes over the caller's reference to the file: on success it moves into the handle, on failure
  // it is released here.
  FontHandle result = {};
  BOOL supported = FALSE;
  DWRITE_FONT_FILE_TYPE file_type;
  DWRITE_FONT_FACE_TYPE face_type;
  UINT32 faces = 0;
  if (SUCCEEDED(file->Analyze(&supported, &file_type, &face_type, &faces)) && supported && faces > 0) {
    IDWriteFontFace *face = 0;
    // Face index 0 is used, so a font collection yields its first face.
    if (SUCCEEDED(fp_state->factory->CreateFontFace(face_type, 1, &file, 0, DWRITE_FONT_SIMULATIONS_NONE, &face))) {
      result.file = file;
      result.face = face;
      return result;
    }
  }
  file->Release();
  return result;
}

// The per-user font folder that Explorer records, or empty.
static String8 fp_shell_fonts_folder(Arena *arena) {
  WCHAR buffer[MAX_PATH];
  // RegGetValueW counts this size in bytes, not characters.
  DWORD size = sizeof(buffer);
  LSTATUS rc = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                            L"Fonts", RRF_RT_REG_SZ, 0, buffer, &size);
  if (rc != ERROR_SUCCESS) return str8_empty();
  u64 units = 0;
  while (units < MAX_PATH && buffer[units]) units += 1;
  return str8_from_utf16(arena, String16{(u16 *)buffer, units});
}

static String8 fp_windows_folder(Arena *arena) {
  WCHAR buffer[MAX_PATH];
  UINT n = GetWindowsDirectoryW(buffer, MAX_PATH);
  // When the buffer is too small the call returns the size needed, so a result of MAX_PATH or more
  // means the buffer holds no path.
  if (n == 0 || n >= MAX_PATH) return str8_empty();
  return str8_from_utf16(arena, String16{(u16 *)buffer, n});
}

FontHandle fp_open_font_file(String8 path) {
  FontHandle result = {};
  if (fp_state == 0 || fp_state->factory == 0) return result;
  Arena *scratch = tctx_scratch_pick(0, 0);
  ArenaScope scope = arena_scope_begin(scratch);
  String8 candidates[3];
  u32 candidate_count = 0;
  candidates[candidate_count++] = path;
  // An empty path is tried only as it stands: joined to the folders it would name the folders
  // themselves.
  if (path.size > 0) {
    String8 shell = fp_shell_fonts_folder(scratch);
    candidates[candidate_count++] = str8_printf(scratch, "%.*s/%.*s", str8_varg(shell), str8_varg(path));
    String8 windows = fp_windows_folder(scratch);
    candidates[candidate_count++] = str8_printf(scratch, "%.*s/Fonts/%.*s", str8_varg(windows), str8_varg(path));
  }
  for (u32 i = 0; i < candidate_count; i += 1) {
    PathProperties props = os_path_properties(candidates[i]);
    // A creation time of zero is taken to mean that the file does not exist, and the next
    // candidate is tried.
    if (props.created == 0) continue;
    String16 wide = utf16_from_str8(scratch, candidates[i]);
    IDWriteFontFile *file = 0;
    if (FAILED(fp_state->factory->CreateFontFileReference((const WCHAR *)wide.str, 0, &file)) || file == 0) continue;
    result = fp_face_from_reference(file);
    // The first candidate that yields a file reference settles the result, even if no face could
    // be made from it.
    break;
  }
  arena_scope_end(scope);
  return result;
}

FontHandle fp_open_font_memory(String8 *key) {
  FontHandle result = {};
  if (fp_state == 0 || fp_state->factory == 0 || key == 0) return result;
  IDWriteFontFile *file = 0;
  // The address of the pointer is passed, so the reference's key is the pointer's own bytes, which
  // CreateStreamFromKey copies back out.
  if (FAILED(fp_state->factory->CreateCustomFontFileReference(&key, sizeof(key), &fp_memory_loader, &file)) || file == 0) {
    return result;
  }
  return fp_face_from_reference(file);
}

b32 fp_font_is_open(FontHandle font) { return font.face != 0; }

b32 fp_design_metrics(FontHandle font, FpDesignMetrics *out) {
  // Cleared first, so a caller that ignores a failed return reads zeros.
  memset(out, 0, sizeof(*out));
  if (font.face == 0) return 0;
  DWRITE_FONT_METRICS m = {};
  ((IDWriteFontFace *)font.face)->GetMetrics(&m);
  out->units_per_em = m.designUnitsPerEm;
  out->ascent = m.ascent;
  out->descent = m.descent;
  out->line_gap = m.lineGap;
  out->cap_height = m.capHeight;
  return 1;
}

u32 fp_design_advance(FontHandle font, u32 codepoint) {
  IDWriteFontFace *face = (IDWriteFontFace *)font.face;
  if (face == 0) return 0;
  UINT32 cp = codepoint;
  UINT16 glyph = 0;
  DWRITE_GLYPH_METRICS m = {};
  // Glyph 0 is the font's missing-glyph entry, so a character the font lacks reports 0 rather than
  // that glyph's width. The result is in design units.
  if (FAILED(face->GetGlyphIndices(&cp, 1, &glyph)) || glyph == 0) return 0;
  if (FAILED(face->GetDesignGlyphMetrics(&glyph, 1, &m, FALSE))) return 0;
  return m.advanceWidth;
}

b32 fp_glyph_indices(void *face, const u32 *codepoints, u32 count, u16 *out) {
  if (face == 0) return 0;
  // Success says nothing about coverage: a code point without a glyph gets index 0 in `out`.
  return SUCCEEDED(((IDWriteFontFace *)face)->GetGlyphIndices((const UINT32 *)codepoints, count, out));
}

//- rasterising

GlyphRaster fp_rasterize_run(Arena *arena, FontHandle font, f32 size_pt, u32 flags, String8 text) {
  GlyphRaster r = {};
  if (fp_state == 0 || font.face == 0 || fp_state->gdi_interop == 0) return r;
  Arena *conflicts[1] = {arena};
  // The scratch arena must differ from the caller's, or ending the scope would also drop the
  // pixels pushed for the result.
  Arena *scratch = tctx_scratch_pick(conflicts, 1);
  ArenaScope scope = arena_scope_begin(scratch);
  IDWriteFontFace *face = (IDWriteFontFace *)font.face;
  IDWriteFontFace *oblique = 0;
  if (flags & FpRaster_Oblique) {
    IDWriteFontFile *file = 0;
    UINT32 file_count = 1;
    if (SUCCEEDED(face->GetFiles(&file_count, &file)) && file) {
      // The slanted face is made from the same file and face index for this call only, so each
      // return below has to release it. If it cannot be made, the upright face is drawn.
      fp_state->factory->CreateFontFace(face->GetType(), 1, &file, face->GetIndex(),
                                        (DWRITE_FONT_SIMULATIONS)(face->GetSimulations() | DWRITE_FONT_SIMULATIONS_OBLIQUE),
                                        &oblique);
      file->Release();
    }
    if (oblique) face = oblique;
  }
  String32 cps = utf32_from_str8(scratch, text);
  DWRITE_FONT_METRICS dm = {};
  face->GetMetrics(&dm);
  // Points to pixels at 96 DPI: 12 pt gives 16 px.
  f32 px = size_pt * 1.3333334f;
  // Leaves before the division by the em size, and when there is no text to draw.
  if (dm.designUnitsPerEm == 0 || cps.size == 0) {
    if (oblique) oblique->Release();
    arena_scope_end(scope);
    return r;
  }
  f32 scale = px / (f32)dm.designUnitsPerEm;
  // Code points past FP_MAX_GLYPHS are not mapped, since the arrays below have that fixed size.
  u32 n = (u32)min_of(cps.size, (u64)FP_MAX_GLYPHS);
  UINT16 glyphs[FP_MAX_GLYPHS] = {};
  f32 advances[FP_MAX_GLYPHS] = {};
  FpGlyphOffset offsets[FP_MAX_GLYPHS] = {};
  face->GetGlyphIndices((const UINT32 *)cps.str, n, glyphs);
  b32 shaped = 0;
  if (cps.size >= 2) {
    f32 cell_width = 0;
    if (flags & FpRaster_FitCells) {
      // The terminal's cell width: the design advance of 'M' or '0' at this size,
      // rounded once, as the cell metrics compute it.
      f32 w = (f32)max_of(fp_design_advance(font, 'M'), fp_design_advance(font, '0')) * scale;
      // With 2048 units per em, an advance of 1229 at 16 px is 9.6, so the cell is 10 px wide.
      cell_width = max_of(1.0f, roundf(w));
    }
    String16 units = utf16_from_str8(scratch, text);
    u16 sg[FP_MAX_GLYPHS];
    f32 sa[FP_MAX_GLYPHS];
    FpGlyphOffset so[FP_MAX_GLYPHS];
    u32 count = fp_shape_run(face, units.str, (u32)units.size, px, sg, sa, so, cell_width);
    // A count of 0 keeps the one-glyph-per-code-point mapping from above, with advances filled in
    // from the metrics below.
    if (count > 0) {
      n = count;
      memcpy(glyphs, sg, sizeof(u16) * n);
      memcpy(advances, sa, sizeof(f32) * n);
      memcpy(offsets, so, sizeof(FpGlyphOffset) * n);
      shaped = 1;
    }
  }
  DWRITE_GLYPH_METRICS gm[FP_MAX_GLYPHS] = {};
  // These metrics are in design units too, hence the multiplications by `scale` that follow.
  face->GetGdiCompatibleGlyphMetrics(px, 1.0f, 0, TRUE, glyphs, n, gm, FALSE);
  f32 left = 0, right = 0;
  // Y grows downwards from the baseline. Starting at the font's ascent and descent makes the
  // bitmap at least that tall; glyphs can only enlarge it.
  f32 top = -(f32)dm.ascent * scale, bottom = (f32)dm.descent * scale;
  f32 pen = 0;
  for (u32 i = 0; i < n; i += 1) {
    f32 x = pen + offsets[i].advance_offset;
    f32 asc = offsets[i].ascender_offset;
    left = min_of(left, x + (f32)gm[i].leftSideBearing * scale);
    // A negative right bearing means ink beyond the advance, and subtracting it widens the bounds
    // accordingly.
    right = max_of(right, x + (f32)((s32)gm[i].advanceWidth - gm[i].rightSideBearing) * scale);
    // The ascender offset raises a glyph, so it is subtracted in this downward axis.
    top = min_of(top, (f32)(gm[i].topSideBearing - gm[i].verticalOriginY) * scale - asc);
    bottom = max_of(bottom, (f32)((s32)gm[i].advanceHeight - gm[i].bottomSideBearing - gm[i].verticalOriginY) * scale - asc);
    if (!shaped) advances[i] = roundf((f32)gm[i].advanceWidth * scale);
    pen += advances[i];
  }
  if (oblique) {
    // Glyph metrics ignore the oblique simulation's slant: without room for it the
    // tops of italic glyphs would be cut off at the right (and descenders at the left).
    right += max_of(0.0f, -top) * 0.35f;
    // Ink 20 px above the baseline adds 7 px on the right, and 4 px below adds 1.4 px on the left.
    left -= max_of(0.0f, bottom) * 0.35f;
  }
  // One pixel of margin is kept on each side: left 0 and right 9.6 give ox = -1 and a width of 10
  // + 1 + 1 = 12.
  s32 ox = (s32)floorf(left) - 1;
  s32 oy = (s32)floorf(top) - 1;
  s32 width = (s32)ceilf(right) - ox + 1;
  s32 height = (s32)ceilf(bottom) - oy + 1;
  IDWriteBitmapRenderTarget *target = 0;
  // The size is stored in s16 fields, which hold at most 32767.
  if (width > 0 && height > 0 && width < 32768 && height < 32768 &&
      SUCCEEDED(fp_state->gdi_interop->CreateBitmapRenderTarget(0, (UINT32)width, (UINT32)height, &target))) {
    // The em size is already in pixels, so the target must not scale it again for the monitor.
    target->SetPixelsPerDip(1.0f);
    HDC dc = target->GetMemoryDC();
    SelectObject(dc, GetStockObject(DC_PEN));
    SelectObject(dc, GetStockObject(DC_BRUSH));
    SetDCPenColor(dc, 0);
    SetDCBrushColor(dc, 0);
    // Clears the bitmap to black, so that the white text drawn on it leaves its coverage as the
    // colour value.
    Rectangle(dc, 0, 0, width, height);
    DWRITE_GLYPH_RUN run = {};
    run.fontFace = face;
    run.fontEmSize = px;
    run.glyphCount = n;
    run.glyphIndices = glyphs;
    run.glyphAdvances = advances;
    run.glyphOffsets = (const DWRITE_GLYPH_OFFSET *)offsets;
    IDWriteRenderingParams *params = fp_state->params_default;
    // The grid-fit bit counts only together with bit 0; without that the default parameters are
    // used.
    if (flags & 1) params = (flags & 2) ? fp_state->params_grid_fit : fp_state->params_no_grid_fit;
    // Puts the pen origin inside the bitmap: ox = -1 and oy = -16 place it at (1, 16).
    target->DrawGlyphRun((f32)-ox, (f32)-oy, DWRITE_MEASURING_MODE_NATURAL, &run, params, RGB(255, 255, 255), 0);
    HBITMAP bitmap = (HBITMAP)GetCurrentObject(dc, OBJ_BITMAP);
    DIBSECTION dib = {};
    // GetObject fills a whole DIBSECTION only for a DIB section; for other bitmaps there would be
    // no pixel pointer to read.
    if (bitmap && GetObjectA(bitmap, sizeof(dib), &dib) == sizeof(dib) && dib.dsBm.bmBits) {
      r.width = (s16)width;
      r.height = (s16)height;
      r.pixels = push_array_no_zero(arena, u8, (u64)width * height * 4);
      // The ink box starts inverted, so the first covered pixel sets its minimum. Its bounds are
      // inclusive: ink in columns 3 to 7 gives x0 = 3 and x1 = 7.
      r.ink_x0 = (s16)width;
      r.ink_y0 = (s16)height;
      b32 any = 0;
      const u8 *bits = (const u8 *)dib.dsBm.bmBits;
      // Rows are stepped by the bitmap's own stride, which need not equal width * 4.
      s64 pitch = dib.dsBm.bmWidthBytes;
      // The interop target's DIB section is top-down.
      for (s32 y = 0; y < height; y += 1) {
        const u8 *row = bits + y * pitch;
        u8 *out = r.pixels + (u64)y * width * 4;
        for (s32 x = 0; x < width; x += 1) {
          // One channel is enough, because grayscale rendering writes the same value to all three.
          u8 c = row[x * 4];
          out[x * 4 + 0] = 255;
          out[x * 4 + 1] = 255;
          out[x * 4 + 2] = 255;
          out[x * 4 + 3] = c;
          if (c) {
            any = 1;
            r.ink_x0 = (s16)min_of((s32)r.ink_x0, x);
            r.ink_y0 = (s16)min_of((s32)r.ink_y0, y);
            r.ink_x1 = (s16)max_of((s32)r.ink_x1, x);
            r.ink_y1 = (s16)max_of((s32)r.ink_y1, y);
          }
        }
      }
      // Text without ink reports an empty bitmap but still gets its advance below, so a space
      // moves the pen.
      if (!any) {
        r.width = r.height = 0;
        r.pixels = 0;
        r.ink_x0 = r.ink_y0 = r.ink_x1 = r.ink_y1 = 0;
      }
    }
    target->Release();
  }
  // The bitmap's top-left relative to the pen on the baseline, margin included.
  r.origin_x = (s16)ox;
  r.origin_y = (s16)oy;
  // Only the sum is rounded here: three shaped advances of 9.6 give 28.8, so 29.
  r.advance = roundf(pen);
  if (oblique) oblique->Release();
  arena_scope_end(scope);
  return r;
}

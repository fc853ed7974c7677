// The provider's state and the script-analysis object, shared by its source files.
#pragma once
#include "qor_core/font_provider/dwrite/font_provider_dwrite.h"
#include <windows.h>
#include <dwrite_2.h>
#include <new>

// Keeps the DirectWrite objects the provider shares in one record, reached through fp_state, and
// adapts a plain UTF-16 string to DirectWrite's text analysis. A ClusterAnalysis serves as both
// ends of that analysis: DirectWrite pulls the text from its source methods and pushes the script
// result into its sink methods. The string and the result slot belong to the caller and must
// outlive the analysis call.
class FontMemoryStream;

struct FontProviderState {
  Arena *arena;
  b32 is_factory2;
  IDWriteFactory *factory;
  IDWriteRenderingParams *params_default;       // natural symmetric
  IDWriteRenderingParams *params_grid_fit;      // natural symmetric, grid fit on
  IDWriteRenderingParams *params_no_grid_fit;   // natural symmetric, grid fit off
  IDWriteGdiInterop *gdi_interop;
  FontMemoryStream *streams;
  IDWriteTextAnalyzer *analyzer;                // created on first shaping
};
extern FontProviderState *fp_state;

// Text-analysis source and sink over one UTF-16 string, living on the caller's stack.
// Reference counting is a no-op: the object never outlives the analysis call.
class ClusterAnalysis : public IDWriteTextAnalysisSource, public IDWriteTextAnalysisSink {
public:
  const WCHAR *text;
  u32 length;
  // May be null when the object is used only as a source; SetScriptAnalysis then drops the result.
  DWRITE_SCRIPT_ANALYSIS *analysis_out;

  ClusterAnalysis(const WCHAR *t, u32 n, DWRITE_SCRIPT_ANALYSIS *out) : text(t), length(n), analysis_out(out) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
    *out = 0;
    // IUnknown is reachable through both bases, so one of them has to answer for it: COM identity
    // needs the same pointer on every such query.
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IDWriteTextAnalysisSource)) {
      *out = static_cast<IDWriteTextAnalysisSource *>(this);
      return S_OK;
    }
    if (iid == __uuidof(IDWriteTextAnalysisSink)) {
      *out = static_cast<IDWriteTextAnalysisSink *>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE GetTextAtPosition(UINT32 position, const WCHAR **t, UINT32 *n) override {
    // The text is handed over as one piece from position to the end: with length 5, position 2
    // yields 3 units. Null and 0 at or past the end say that no text is left.
    if (position >= length) {
      *t = 0;
      *n = 0;
    } else {
      *t = text + position;
      *n = length - position;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTextBeforePosition(UINT32 position, const WCHAR **t, UINT32 *n) override {
    *t = (position > 0 && position <= length) ? text : 0;
    *n = position <= length ? position : 0;
    return S_OK;
  }
  DWRITE_READING_DIRECTION STDMETHODCALLTYPE GetParagraphReadingDirection() override {
    return DWRITE_READING_DIRECTION_LEFT_TO_RIGHT;
  }
  HRESULT STDMETHODCALLTYPE GetLocaleName(UINT32, UINT32 *n, const WCHAR **locale) override {
    *locale = L"en-us";
    *n = length;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetNumberSubstitution(UINT32, UINT32 *n, IDWriteNumberSubstitution **sub) override {
    *sub = 0;
    *n = length;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetScriptAnalysis(UINT32, UINT32, const DWRITE_SCRIPT_ANALYSIS *a) override {
    // A later run overwrites an earlier one, so a text split into several scripts ends with the
    // analysis of the last run reported.
    if (analysis_out) *analysis_out = *a;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetLineBreakpoints(UINT32, UINT32, const DWRITE_LINE_BREAKPOINT *) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetBidiLevel(UINT32, UINT32, UINT8, UINT8) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetNumberSubstitution(UINT32, UINT32, IDWriteNumberSubstitution *) override { return S_OK; }
};

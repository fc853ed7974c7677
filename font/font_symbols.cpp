// Finding the embedded fonts in the executable's own resources.
#include "font/font_symbols.h"
#include "font/font_discovery.h"
#include <windows.h>

static String8 font_symbols_bytes;   // the usable font, once known; kept for the process

// The result is a view of the resource inside the loaded module, so there is nothing to free. A
// missing or zero-sized resource gives an empty string.
static String8 font_resource_bytes(u32 id) {
  HMODULE module = GetModuleHandleW(0);
  HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), (LPCWSTR)RT_RCDATA);
  if (info == 0) return str8_empty();
  HGLOBAL handle = LoadResource(module, info);
  DWORD size = SizeofResource(module, info);
  void *data = handle ? LockResource(handle) : 0;
  if (data == 0 || size == 0) return str8_empty();
  return str8((const u8 *)data, size);
}

FontTag font_symbols_data(void) {
  if (font_symbols_bytes.size > 0) return fc_font_tag_for_memory(&font_symbols_bytes);
  String8 font = font_symbols_unpack(font_resource_bytes(FONT_SYMBOLS_RESOURCE_ID));
  if (font.size > 0) {
    // The tag is made from the static's address, because the local `font` ends with this call.
    // Once it is set, later calls skip the unpacking.
    font_symbols_bytes = font;
    return fc_font_tag_for_memory(&font_symbols_bytes);
  }
  FontTag tag = {};
  Arena *scratch = tctx_scratch_pick(0, 0);
  ArenaScope scope = arena_scope_begin(scratch);
  String8 path = font_symbol_fallback_path(scratch);
  // The path lives in the scratch arena, so the tag has to be made before the scope ends.
  if (path.size > 0) tag = fc_font_tag_for_path(path);
  arena_scope_end(scope);
  return tag;
}

String8 *font_icons_data(void) {
  static String8 icons;
  // An empty result is looked up again on the next call; a found one keeps the same address.
  if (icons.size == 0) icons = font_resource_bytes(FONT_ICONS_RESOURCE_ID);
  return icons.size ? &icons : 0;
}

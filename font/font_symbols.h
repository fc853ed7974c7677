// The embedded symbols font (Symbols Nerd Font Mono, resource RCDATA 301) and the
// embedded icon font (Phosphor Icons, RCDATA 305).
#pragma once
#include "qor_core/base/base_inc.h"
#include "qor_core/font_cache/font_cache.h"

enum : u32 {
  FONT_SYMBOLS_RESOURCE_ID = 301,
  FONT_ICONS_RESOURCE_ID = 305,
  FONT_SYMBOLS_MAX_SIZE = 0x3FFFFFF,   // largest inflated size the resource may declare
};

// Unpacks the symbols resource: "VELF", u32 inflated size, raw DEFLATE; any other
// content of 8 or more bytes (and anything of 1..7 bytes) is the font itself. The
// inflated copy lives in an arena of its own that is never released. Empty on
// failure (bad size, short or damaged stream).
String8 font_symbols_unpack(String8 resource);

// The tag of the symbols font: the resource (inflated once per process), else a
// symbols font on disk, else zero. This and font_icons_data: Windows tree only.
FontTag font_symbols_data(void);
// The icon font's bytes in the executable's read-only data, as a String8 that lives
// for the process (pass it to fc_font_tag_for_memory); null when the resource is missing.
String8 *font_icons_data(void);

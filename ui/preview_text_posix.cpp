// The native tree has no font fallback: text stays in its font.
#include "ui/preview_text.h"

FontTag preview_font_for_codepoint(FontTag font, u32) { return font; }

// Native builds have no system clipboard: OSC 52 text is kept here for tests and tools.
#include "terminal/surface.h"

static char surface_clipboard_text[4096];
static u64 surface_clipboard_size;

void surface_clipboard_set_text(String8 text) {
  surface_clipboard_size = min_of(text.size, (u64)sizeof(surface_clipboard_text) - 1);
  memcpy(surface_clipboard_text, text.str, surface_clipboard_size);
  surface_clipboard_text[surface_clipboard_size] = 0;
}

String8 surface_clipboard_last_text(void) { return str8((u8 *)surface_clipboard_text, surface_clipboard_size); }

ClipImageResult surface_clipboard_image_to_file(Arena *arena, String8 *path_out) { return ClipImage_NoImage; }

// The clipboard's image as a PNG file for Paste Image: written whole through
// a temporary file and moved into place, or not at all. Portable; the
// clipboard itself is read in surface_clipboard_win32.cpp.
#pragma once
#include "qor_core/base/base_inc.h"

// What became of a Paste Image; each failure has its own cause for the user.
enum ClipImageResult : u32 {
  ClipImage_Saved = 0,
  ClipImage_NoImage = 1,        // the clipboard holds no bitmap
  ClipImage_Unreadable = 2,     // a bitmap the PNG encoder cannot read
  ClipImage_NoFolder = 3,       // the temporary folder is unknown or too long
  ClipImage_WriteFailed = 4,    // the file could not be written (disk full, no rights); nothing is left behind
};

// The cause in words, for the run log and the notice.
const char *clip_image_result_text(ClipImageResult result);
// Writes `png` as `folder` + `name` (the folder ends in a separator): a
// temporary file of its own, flushed, checked and moved over the name, deleted
// on any failure. On success *path_out is the final path (on `arena`).
ClipImageResult clip_image_write(Arena *arena, String8 folder, String8 name, String8 png, String8 *path_out);

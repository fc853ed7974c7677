/*
 * Checks its inputs before it touches the disk, so empty image bytes or an empty folder each end
 * in a result code of their own, which a second function turns into words.
 */
#include "terminal/clip_image_file.h"

const char *clip_image_result_text(ClipImageResult result) {
  switch (result) {
    case ClipImage_Saved: return "saved";
    case ClipImage_NoImage: return "no image on the clipboard";
    case ClipImage_Unreadable: return "the clipboard's image is in a form that cannot be read";
    case ClipImage_NoFolder: return "the temporary folder is not known";
    case ClipImage_WriteFailed: return "the image file could not be written in the temporary folder (disk full or no rights)";
  }
  return "unknown";
}

ClipImageResult clip_image_write(Arena *arena, String8 folder, String8 name, String8 png, String8 *path_out) {
  if (!png.size) return ClipImage_Unreadable;
  if (!folder.size) return ClipImage_NoFolder;
  // Joined with no separator added: "C:\T\" and "a.png" give "C:\T\a.png", but "C:\T" would give
  // "C:\Ta.png".
  String8 path = str8_printf(arena, "%.*s%.*s", str8_varg(folder), str8_varg(name));
  // A partial file under the final name would be pasted as an image.
  if (!os_file_write_replace(path, png)) return ClipImage_WriteFailed;
  if (path_out) *path_out = path;
  return ClipImage_Saved;
}

// Putting a resolved path on the card: what it is, its name and size, and the
// loader of its kind. Every loader is bounded; images decode on a thread.
#include "ui/preview_load.h"

static void copy_cut(char *out, u64 capacity, const char *text, u64 length) {
  u64 n = preview_utf8_cut(text, length, capacity - 1);
  if (n) memcpy(out, text, n);
  out[n] = 0;
}

b32 preview_show_path(PreviewState *preview, const char *full_path, b32 is_folder, u32 jump_line, Vec2F32 anchor) {
  u64 length = strlen(full_path);
  if (length == 0 || length >= PREVIEW_PATH_CAPACITY) return 0;
  // The same path (and line) only moves the card; another line of the same file reloads it.
  if (preview->open && strcmp(preview->path, full_path) == 0 && preview->jump_line == jump_line &&
      preview->kind != FileKind_GitDiff) {
    preview->anchor = anchor;
    preview->opacity.target = 1;
    return 0;
  }
  FileKind kind = filetype_kind_from_path(full_path, is_folder);
  memcpy(preview->path, full_path, length + 1);
  u64 leaf = length;
  while (leaf > 0 && full_path[leaf - 1] != '/' && full_path[leaf - 1] != '\\') leaf -= 1;
  copy_cut(preview->name, sizeof(preview->name), full_path + leaf, length - leaf);
  String8 extension = filetype_extension(str8((const u8 *)full_path, length));
  copy_cut(preview->extension, sizeof(preview->extension), (const char *)extension.str, extension.size);
  preview->jump_line = jump_line;
  preview->anchor = anchor;
  preview->file_size = is_folder ? 0 : os_path_properties(str8((const u8 *)full_path, length)).size;
  if (kind == FileKind_Image) {
    preview_content_begin(preview, FileKind_Image);
    preview_image_load(preview);
  } else {
    preview_image_release(preview);
    switch (kind) {
      case FileKind_Folder: preview_load_folder(preview, full_path); break;
      case FileKind_Table: preview_load_table(preview, full_path, preview->extension); break;
      case FileKind_Binary: preview_load_binary(preview, full_path, preview->extension); break;
      case FileKind_Sqlite: preview_load_sqlite(preview, full_path); break;
      case FileKind_Media: preview_load_media(preview, full_path, preview->extension); break;
      case FileKind_Model3d: preview_load_model3d(preview, full_path, preview->extension); break;
      default: preview_load_text(preview, full_path, preview->extension, jump_line); break;
    }
  }
  preview->open = 1;
  preview->opacity.target = 1;
  return 1;
}

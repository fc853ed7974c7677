// File kinds by extension, name and content, and the icon table.
#include "ui/filetype.h"
#include "qor_core/base/base_fuzzy.h"

// Sorts files into kinds by extension, then by name, then by their first bytes, and picks their
// icon, colour class and the place they open in. Read-only tables drive the lookups and the first
// match wins, so the order of tables and checks decides the result. The caller passes the kind
// found here on to the hand-off functions, which weigh it against the openable list and PATHEXT
// without reading the file. Case is folded for ASCII letters only, so other bytes must match
// exactly.
static u8 ascii_lower(u8 c) { return (c >= 'A' && c <= 'Z') ? (u8)(c + 32) : c; }

// Lengths are compared first, which also keeps the loop inside `a`, a counted string that need not
// end in a NUL.
static b32 equal_nocase(String8 a, const char *b) {
  u64 n = strlen(b);
  if (a.size != n) return 0;
  for (u64 i = 0; i < n; i += 1) {
    if (ascii_lower(a.str[i]) != ascii_lower((u8)b[i])) return 0;
  }
  return 1;
}

// 1 when `s` equals one of the NULL-terminated list, without case.
static b32 in_list_nocase(String8 s, const char *const *list) {
  for (; *list; list += 1) {
    if (equal_nocase(s, *list)) return 1;
  }
  return 0;
}

// Case matters here: "makefile" does not match "Makefile" and is left to the content check.
static b32 in_list_exact(String8 s, const char *const *list) {
  for (; *list; list += 1) {
    if (s.size == strlen(*list) && memcmp(s.str, *list, s.size) == 0) return 1;
  }
  return 0;
}

// The dot is part of the result: "a.tar.gz" gives ".gz", ".gitignore" gives the whole name and
// "name." gives a lone ".". A dot in a folder counts as well, so "x.d/file" gives ".d/file".
String8 filetype_extension(String8 path) {
  for (u64 i = path.size; i > 0; i -= 1) {
    if (path.str[i - 1] == '.') return str8_skip(path, i - 1);
  }
  return str8_empty();
}

// The closing 0 ends the search loops, so each of these lists must keep one.
static const char *const text_extensions[] = {
  ".c", ".h", ".cpp", ".hpp", ".cc", ".cxx", ".inl", ".js", ".ts", ".jsx", ".tsx", ".mjs", ".json", ".py", ".rs",
  ".zig", ".go", ".java", ".kt", ".kts", ".lua", ".php", ".rb", ".swift", ".vue", ".svelte", ".astro", ".graphql",
  ".gql", ".proto", ".prisma", ".wasm", ".wat", ".html", ".css", ".xml", ".svg", ".sh", ".bash", ".zsh", ".bat",
  ".cmd", ".ps1", ".md", ".txt", ".toml", ".yaml", ".yml", ".ini", ".cfg", ".conf", ".log", ".err", ".out",
  ".diff", ".patch", ".sql", ".hlsl", ".glsl", ".frag", ".vert", ".cmake", 0};
static const char *const image_extensions[] = {".png", ".jpg", ".jpeg", ".bmp", ".gif", ".tga", ".ico", 0};
static const char *const model_extensions[] = {".stl", ".gltf", ".glb", ".blend", ".fbx", ".3ds", ".dae", ".ply", 0};
static const char *const table_extensions[] = {".csv", ".tsv", 0};
static const char *const sqlite_extensions[] = {".db", ".sqlite", ".sqlite3", 0};
static const char *const binary_extensions[] = {".exe", ".dll", ".obj", ".o", ".lib", ".so", ".dylib", ".bin",
                                                ".pdb", 0};
static const char *const media_extensions[] = {".mp4", ".mkv", ".avi", ".mov", ".webm", ".flv", ".wmv", ".mp3",
                                               ".wav", ".ogg", ".flac", ".aac", ".dv", ".m4a", 0};
// Names the extension lists would miss, such as "Cargo.lock" or ".env.local", and some they
// already cover. They are compared with case.
static const char *const text_names[] = {
  "Makefile", "Dockerfile", "Justfile", "CMakeLists.txt", "LICENSE", "AUTHORS", "Cargo.lock", "package-lock.json",
  "pnpm-lock.yaml", ".gitignore", ".dockerignore", ".npmignore", ".gitattributes", ".editorconfig", ".env",
  ".env.local", ".clang-format", 0};

b32 filetype_is_text_ext(const char *extension) {
  if (!extension || !extension[0]) return 0;
  return in_list_nocase(str8_cstring(extension), text_extensions);
}

// COFF machine numbers that make an ".obj" file an object file, not a model.
static b32 obj_is_coff(const char *path) {
  FILE *f = filetype_fopen_utf8(path, "rb");
  // A file that cannot be opened counts as no object file, so the caller treats it as a model.
  if (!f) return 0;
  u8 head[64];
  size_t got = fread(head, 1, sizeof(head), f);
  fclose(f);
  if (got < 2) return 0;
  // The number is stored low byte first: bytes 64 86 (hex) read as 0x8664.
  u32 machine = (u32)head[0] | ((u32)head[1] << 8);
  return machine == 0x014C || machine == 0x0200 || machine == 0x8664 || machine == 0xAA64;
}

// Text unless the first bytes hold a NUL or more than 2 % control bytes.
static FileKind kind_from_content(const char *path) {
  if (!path || !path[0]) return FileKind_Binary;
  FILE *f = filetype_fopen_utf8(path, "rb");
  if (!f) return FileKind_Binary;
  u8 head[FILETYPE_SNIFF_BYTES];
  size_t got = fread(head, 1, sizeof(head), f);
  fclose(f);
  // An empty file is text; returning here also keeps the ratio below from dividing by zero.
  if (got == 0) return FileKind_Text;
  u32 controls = 0;
  for (size_t i = 0; i < got; i += 1) {
    u8 c = head[i];
    if (c == 0) return FileKind_Binary;
    // Backspace, tab, line feed, form feed and carriage return are normal in text. Bytes from 0x80
    // up are not counted, so UTF-8 text passes.
    if (c < 0x20 && c != 0x08 && c != 0x09 && c != 0x0A && c != 0x0C && c != 0x0D) controls += 1;
  }
  // In a full sample of 4096 bytes, 81 control bytes (1.98 %) are still text and 82 (2.002 %) make
  // it binary.
  return ((f32)controls / (f32)got > 0.02f) ? FileKind_Binary : FileKind_Text;
}

// The cheap checks come first: the disk is read only for ".obj" and for files that neither
// extension nor name settles.
FileKind filetype_kind_from_path(const char *path, b32 is_folder) {
  if (is_folder) return FileKind_Folder;
  String8 full = str8_cstring(path);
  String8 ext = filetype_extension(full);
  if (ext.size) {
    if (in_list_nocase(ext, image_extensions)) return FileKind_Image;
    if (in_list_nocase(ext, model_extensions)) return FileKind_Model3d;
    // The extension serves two formats. An object file fails this test and is caught by the binary
    // list below, which also holds ".obj".
    if (equal_nocase(ext, ".obj") && !obj_is_coff(path)) return FileKind_Model3d;
    if (in_list_nocase(ext, table_extensions)) return FileKind_Table;
    if (in_list_nocase(ext, sqlite_extensions)) return FileKind_Sqlite;
    if (in_list_nocase(ext, binary_extensions)) return FileKind_Binary;
    if (in_list_nocase(ext, media_extensions)) return FileKind_Media;
    // Must come before the text list, which contains ".md" too and would return plain text.
    if (equal_nocase(ext, ".md")) return FileKind_Markdown;
    if (in_list_nocase(ext, text_extensions)) return FileKind_Text;
  }
  // Reached by "a.b/Makefile" as well: its extension reads ".b/Makefile", which is in no list.
  if (in_list_exact(agent_path_leaf(full), text_names)) return FileKind_Text;
  return kind_from_content(path);
}

// Unused places in `matches` are null and end the search of a row. A row may also fill all 16, so
// a search has to stop at the array's size too.
struct FileIconRow {
  const char *icon;
  FileIconClass icon_class;
  const char *matches[16];
};

// Whole names, compared without case.
static const FileIconRow icon_name_rows[] = {
  {"\uE702", FileIcon_Git, {".gitignore", ".gitattributes", ".gitmodules", ".git"}},
  {"\uF308", FileIcon_Source, {"Dockerfile", ".dockerignore", "docker-compose.yml", "docker-compose.yaml"}},
  {"\uE6A9", FileIcon_Build, {"build.zig", "build.zig.zon"}},
  {"\uE667", FileIcon_Source, {"go.mod", "go.sum", "go.work"}},
  {"\uE61B", FileIcon_Build, {"Makefile", "Justfile", "CMakeLists.txt", "meson.build"}},
  {"\uE7A8", FileIcon_Build, {"Cargo.toml", "Cargo.lock"}},
  {"\uE71E", FileIcon_Source, {"package.json", "package-lock.json", "pnpm-lock.yaml", "yarn.lock"}},
  {"\uF15C", FileIcon_Document, {"LICENSE", "LICENSE.txt", "LICENSE.md", "AUTHORS"}},
  {"\uF48A", FileIcon_Source, {"README.md", "README", "README.txt"}},
  {"\uE719", FileIcon_Source, {"Gemfile", "Gemfile.lock", "Rakefile"}},
};

// Extensions (from the name's last "."), compared without case.
static const FileIconRow icon_extension_rows[] = {
  {"\uE6A9", FileIcon_Build, {".zig"}},
  {"\uE667", FileIcon_Source, {".go"}},
  {"\uE61E", FileIcon_Source, {".c", ".h"}},
  {"\uE61D", FileIcon_Source, {".cpp", ".hpp", ".cc", ".cxx", ".inl"}},
  {"\uE7A8", FileIcon_Source, {".rs"}},
  {"\uE606", FileIcon_Source, {".py", ".pyw"}},
  {"\uE60C", FileIcon_Source, {".js", ".mjs", ".cjs"}},
  {"\uE628", FileIcon_Source, {".ts"}},
  {"\uE625", FileIcon_Source, {".tsx", ".jsx"}},
  {"\uE6A0", FileIcon_Source, {".vue"}},
  {"\uE697", FileIcon_Source, {".svelte"}},
  {"\uE6B0", FileIcon_Source, {".astro"}},
  {"\uE60E", FileIcon_Source, {".html", ".htm"}},
  {"\uE614", FileIcon_Source, {".css", ".scss", ".sass", ".less"}},
  {"\uE60B", FileIcon_Build, {".json"}},
  {"\uE615", FileIcon_Build, {".yaml", ".yml", ".toml", ".ini", ".conf", ".cfg", ".env"}},
  {"\uF48A", FileIcon_Source, {".md", ".markdown"}},
  {"\uE738", FileIcon_Source, {".java"}},
  {"\uE634", FileIcon_Source, {".kt", ".kts"}},
  {"\uE620", FileIcon_Source, {".lua"}},
  {"\uE71D", FileIcon_Source, {".php"}},
  {"\uE719", FileIcon_Source, {".rb"}},
  {"\uE715", FileIcon_Source, {".swift"}},
  {"\uE662", FileIcon_Source, {".graphql", ".gql"}},
  {"\uE615", FileIcon_Build, {".proto", ".prisma"}},
  {"\uE6A7", FileIcon_Source, {".wasm", ".wat"}},
  {"\uF120", FileIcon_Source, {".sh", ".bash", ".zsh", ".bat", ".cmd", ".ps1"}},
  {"\uE706", FileIcon_Database, {".db", ".sqlite", ".sqlite3", ".sql"}},
  {"\uF1C3", FileIcon_Build, {".csv", ".tsv", ".parquet"}},
  {"\uF1C5", FileIcon_Image, {".png", ".jpg", ".jpeg", ".gif", ".webp", ".svg", ".bmp", ".ico"}},
  {"\uF1C8", FileIcon_Media, {".mp4", ".mkv", ".avi", ".mov", ".webm", ".mp3", ".wav", ".ogg", ".flac", ".dv",
                              ".flv", ".wmv", ".m4v", ".aac", ".m4a"}},
  {"\uF410", FileIcon_Archive, {".zip", ".tar", ".gz", ".bz2", ".xz", ".7z", ".rar", ".deb", ".rpm", ".apk",
                                ".pkg", ".dmg", ".msi", ".iso"}},
  {"\uF023", FileIcon_Build, {".lock"}},
  {"\uE702", FileIcon_Git, {".diff", ".patch"}},
  {"\uF1B2", FileIcon_Source, {".obj", ".stl", ".gltf", ".glb", ".blend", ".fbx", ".3ds", ".dae", ".ply"}},
  {"\uF471", FileIcon_Source, {".exe", ".dll", ".lib", ".so", ".bin", ".pdb"}},
  {"\uF1C1", FileIcon_Document, {".pdf"}},
};

// Returns the first row that holds the name, or null. The pointer leads into a static table and
// stays valid.
static const FileIconRow *icon_row_matching(const FileIconRow *rows, u32 count, String8 s) {
  for (u32 i = 0; i < count; i += 1) {
    for (u32 j = 0; j < array_count(rows[i].matches) && rows[i].matches[j]; j += 1) {
      if (equal_nocase(s, rows[i].matches[j])) return &rows[i];
    }
  }
  return 0;
}

// Whole names go before extensions, so "Cargo.toml" gets the Cargo icon and not the one for
// ".toml". Folders skip both tables, and a name found in neither keeps the document icon.
const char *filetype_icon_for_name(const char *name, b32 is_folder, FileIconClass *icon_class) {
  const char *icon = "\uF15C";
  FileIconClass chosen = FileIcon_Document;
  String8 s = str8_cstring(name);
  const FileIconRow *row = 0;
  if (is_folder) {
    icon = "\uE5FF";
    chosen = FileIcon_Folder;
  } else if ((row = icon_row_matching(icon_name_rows, array_count(icon_name_rows), s)) != 0) {
  } else {
    String8 ext = filetype_extension(s);
    if (ext.size) row = icon_row_matching(icon_extension_rows, array_count(icon_extension_rows), ext);
  }
  // Null for folders and unknown names, which keep the values chosen above.
  if (row) {
    icon = row->icon;
    chosen = row->icon_class;
  }
  if (icon_class) *icon_class = chosen;
  return icon;
}

// Kept out of the viewer even when PATHEXT does not list them. This matters for ".ps1", ".bat" and
// ".cmd", whose kind is text and which would otherwise be shown there.
static const char *const always_executable[] = {".lnk", ".url", ".msi", ".scr", ".cpl", ".hta", ".ps1", ".reg",
                                                ".jar", ".exe", ".com", ".bat", ".cmd", 0};

// The kinds the shell may open: documents, media, images, models, databases,
// archives and plain or source text whose usual handlers show them. Script
// hosts (.js .vbs .py .ps1 ...), launchers and shell objects (.lnk .url
// .appref-ms .settingcontent-ms .scf .library-ms .search-ms ...), installers,
// help files and active web content (.html .svg .xml) are not in it: whatever
// is not listed is shown in Explorer, never opened.
static const char *const openable_extensions[] = {
  // documents and text
  ".txt", ".md", ".markdown", ".log", ".err", ".out", ".pdf", ".rtf", ".odt", ".ods", ".odp", ".docx", ".xlsx",
  ".pptx", ".epub", ".csv", ".tsv", ".json", ".yaml", ".yml", ".toml", ".ini", ".cfg", ".conf", ".diff", ".patch",
  ".sql",
  // source of compiled languages, styles and shaders (no script host runs them)
  ".c", ".h", ".cpp", ".hpp", ".cc", ".cxx", ".inl", ".rs", ".go", ".zig", ".java", ".kt", ".swift", ".ts", ".tsx",
  ".vue", ".svelte", ".astro", ".css", ".proto", ".prisma", ".graphql", ".gql", ".hlsl", ".glsl", ".frag", ".vert",
  ".cmake", ".wat",
  // images, media, models
  ".png", ".jpg", ".jpeg", ".bmp", ".gif", ".tga", ".ico", ".webp", ".tif", ".tiff", ".mp4", ".mkv", ".avi", ".mov",
  ".webm", ".flv", ".wmv", ".mp3", ".wav", ".ogg", ".flac", ".aac", ".dv", ".m4a", ".m4v", ".mpg", ".mpeg", ".opus",
  ".wma", ".stl", ".gltf", ".glb", ".obj", ".ply", ".3ds", ".dae", ".fbx",
  // databases and archives
  ".db", ".sqlite", ".sqlite3", ".zip", ".7z", ".tar", ".gz", ".tgz", ".bz2", ".xz", ".rar", 0};

// The extension of the path's last component: empty when its last "." lies in
// a folder name.
static String8 filetype_leaf_extension(const char *path) {
  // For "C:\my.dir\tool" this is ".dir\tool"; the separator in it shows that the dot belongs to a
  // folder.
  String8 ext = filetype_extension(str8_cstring(path));
  for (u64 i = 0; i < ext.size; i += 1) {
    if (ext.str[i] == '/' || ext.str[i] == '\\') return str8_empty();
  }
  return ext;
}

// Compares the extension with each item between semicolons, without the blanks around it. With
// ".COM; .EXE" the second item is cut as " .EXE" and trimmed before it is compared.
static b32 filetype_in_pathext(String8 ext, String8 pathext) {
  u64 start = 0;
  // Runs one step past the end so that the last item, which has no semicolon after it, is compared
  // too.
  for (u64 i = 0; i <= pathext.size; i += 1) {
    if (i == pathext.size || pathext.str[i] == ';') {
      String8 item = str8_substr(pathext, start, i);
      while (item.size && (item.str[0] == ' ')) item = str8_skip(item, 1);
      while (item.size && (item.str[item.size - 1] == ' ')) item.size -= 1;
      if (item.size == ext.size && mem_compare_nocase(item.str, ext.str, ext.size) == 0) return 1;
      start = i + 1;
    }
  }
  return 0;
}

b32 filetype_is_executable_type(const char *path, String8 pathext) {
  String8 ext = filetype_leaf_extension(path);
  // Less than two bytes means no extension or a lone dot.
  if (ext.size < 2) return 0;
  return in_list_nocase(ext, always_executable) || filetype_in_pathext(ext, pathext);
}

// Works from a list of what is allowed, so an unknown extension is refused. Folders pass before
// the extension is looked at, since their names may have none.
b32 filetype_may_open(const char *path, FileKind kind, String8 pathext) {
  if (!path || !path[0]) return 0;
  if (kind == FileKind_Folder) return 1;
  if (kind == FileKind_Binary) return 0;
  String8 ext = filetype_leaf_extension(path);
  if (ext.size < 2 || !in_list_nocase(ext, openable_extensions)) return 0;
  // PATHEXT has the last word: if it lists ".go", Go files are no longer opened although the list
  // above has them.
  return !filetype_in_pathext(ext, pathext);
}

// "clip.mp4" goes to the shell, "run.ps1" is selected in Explorer and "notes.txt" goes to the
// viewer, or to the shell with `external`, provided PATHEXT lists neither the first nor the last.
FileHandOff filetype_hand_off(const char *path, FileKind kind, String8 pathext, b32 external) {
  b32 may_open = filetype_may_open(path, kind, pathext);
  if (external || kind == FileKind_Folder || kind == FileKind_Media || kind == FileKind_Sqlite) {
    return may_open ? FileHandOff_Open : FileHandOff_Select;
  }
  if (kind == FileKind_Binary || filetype_is_executable_type(path, pathext)) return FileHandOff_Select;
  // No openable extension is needed for the viewer: a "Makefile" is shown here, but with
  // `external` it is only selected.
  return FileHandOff_Viewer;
}

// A refusal partway leaves the units written so far in `out` without a NUL, so callers must check
// for 0 before they use the buffer.
u32 filetype_utf16_from_utf8(const char *text, u16 *out, u32 capacity) {
  if (!text || !out || capacity == 0) return 0;
  const u8 *s = (const u8 *)text;
  u64 n = strlen(text);
  u32 size = 0;
  for (u64 i = 0; i < n;) {
    u32 length = utf8_well_formed_length(s + i, n - i);
    if (length == 0) return 0;
    UnicodeDecode d = utf8_decode_one(s + i, n - i);
    i += length;
    u32 need = d.codepoint >= 0x10000 ? 2 : 1;
    // The >= keeps a unit free for the NUL: with a capacity of 4, "abc" fits and "abcd" is
    // refused. A pair is counted as two units before either is written, so it is never split.
    if (size + need >= capacity) return 0;
    if (d.codepoint >= 0x10000) {
      // Code points above U+FFFF become a surrogate pair: U+1F600 leaves v = 0xF600, which gives
      // 0xD83D and 0xDE00.
      u32 v = d.codepoint - 0x10000;
      out[size++] = (u16)(0xD800 + (v >> 10));
      out[size++] = (u16)(0xDC00 + (v & 0x3FF));
    } else {
      out[size++] = (u16)d.codepoint;
    }
  }
  out[size] = 0;
  // For an empty text this is 0 as well, the same value as a refusal, though the NUL has been
  // written.
  return size;
}

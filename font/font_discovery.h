// Monospace font discovery (by file name; a file's first bytes confirm it is a
// font), the font cache file
// "font-cache-v2.bin", italic companions and the symbols font on disk.
#pragma once
#include "qor_core/base/base_inc.h"

enum : u32 {
  FONT_FAMILY_TABLE_CAP = 256,
  FONT_SCAN_TABLE_CAP = 1024,
  FONT_CACHE_HEADER_SIZE = 28,
  FONT_CACHE_RECORD_SIZE = 648,
  FONT_CACHE_VERSION = 2,
  FONT_CACHE_NAME_CAP = 128,
  FONT_CACHE_PATH_CAP = 260,
  FONT_FILE_HEADER_SIZE = 12,   // the sfnt header's fixed part: a file shorter than it is no font
};

// One monospace family. Paths use '/' ("C:/Windows/Fonts/consola.ttf"); the bold
// path is empty when the family has no bold file.
struct FontFamily {
  String8 name;
  String8 regular_path;
  String8 bold_path;
};

// Classification of one file name into a working table of FONT_SCAN_TABLE_CAP.
String8 font_family_from_stem(Arena *arena, String8 file_name);
s32 font_family_score(String8 family_name);
void font_add_file(Arena *arena, String8 folder, String8 file_name, FontFamily *table, u32 *count);
// Drops entries without a regular path, sorts best first and copies up to 256 into
// `out` (the two fixed entries when nothing is left). Returns the count.
u32 font_finish_families(FontFamily *working, u32 working_count, FontFamily *out);

// Lists "<folder>\*.ttf" then "*.otf" (files only) into font_add_file.
void font_scan_dir(Arena *arena, String8 folder, FontFamily *table, u32 *count);
// Scans the per-user font folder (when %LOCALAPPDATA% is set) and "C:\Windows\Fonts".
// Files named like fonts that are not fonts are left out.
u32 font_scan_families(Arena *arena, FontFamily *table);
// The same over two given folders (an empty one is skipped).
u32 font_scan_families_in(Arena *arena, FontFamily *table, String8 user_folder, String8 system_folder);
// The folder's last-write FILETIME, 0 when it cannot be read.
u64 font_dir_write_time(String8 folder);
// "%LOCALAPPDATA%\Microsoft\Windows\Fonts", empty when the variable is unset.
String8 font_user_font_folder(Arena *arena);
String8 font_system_font_folder(void);

// Whether the file starts like a TrueType or OpenType font (or collection):
// its first four bytes, and at least the 12 bytes of a font header.
b32 font_file_is_font(String8 path);

// The cache file "%LOCALAPPDATA%\Velto\font-cache-v2.bin". A cache that names a
// file which is missing or is no font is refused, so the caller scans again.
b32 font_scan_cache_load(Arena *arena, FontFamily *table, u64 user_time, u64 system_time, u32 *count_out);
void font_scan_cache_save(FontFamily *table, u32 count, u64 user_time, u64 system_time);
// The same with an explicit file path.
b32 font_scan_cache_load_from(Arena *arena, String8 path, FontFamily *table, u64 user_time, u64 system_time,
                              u32 *count_out);
void font_scan_cache_save_to(String8 path, FontFamily *table, u32 count, u64 user_time, u64 system_time);
String8 font_scan_cache_path(Arena *arena);

// Start-up: the cached table when valid, else a scan that is then saved. Returns the count.
u32 font_families_load(Arena *arena, FontFamily *table);

// The italic companion of a font file that exists on disk, else empty.
String8 font_italic_path(Arena *arena, String8 font_path);
// Candidate italic paths in order (up to 4), whether or not they exist.
u32 font_italic_candidates(Arena *arena, String8 font_path, String8 *out);
// A symbols font on disk: a "*NerdFont*.ttf" in the per-user font folder, else
// "C:/Windows/Fonts/seguisym.ttf" when it exists, else empty.
String8 font_symbol_fallback_path(Arena *arena);

// Directory listing (files only, in the order the file system gives) of names that
// match a pattern with one or more '*'. Names are copied onto the arena.
String8Chain font_list_files(Arena *arena, String8 folder, String8 pattern);

// Font folders: listing, folder times, the scan over both folders, italic
// companions and the symbols font on disk.
#include "font/font_discovery.h"
#if defined(_WIN32)
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

// ASCII case-insensitive match of a name against a pattern with '*' wildcards, the
// way the Windows file functions match.
static b32 font_glob_match(String8 name, String8 pattern) {
  // `star` is the position of the last '*' passed, or -1 before the first one; `resume` is where
  // in the name the text after that star is currently being tried.
  u64 n = 0, p = 0, star = (u64)-1, resume = 0;
  while (n < name.size) {
    if (p < pattern.size && pattern.str[p] == '*') {
      star = p++;
      resume = n;
      continue;
    }
    if (p < pattern.size) {
      u8 a = name.str[n], b = pattern.str[p];
      // Only ASCII letters are folded; bytes of other characters must be equal.
      if (a >= 'A' && a <= 'Z') a += 32;
      if (b >= 'A' && b <= 'Z') b += 32;
      if (a == b) {
        n += 1;
        p += 1;
        continue;
      }
    }
    // A mismatch before any star is final. After one, the star takes one more byte and matching
    // restarts behind it: with "*.ttf" and "a.b.ttf", the try at the first dot fails on 'b' and
    // the one at the second dot succeeds.
    if (star == (u64)-1) return 0;
    p = star + 1;
    n = ++resume;
  }
  while (p < pattern.size && pattern.str[p] == '*') p += 1;
  // The name is used up here, so the pattern matches only if nothing but stars was left of it.
  return p == pattern.size;
}

// A folder that cannot be opened gives an empty chain, the same as a folder without matches.
String8Chain font_list_files(Arena *arena, String8 folder, String8 pattern) {
  String8Chain result = {};
  Arena *conflicts[1] = {arena};
  ArenaScope scratch = scratch_begin(conflicts, 1);
#if defined(_WIN32)
  // The system is asked for every entry and the pattern is applied below, so both platforms follow
  // the same matching rule.
  String8 query = str8_printf(scratch.arena, "%.*s\\*", str8_varg(folder));
  String16 wide = utf16_from_str8(scratch.arena, query);
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((const WCHAR *)wide.str, &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      u64 units = 0;
      while (units < MAX_PATH && data.cFileName[units]) units += 1;
      // The name is converted before it is tested, so names that do not match take arena space
      // too.
      String8 name = str8_from_utf16(arena, String16{(u16 *)data.cFileName, units});
      if (font_glob_match(name, pattern)) str8_chain_append(arena, &result, name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
#else
  String8 path = str8_copy(scratch.arena, folder);
  DIR *dir = opendir((const char *)path.str);
  if (dir) {
    for (struct dirent *e = readdir(dir); e; e = readdir(dir)) {
      String8 full = str8_printf(scratch.arena, "%.*s/%s", str8_varg(folder), e->d_name);
      struct stat st;
      // Entry names are relative to the folder, so the full path is needed here. Entries that
      // cannot be examined are skipped along with directories.
      if (stat((const char *)full.str, &st) != 0 || S_ISDIR(st.st_mode)) continue;
      String8 name = str8_copy(arena, str8_cstring(e->d_name));
      if (font_glob_match(name, pattern)) str8_chain_append(arena, &result, name);
    }
    closedir(dir);
  }
#endif
  scratch_end(scratch);
  return result;
}

// A folder that cannot be read gives 0 both when the cache is saved and when it is checked, so a
// missing per-user folder does not by itself make the cache stale.
u64 font_dir_write_time(String8 folder) {
  ArenaScope scratch = scratch_begin(0, 0);
  u64 result = 0;
#if defined(_WIN32)
  String16 wide = utf16_from_str8(scratch.arena, folder);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesExW((const WCHAR *)wide.str, GetFileExInfoStandard, &data)) {
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    result = ((u64)data.ftLastWriteTime.dwHighDateTime << 32) | data.ftLastWriteTime.dwLowDateTime;
  }
#else
  String8 path = str8_copy(scratch.arena, folder);
  struct stat st;
  if (stat((const char *)path.str, &st) == 0) {
    // FILETIME: 100 ns ticks since 1601.
    result = ((u64)st.st_mtim.tv_sec + 11644473600ull) * 10000000ull + (u64)st.st_mtim.tv_nsec / 100;
  }
#endif
  scratch_end(scratch);
  return result;
}

String8 font_user_font_folder(Arena *arena) {
  Arena *conflicts[1] = {arena};
  ArenaScope scratch = scratch_begin(conflicts, 1);
  String8 local = os_get_env(scratch.arena, "LOCALAPPDATA");
  String8 result = local.size ? str8_printf(arena, "%.*s\\Microsoft\\Windows\\Fonts", str8_varg(local)) : str8_empty();
  scratch_end(scratch);
  return result;
}

String8 font_system_font_folder(void) { return str8_lit("C:\\Windows\\Fonts"); }

// The listing lives on the scratch, because font_add_file builds its own path and name on the
// arena. All .ttf files go in before the .otf files, so they take the slots where the first file
// wins.
void font_scan_dir(Arena *arena, String8 folder, FontFamily *table, u32 *count) {
  Arena *conflicts[1] = {arena};
  ArenaScope scratch = scratch_begin(conflicts, 1);
  static const char *patterns[] = {"*.ttf", "*.otf"};
  for (u64 i = 0; i < array_count(patterns); i += 1) {
    String8Chain files = font_list_files(scratch.arena, folder, str8_cstring(patterns[i]));
    for (String8ChainNode *n = files.first; n; n = n->next) font_add_file(arena, folder, n->string, table, count);
  }
  scratch_end(scratch);
}

// The per-user folder goes first, so its files take the first-come slots. A system file named
// "Regular" can still replace a user file in the regular slot.
u32 font_scan_families_in(Arena *arena, FontFamily *table, String8 user_folder, String8 system_folder) {
  if (table == 0) return 0;
  Arena *conflicts[1] = {arena};
  ArenaScope scratch = scratch_begin(conflicts, 1);
  // The working table is larger than the result, so families are ranked before the list is cut to
  // 256. Only the entries are temporary; their strings are on the caller's arena.
  FontFamily *working = push_array(scratch.arena, FontFamily, FONT_SCAN_TABLE_CAP);
  u32 count = 0;
  if (user_folder.size) font_scan_dir(arena, user_folder, working, &count);
  if (system_folder.size) font_scan_dir(arena, system_folder, working, &count);
  // Only the files that made it into a family are opened, each for its first bytes.
  for (u32 i = 0; i < count; i += 1) {
    // This must run before font_finish_families, which drops families without a regular path. A
    // bad regular file therefore removes its family, while a bad bold file only empties the bold
    // slot.
    if (working[i].regular_path.size && !font_file_is_font(working[i].regular_path)) working[i].regular_path = str8_empty();
    if (working[i].bold_path.size && !font_file_is_font(working[i].bold_path)) working[i].bold_path = str8_empty();
  }
  u32 result = font_finish_families(working, count, table);
  scratch_end(scratch);
  return result;
}

u32 font_scan_families(Arena *arena, FontFamily *table) {
  Arena *conflicts[1] = {arena};
  ArenaScope scratch = scratch_begin(conflicts, 1);
  u32 n = font_scan_families_in(arena, table, font_user_font_folder(scratch.arena), font_system_font_folder());
  scratch_end(scratch);
  return n;
}

// The table must have room for FONT_FAMILY_TABLE_CAP entries, since all of them are cleared
// whatever the count turns out to be.
u32 font_families_load(Arena *arena, FontFamily *table) {
  memset(table, 0, sizeof(FontFamily) * FONT_FAMILY_TABLE_CAP);
  ArenaScope scratch = scratch_begin(&arena, 1);
  // The times are read before the scan. If a folder changes while it is being scanned, the saved
  // time is the older one, and the next start scans again.
  u64 user_time = font_dir_write_time(font_user_font_folder(scratch.arena));
  u64 system_time = font_dir_write_time(font_system_font_folder());
  scratch_end(scratch);
  u32 count = 0;
  if (font_scan_cache_load(arena, table, user_time, system_time, &count)) return count;
  // A refused cache may have filled some entries before it failed, so they are cleared before the
  // scan writes its own.
  memset(table, 0, sizeof(FontFamily) * FONT_FAMILY_TABLE_CAP);
  count = font_scan_families(arena, table);
  font_scan_cache_save(table, count, user_time, system_time);
  return count;
}

//- italic companions

u32 font_italic_candidates(Arena *arena, String8 path, String8 *out) {
  // Without a dot this stays at the end of the path, which makes the extension empty and the stem
  // the whole path.
  u64 dot = path.size;
  for (u64 i = path.size; i > 0; i -= 1) {
    if (path.str[i - 1] == '.') {
      dot = i - 1;
      break;
    }
  }
  String8 stem = str8_prefix(path, dot);
  String8 ext = str8_skip(path, dot);
  u32 n = 0;
  out[n++] = str8_printf(arena, "%.*sItalic%.*s", str8_varg(stem), str8_varg(ext));
  // "Hack-Regular.ttf" gives "Hack-RegularItalic.ttf" above and "Hack-Italic.ttf" here. Anything
  // between "Regular" and the extension is dropped.
  u64 reg = str8_find(stem, 0, str8_lit("Regular"), StringMatchFlag_CaseInsensitive);
  if (reg < stem.size) {
    out[n++] = str8_printf(arena, "%.*sItalic%.*s", (int)reg, (const char *)stem.str, str8_varg(ext));
  }
  u64 slash = 0;
  for (u64 i = 0; i < path.size; i += 1) {
    if (path.str[i] == '/' || path.str[i] == '\\') slash = i + 1;
  }
  String8 file = str8_skip(path, slash);
  // Consolas marks its styles with single letters: "consola.ttf" leads to "consolai.ttf", and
  // "consolab.ttf" to "consolaz.ttf" by replacing the final 'b'.
  if (str8_matches(file, str8_lit("consola.ttf"), StringMatchFlag_CaseInsensitive)) {
    out[n++] = str8_printf(arena, "%.*si.ttf", str8_varg(stem));
  } else if (str8_matches(file, str8_lit("consolab.ttf"), StringMatchFlag_CaseInsensitive)) {
    out[n++] = str8_printf(arena, "%.*sz.ttf", (int)(stem.size - 1), (const char *)stem.str);
  }
  // Drops a numeric ending such as "_12": for "Foo_12.ttf" the digits start at index 4 and the
  // underscore is at 3, which gives "FooItalic.ttf". Digits without an underscore before them add
  // no candidate.
  u64 d = stem.size;
  while (d > 0 && stem.str[d - 1] >= '0' && stem.str[d - 1] <= '9') d -= 1;
  if (d < stem.size && d > 0 && stem.str[d - 1] == '_') {
    out[n++] = str8_printf(arena, "%.*sItalic%.*s", (int)(d - 1), (const char *)stem.str, str8_varg(ext));
  }
  return n;
}

// The first candidate found on disk wins, so the order in which font_italic_candidates writes them
// is the order of preference.
String8 font_italic_path(Arena *arena, String8 font_path) {
  Arena *conflicts[1] = {arena};
  ArenaScope scratch = scratch_begin(conflicts, 1);
  String8 candidates[4];
  u32 n = font_italic_candidates(scratch.arena, font_path, candidates);
  String8 result = str8_empty();
  for (u32 i = 0; i < n; i += 1) {
    PathProperties props = os_path_properties(candidates[i]);
    // A file counts as present when either of its times is non-zero.
    if (props.created != 0 || props.modified != 0) {
      result = str8_copy(arena, candidates[i]);
      break;
    }
  }
  scratch_end(scratch);
  return result;
}

String8 font_symbol_fallback_path(Arena *arena) {
  Arena *conflicts[1] = {arena};
  ArenaScope scratch = scratch_begin(conflicts, 1);
  String8 result = str8_empty();
  String8 folder = font_user_font_folder(scratch.arena);
  if (folder.size) {
    String8Chain files = font_list_files(scratch.arena, folder, str8_lit("*NerdFont*.ttf"));
    // The first file listed is the default; the loop replaces it with the first one whose name
    // contains "Regular" or "regular".
    String8 pick = files.first ? files.first->string : str8_empty();
    for (String8ChainNode *n = files.first; n; n = n->next) {
      if (str8_find(n->string, 0, str8_lit("Regular"), 0) < n->string.size ||
          str8_find(n->string, 0, str8_lit("regular"), 0) < n->string.size) {
        pick = n->string;
        break;
      }
    }
    if (pick.size) {
      result = str8_printf(arena, "%.*s\\%.*s", str8_varg(folder), str8_varg(pick));
      // The folder comes with backslashes, while font paths are kept with '/', so the finished
      // path is converted.
      for (u64 i = 0; i < result.size; i += 1) {
        if (result.str[i] == '\\') result.str[i] = '/';
      }
    }
  }
  // Reached when LOCALAPPDATA is unset as well as when the per-user folder has no matching file.
  if (result.size == 0) {
    String8 seguisym = str8_lit("C:/Windows/Fonts/seguisym.ttf");
    PathProperties props = os_path_properties(seguisym);
    if (props.created != 0 || props.modified != 0) result = str8_copy(arena, seguisym);
  }
  scratch_end(scratch);
  return result;
}

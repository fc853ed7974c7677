// The font cache file "font-cache-v2.bin": a 28-byte header ("VFC2", version 2,
// count, the two folder times) and one 648-byte record per family.
#include "font/font_discovery.h"

// Writes the low byte first whatever the machine's byte order, so 2 is stored as 02 00 00 00. The
// get functions below reverse this.
static void put_u32(u8 *p, u32 v) {
  for (u32 i = 0; i < 4; i += 1) p[i] = (u8)(v >> (8 * i));
}
static void put_u64(u8 *p, u64 v) {
  for (u32 i = 0; i < 8; i += 1) p[i] = (u8)(v >> (8 * i));
}
static u32 get_u32(const u8 *p) {
  u32 v = 0;
  // The byte is widened before the shift; as a plain int, a top byte of 0x80 or more would reach
  // the sign bit.
  for (u32 i = 0; i < 4; i += 1) v |= (u32)p[i] << (8 * i);
  return v;
}
static u64 get_u64(const u8 *p) {
  u64 v = 0;
  for (u32 i = 0; i < 8; i += 1) v |= (u64)p[i] << (8 * i);
  return v;
}

String8 font_scan_cache_path(Arena *arena) {
  // Naming the caller's arena as a conflict makes the scratch come from a different one, so ending
  // the scratch does not release the result.
  Arena *conflicts[1] = {arena};
  ArenaScope scratch = scratch_begin(conflicts, 1);
  String8 local = os_get_env(scratch.arena, "LOCALAPPDATA");
  String8 result = local.size ? str8_printf(arena, "%.*s\\Velto\\font-cache-v2.bin", str8_varg(local)) : str8_empty();
  scratch_end(scratch);
  return result;
}

b32 font_file_is_font(String8 path) {
  if (path.size == 0) return 0;
  ArenaScope scratch = scratch_begin(0, 0);
  String8 head = os_file_read_at_most(scratch.arena, path, FONT_FILE_HEADER_SIZE);
  // The sfnt versions of TrueType and OpenType files, and TrueType collections.
  static const char tags[][4] = {{0, 1, 0, 0}, {'O', 'T', 'T', 'O'}, {'t', 'r', 'u', 'e'}, {'t', 'y', 'p', '1'},
                                 {'t', 't', 'c', 'f'}};
  b32 ok = 0;
  // A missing or short file gives fewer than 12 bytes, which keeps the loop from running, so the
  // tags are never compared with bytes that were not read.
  for (u32 i = 0; head.size == FONT_FILE_HEADER_SIZE && i < array_count(tags) && !ok; i += 1) {
    ok = memcmp(head.str, tags[i], 4) == 0;
  }
  scratch_end(scratch);
  return ok;
}

// Accepts the cache only when every check passes. On failure the count stays 0, but the table may
// already hold the records read before the bad one, so the caller has to clear it.
b32 font_scan_cache_load_from(Arena *arena, String8 path, FontFamily *table, u64 user_time, u64 system_time,
                              u32 *count_out) {
  *count_out = 0;
  if (path.size == 0) return 0;
  Arena *conflicts[1] = {arena};
  ArenaScope scratch = scratch_begin(conflicts, 1);
  // The read is capped at the largest valid file, 28 + 256 x 648 = 165916 bytes, however big the
  // file on disk is.
  String8 data = os_file_read_at_most(scratch.arena, path,
                                      FONT_CACHE_HEADER_SIZE + (u64)FONT_FAMILY_TABLE_CAP * FONT_CACHE_RECORD_SIZE);
  // The size test comes first, so the header fields are read only when all 28 bytes are there.
  b32 ok = data.size >= FONT_CACHE_HEADER_SIZE && memcmp(data.str, "VFC2", 4) == 0 &&
           get_u32(data.str + 4) == FONT_CACHE_VERSION;
  u32 count = ok ? get_u32(data.str + 8) : 0;
  // Both folder times must equal the saved ones exactly; a difference in either direction makes
  // the cache stale.
  ok = ok && count >= 1 && count <= FONT_FAMILY_TABLE_CAP && get_u64(data.str + 12) == user_time &&
       get_u64(data.str + 20) == system_time;
  // The count has been limited by now, so this only has to prove that all its records are present.
  // Extra bytes at the end are ignored.
  ok = ok && data.size >= FONT_CACHE_HEADER_SIZE + (u64)count * FONT_CACHE_RECORD_SIZE;
  for (u32 i = 0; ok && i < count; i += 1) {
    u8 *rec = data.str + FONT_CACHE_HEADER_SIZE + (u64)i * FONT_CACHE_RECORD_SIZE;
    // Terminates the three fields, which span bytes 0-127, 128-387 and 388-647, so a damaged
    // record cannot make a string run into the next field or past the buffer.
    rec[127] = rec[387] = rec[647] = 0;
    String8 name = str8_cstring((const char *)rec);
    String8 regular = str8_cstring((const char *)rec + 128);
    String8 bold = str8_cstring((const char *)rec + 388);
    // A cache written before a font was removed or replaced must not keep
    // pointing at it: every file it names must still be a font.
    if (name.size == 0 || !font_file_is_font(regular) || (bold.size && !font_file_is_font(bold))) {
      ok = 0;
      break;
    }
    table[i].name = str8_copy(arena, name);
    table[i].regular_path = str8_copy(arena, regular);
    table[i].bold_path = bold.size ? str8_copy(arena, bold) : str8_empty();
  }
  scratch_end(scratch);
  if (ok) *count_out = count;
  return ok;
}

void font_scan_cache_save_to(String8 path, FontFamily *table, u32 count, u64 user_time, u64 system_time) {
  // Counts that the loader would refuse are not written, and an empty path, as when LOCALAPPDATA
  // is unset, makes the save do nothing.
  if (path.size == 0 || count < 1 || count > FONT_FAMILY_TABLE_CAP) return;
  ArenaScope scratch = scratch_begin(0, 0);
  u64 size = FONT_CACHE_HEADER_SIZE + (u64)count * FONT_CACHE_RECORD_SIZE;
  u8 *buf = push_array(scratch.arena, u8, size);
  memcpy(buf, "VFC2", 4);
  put_u32(buf + 4, FONT_CACHE_VERSION);
  put_u32(buf + 8, count);
  put_u64(buf + 12, user_time);
  put_u64(buf + 20, system_time);
  for (u32 i = 0; i < count; i += 1) {
    u8 *rec = buf + FONT_CACHE_HEADER_SIZE + (u64)i * FONT_CACHE_RECORD_SIZE;
    // Names are cut to 127 bytes and paths to 259, which leaves the last byte of each field for
    // its terminator.
    String8 fields[3] = {str8_prefix(table[i].name, FONT_CACHE_NAME_CAP - 1),
                         str8_prefix(table[i].regular_path, FONT_CACHE_PATH_CAP - 1),
                         str8_prefix(table[i].bold_path, FONT_CACHE_PATH_CAP - 1)};
    const u32 offsets[3] = {0, 128, 388};
    for (u32 k = 0; k < 3; k += 1) {
      if (fields[k].size) memcpy(rec + offsets[k], fields[k].str, fields[k].size);
    }
  }
  String8 path_z = str8_copy(scratch.arena, path);
  // The folder must exist before the write, which may be the first one for this user.
  os_make_parent_directories((const char *)path_z.str);
  os_file_write_replace(path, str8(buf, size));
  scratch_end(scratch);
}

b32 font_scan_cache_load(Arena *arena, FontFamily *table, u64 user_time, u64 system_time, u32 *count_out) {
  ArenaScope scratch = scratch_begin(&arena, 1);
  // An unset LOCALAPPDATA gives an empty path here, which the loader reports as a failed load with
  // count 0.
  b32 ok = font_scan_cache_load_from(arena, font_scan_cache_path(scratch.arena), table, user_time, system_time, count_out);
  scratch_end(scratch);
  return ok;
}

void font_scan_cache_save(FontFamily *table, u32 count, u64 user_time, u64 system_time) {
  ArenaScope scratch = scratch_begin(0, 0);
  font_scan_cache_save_to(font_scan_cache_path(scratch.arena), table, count, user_time, system_time);
  scratch_end(scratch);
}

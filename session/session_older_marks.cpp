// The marks of older screens, kept outside the data folder: a save whose
// ".older" rename the data folder refused still leaves the next start a way to
// say which restored screens are older than their save.
#include "session/session_store.h"

// The places the marks may be, in the order they are tried: per user and
// machine, then the temporary folder. Returns how many there are.
static u32 older_marks_places(Arena *arena, String8 data_dir, String8 places[2]) {
  const char *bases[] = {"LOCALAPPDATA", "TEMP"};
  String8 name = str8_printf(arena, "older-screens-%016llx.txt", (unsigned long long)session_store_folder_hash(data_dir));
  u32 count = 0;
  for (u32 i = 0; i < array_count(bases); i += 1) {
    String8 base = os_get_env(arena, bases[i]);
    if (!base.size) continue;
    String8 folder = session_store_path(arena, base, "Velto");
    places[count++] = session_store_path(arena, folder, (const char *)name.str);
  }
  return count;
}

u32 session_older_marks_read(Arena *arena, String8 data_dir, OlderScreenMark **marks) {
  *marks = 0;
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(&arena, 1));
  String8 places[2];
  u32 places_count = older_marks_places(scope.arena, data_dir, places), count = 0;
  for (u32 i = 0; i < places_count && !count; i += 1) {
    PathProperties props = os_path_properties(places[i]);
    if (!props.size || (props.flags & PathFlag_Directory)) continue;
    String8 file = props.size <= OLDER_MARKS_FILE_MAX ? os_file_read_at_most(scope.arena, places[i], OLDER_MARKS_FILE_MAX + 1)
                                                       : str8_empty();
    const char *reason = "larger than the marks can be";
    if (file.size && older_marks_decode(arena, file, marks, &count, &reason)) continue;
    // Only the marks are lost: the screens load as they are; the next save writes the marks again.
    log_printf("[session.load] marks of older screens %.*s refused: %s\n", str8_varg(places[i]), reason);
  }
  arena_scope_end(scope);
  return count;
}

void session_older_marks_write(Arena *arena, String8 data_dir, const OlderScreenMark *marks, u32 count) {
  ArenaScope scope = arena_scope_begin(arena);
  String8 places[2];
  u32 places_count = older_marks_places(scope.arena, data_dir, places);
  String8 bytes = count ? older_marks_encode(scope.arena, marks, count) : str8_empty();
  b32 written = 0;
  for (u32 i = 0; i < places_count; i += 1) {
    if (count && !written) {
      os_make_parent_directories((const char *)places[i].str);
      written = os_file_write_replace(places[i], bytes);
      if (written) continue;
    }
    // Marks elsewhere are an earlier save's: gone, so that they never say too much.
    if (os_path_properties(places[i]).modified) os_file_delete(places[i]);
  }
  if (count && !written) {
    log_printf("[session.save] %u screen(s) older than this save could not be marked: the next start shows them as "
               "they are\n", count);
  }
  arena_scope_end(scope);
}

// The data folder of the session files: its paths, whether they fit, and the
// one process that may write it.
#include "session/session_store.h"
#include <stdio.h>

#if defined(_WIN32)
static const char *store_separator = "\\";
#else
static const char *store_separator = "/";
#endif

// The longest name under the data folder: a preview's temporary file,
// "\snapshots\preview_<u32>_<u32>.bin.<pid>-<n>.tmp".
static const u64 store_longest_suffix = 10 + 1 + 8 + 10 + 1 + 10 + 4 + 1 + 10 + 1 + 10 + 4;

b32 session_pane_file_name_parse(String8 name, u32 *session_id, u32 *pane_id) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  b32 ok = 0;
  const char *kinds[] = {"snap_", "preview_"};
  for (u32 k = 0; k < array_count(kinds) && !ok; k += 1) {
    String8 prefix = str8_cstring(kinds[k]);
    if (!str8_matches(str8_prefix(name, prefix.size), prefix, 0)) continue;
    String8 rest = str8_copy(scope.arena, str8_skip(name, prefix.size));
    unsigned a = 0, b = 0;
    // Printed back, the numbers must give the very name: no signs, zeros or tails.
    ok = sscanf((const char *)rest.str, "%u_%u", &a, &b) == 2 &&
         str8_matches(str8_printf(scope.arena, "%s%u_%u.bin", kinds[k], a, b), name, 0);
    *session_id = a;
    *pane_id = b;
  }
  arena_scope_end(scope);
  return ok;
}

String8 session_store_older_path(Arena *arena, String8 snapshot_path) {
  return str8_printf(arena, "%.*s.older", str8_varg(snapshot_path));
}

String8 session_store_path(Arena *arena, String8 data_dir, const char *name) {
  return str8_printf(arena, "%.*s%s%s", str8_varg(data_dir), store_separator, name);
}

String8 session_store_pane_path(Arena *arena, String8 data_dir, const char *kind, u32 session_id, u32 pane_id) {
  return str8_printf(arena, "%.*s%ssnapshots%s%s_%u_%u.bin", str8_varg(data_dir), store_separator, store_separator, kind,
                     session_id, pane_id);
}

b32 session_store_folder_usable(String8 data_dir) {
  static u32 logged = 0;
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  u64 units = utf16_from_str8(scope.arena, data_dir).size;
  arena_scope_end(scope);
  // Paths are at most 259 UTF-16 units; a folder that leaves no room is refused, never cut.
  b32 ok = data_dir.size > 0 && units + store_longest_suffix <= 259;
  if (!ok && !logged) {
    logged = 1;
    log_printf("[session] data folder refused (%llu UTF-16 units, at most %llu): sessions are not saved or loaded\n",
               (unsigned long long)units, (unsigned long long)(259 - store_longest_suffix));
  }
  return ok;
}

u64 session_store_folder_hash(String8 data_dir) {
  u64 h = 14695981039346656037ull;
  for (u64 i = 0; i < data_dir.size; i += 1) {
    u8 c = data_dir.str[i];
    if (c >= 'A' && c <= 'Z') c = (u8)(c + 32);
    if (c == '/') c = '\\';
    h = (h ^ c) * 1099511628211ull;
  }
  return h;
}

// The mutex name: the folder hashed, since a mutex name cannot hold the folder's separators.
static String8 store_mutex_name(Arena *arena, String8 data_dir) {
  return str8_printf(arena, "Local\\VeltoSessions-%016llx", (unsigned long long)session_store_folder_hash(data_dir));
}

b32 session_store_is_writer(SessionManager *mgr) {
  if (!mgr) return 0;
  // A folder that does not fit is never written (nor read); saying so once is enough.
  if (mgr->writer == 0 && !session_store_folder_usable(str8_cstring(mgr->data_dir))) mgr->writer = 2;
  if (mgr->writer == 0) {
    ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
    String8 name = store_mutex_name(scope.arena, str8_cstring(mgr->data_dir));
    mgr->writer_mutex = os_named_mutex_try_take(name);
    mgr->writer = os_handle_is_zero(mgr->writer_mutex) ? 2 : 1;
    if (mgr->writer == 2) {
      log_printf("[session] another Velto window writes %s: this window starts fresh and never saves\n", mgr->data_dir);
    }
    arena_scope_end(scope);
  }
  return mgr->writer == 1;
}

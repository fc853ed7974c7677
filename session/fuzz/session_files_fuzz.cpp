// Fuzz target of the session file readers: the first byte picks the reader,
// the rest is the file. Whatever the bytes, a reader either refuses them or
// gives values inside its bounds; nothing reads past the input.
#include <math.h>
#include "session/session_files.h"

static void check_sessions(String8 file) {
  Arena *arena = arena_alloc();
  SessionsFileDecoded d;
  const char *reason = 0;
  if (sessions_file_decode(arena, file, &d, &reason)) {
    if (d.count < 1 || d.count > SESSIONS_FILE_MAX_SESSIONS || d.active >= d.count) __builtin_trap();
    if (d.count + d.dropped_count > SESSIONS_FILE_MAX_SESSIONS) __builtin_trap();
    // A dropped record's id is 0, the top of the range or a loaded one's.
    for (u32 i = 0; i < d.dropped_count; i += 1) {
      b32 repeated = 0;
      for (u32 k = 0; k < d.count; k += 1) repeated |= d.records[k].id == d.dropped[i].id;
      for (u32 k = 0; k < i; k += 1) repeated |= d.dropped[k].id == d.dropped[i].id;
      if (d.dropped[i].id != 0 && d.dropped[i].id != SESSIONS_FILE_ID_TOP && !repeated) __builtin_trap();
    }
    for (u32 i = 0; i < d.count; i += 1) {
      const SessionRecord *r = &d.records[i];
      if (r->id == 0 || r->id == SESSIONS_FILE_ID_TOP || strlen(r->name) > 63 || r->panel_count > 16 ||
          r->column_count > 16 || r->tab_count > 32) {
        __builtin_trap();
      }
      for (u32 k = 0; k < i; k += 1) {
        if (d.records[k].id == r->id) __builtin_trap();
      }
      for (u32 p = 0; p < r->panel_count; p += 1) {
        if (r->panels[p].id == 0 || r->panels[p].id == SESSIONS_FILE_ID_TOP) __builtin_trap();
      }
      for (u32 c = 0; c < r->column_count; c += 1) {
        if (r->columns[c].panel_count < 1 || r->columns[c].panel_count > 8 || !isfinite(r->columns[c].width)) __builtin_trap();
        for (u32 k = 0; k < r->columns[c].panel_count; k += 1) {
          if (!(r->columns[c].weights[k] > 0.01f) || !isfinite(r->columns[c].weights[k])) __builtin_trap();
        }
      }
      for (u32 t = 0; t < r->tab_count; t += 1) {
        const TabRecord *tab = &r->tabs[t];
        if (tab->pane_id == 0 || tab->pane_id == SESSIONS_FILE_ID_TOP || strlen(tab->title) > 64 || strlen(tab->manual_title) > 64 || strlen(tab->command) > 255 ||
            strlen(tab->cwd) > 259 || strlen(tab->program) > 255) {
          __builtin_trap();
        }
      }
    }
    // What was read writes back and reads again the same.
    String8 again = sessions_file_encode(arena, d.active, d.records, d.count);
    SessionsFileDecoded e;
    if (!sessions_file_decode(arena, again, &e, &reason) || e.count != d.count ||
        memcmp(e.records, d.records, sizeof(SessionRecord) * d.count) != 0) {
      __builtin_trap();
    }
  }
  arena_destroy(arena);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static ThreadContext *tctx = 0;
  if (!tctx) {
    tctx = tctx_create();
    tctx_set(tctx);
  }
  if (size < 1) return 0;
  String8 file = str8(data + 1, size - 1);
  switch (data[0] % 5) {
    case 0: check_sessions(file); break;
    case 1: {
      String8 payload;
      SurfaceScrollState scroll;
      b32 has_scroll = 0;
      const char *reason = 0;
      if (snapshot_file_decode(file, &payload, &scroll, &has_scroll, &reason)) {
        if (payload.str < file.str || payload.str + payload.size > file.str + file.size) __builtin_trap();
        if (has_scroll && (scroll.cols < 1 || scroll.cols > 256 || scroll.kind > 3)) __builtin_trap();
      }
    } break;
    case 2: {
      u32 cols = 0, rows = 0;
      const u8 *cells = 0;
      const char *reason = 0;
      if (preview_file_decode(file, &cols, &rows, &cells, &reason)) {
        if (cols < 1 || cols > 256 || rows < 1 || rows > 128) __builtin_trap();
        volatile u8 last = cells[(u64)cols * rows * PREVIEW_CELL_SIZE - 1];
        (void)last;
      }
    } break;
    case 3: {
      Arena *arena = arena_alloc();
      String8 names[SESSIONS_FILE_MAX_SESSIONS];
      u32 n = sessions_json_names(arena, file, names, SESSIONS_FILE_MAX_SESSIONS);
      if (n > SESSIONS_FILE_MAX_SESSIONS) __builtin_trap();
      for (u32 i = 0; i < n; i += 1) {
        if (names[i].size > 62) __builtin_trap();   // at most 62 bytes as written, and escapes only shorten
      }
      // Whether the file is worth keeping as the backup: any bytes, no harm.
      volatile b32 readable = sessions_json_readable(arena, file);
      (void)readable;
      arena_destroy(arena);
    } break;
    case 4: {
      // The marks of older screens: what reads writes back byte for byte.
      Arena *arena = arena_alloc();
      OlderScreenMark *marks = 0;
      u32 count = 0;
      const char *reason = 0;
      if (older_marks_decode(arena, file, &marks, &count, &reason)) {
        if (count > OLDER_MARKS_MAX) __builtin_trap();
        String8 again = older_marks_encode(arena, marks, count);
        if (!str8_matches(again, file, 0)) __builtin_trap();
      }
      arena_destroy(arena);
    } break;
  }
  return 0;
}

// Session size, the hibernation rule and the snapshot file of a hibernated session.
#include "server/veltod_rules.h"
#include <stdio.h>

void veltod_size_clamp(u32 cols, u32 rows, u32 *cols_out, u32 *rows_out) {
  if (cols == 0) cols = 80;
  if (rows == 0) rows = 24;
  *cols_out = clamp_of((u32)VELTOD_COLS_MIN, cols, (u32)VELTOD_COLS_MAX);
  *rows_out = clamp_of((u32)VELTOD_ROWS_MIN, rows, (u32)VELTOD_ROWS_MAX);
}

b32 veltod_idle_check(VeltodIdleFacts *f) {
  // Less than 0.5% of a core over the period is an idle prompt's background
  // noise (Wine's console host ticks); more moves the mark.
  // A child seen at any reading counts as use too: a loop that starts short
  // programs is busy even when a reading falls between two of them.
  u64 noise = f->quiet_us * 10 / 200;
  b32 used = f->shell_children ||
             (!f->first_reading && (f->tree_cpu_100ns < f->cpu_mark_100ns || f->tree_cpu_100ns - f->cpu_mark_100ns > noise));
  if (used || f->first_reading) f->cpu_mark_100ns = f->tree_cpu_100ns;
  if (used) f->cpu_mark_us = f->now_us;
  f->first_reading = 0;
  if (!f->child_running || f->hibernated || !f->has_surface) return 0;
  if (f->shell_children) return 0;
  if (f->now_us < f->last_activity_us || f->now_us - f->last_activity_us < f->quiet_us) return 0;
  if (f->now_us < f->cpu_mark_us || f->now_us - f->cpu_mark_us < f->quiet_us) return 0;
  return 1;
}

u32 veltod_tree_descendants(const u32 *ids, const u32 *parents, const u64 *created, u32 count, u32 root, u32 *out,
                            u32 capacity) {
  if (!root) return 0;
  u32 n = 0;
  u64 born[VELTOD_TREE_MAX] = {};   // creation times of root, out[0], out[1], ...
  for (u32 i = 0; i < count && created; i += 1) {
    if (ids[i] == root) born[0] = created[i];
  }
  capacity = min_of(capacity, (u32)VELTOD_TREE_MAX - 1);
  // Breadth first: the children of each member taken so far, each process once.
  for (u32 at = 0; at <= n && n < capacity; at += 1) {
    u32 parent = at == 0 ? root : out[at - 1];
    for (u32 i = 0; i < count && n < capacity; i += 1) {
      if (parents[i] != parent || ids[i] == root || ids[i] == 0) continue;
      u64 child_born = created ? created[i] : 0;
      if (child_born && born[at] && child_born < born[at]) continue;   // an orphan naming a reused id
      b32 taken = 0;
      for (u32 j = 0; j < n && !taken; j += 1) taken = out[j] == ids[i];
      if (taken) continue;
      born[n + 1] = child_born;
      out[n++] = ids[i];
    }
  }
  return n;
}

b32 veltod_snapshot_path(char out[VELTOD_PATH_MAX], String8 temp_folder, u64 start_filetime, u64 session_id) {
  String8 folder = temp_folder.size ? temp_folder : str8_lit(".\\");
  int n = snprintf(out, VELTOD_PATH_MAX, "%.*sveltod_%llu_%llu.snap", (int)folder.size, (const char *)folder.str,
                   (unsigned long long)start_filetime, (unsigned long long)session_id);
  if (n < 0 || n >= (int)VELTOD_PATH_MAX) {
    out[0] = 0;
    return 0;
  }
  return 1;
}

static u64 veltod_os_size(String8 path) {
  PathProperties p = os_path_properties(path);
  return (p.flags & PathFlag_Directory) ? 0 : p.size;
}

VeltodFileOps veltod_file_ops_os(void) {
  VeltodFileOps ops = {};
  ops.write_flushed = os_file_write_flushed;
  ops.size = veltod_os_size;
  ops.move = os_file_move;
  ops.remove = os_file_delete;
  return ops;
}

b32 veltod_snapshot_store(VeltodFileOps *ops, String8 path, String8 bytes, const char **why) {
  char tmp_buffer[VELTOD_PATH_MAX + 8];
  *why = 0;
  if (!bytes.size) {
    *why = "empty snapshot";
    return 0;
  }
  int n = snprintf(tmp_buffer, sizeof(tmp_buffer), "%.*s.tmp", (int)path.size, (const char *)path.str);
  if (n < 0 || n >= (int)sizeof(tmp_buffer)) {
    *why = "path too long";
    return 0;
  }
  String8 tmp = str8((const u8 *)tmp_buffer, (u64)n);
  if (!ops->write_flushed(tmp, bytes)) {
    *why = "could not write the temporary file";
    ops->remove(tmp);
    return 0;
  }
  if (ops->size(tmp) != bytes.size) {
    *why = "the temporary file is not complete";
    ops->remove(tmp);
    return 0;
  }
  if (!ops->move(tmp, path)) {
    *why = "could not move the temporary file";
    ops->remove(tmp);
    return 0;
  }
  return 1;
}

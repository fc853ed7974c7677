// The queue of texts the user is told about their files, each once per run.
#include "session/file_notices.h"
#include <stdarg.h>

// FNV-1a: the told list compares texts by hash.
static u64 file_notice_hash(String8 text) {
  u64 h = 1469598103934665603ull;
  for (u64 i = 0; i < text.size; i += 1) h = (h ^ text.str[i]) * 1099511628211ull;
  return h;
}

void file_notice_add(FileNotices *notices, String8 text) {
  if (!notices || !text.size) return;
  if (text.size > FILE_NOTICE_CAPACITY - 1) {
    u64 n = FILE_NOTICE_CAPACITY - 1;
    while (n > 0 && (text.str[n] & 0xC0) == 0x80) n -= 1;   // cut between characters
    text = str8_prefix(text, n);
  }
  u64 h = file_notice_hash(text);
  for (u32 i = 0; i < notices->told_count; i += 1) {
    if (notices->told[i] == h) return;
  }
  for (u32 i = 0; i < notices->queued_count; i += 1) {
    if (str8_matches(str8_cstring(notices->queued[i]), text, 0)) return;
  }
  if (notices->queued_count >= FILE_NOTICE_QUEUE) return;
  notices->queued_state[notices->queued_count] = 0;
  char *dst = notices->queued[notices->queued_count++];
  memcpy(dst, text.str, text.size);
  dst[text.size] = 0;
}

u64 file_notice_state(String8 subject) {
  u64 h = file_notice_hash(subject);
  return h ? h : 1;
}

static void file_notice_queue_state(FileNotices *notices, u64 state, String8 text) {
  for (u32 i = 0; i < notices->queued_count; i += 1) {
    if (notices->queued_state[i] != state || !str8_matches(str8_cstring(notices->queued[i]), text, 0)) continue;
    notices->queued_count -= 1;
    memmove(notices->queued[i], notices->queued[i + 1], (u64)(notices->queued_count - i) * FILE_NOTICE_CAPACITY);
    memmove(&notices->queued_state[i], &notices->queued_state[i + 1], (u64)(notices->queued_count - i) * sizeof(u64));
    break;
  }
  if (notices->queued_count >= FILE_NOTICE_QUEUE) return;
  notices->queued_state[notices->queued_count] = state;
  char *dst = notices->queued[notices->queued_count++];
  memcpy(dst, text.str, text.size);
  dst[text.size] = 0;
}

// A new state is news however often it was told before; only its copy still
// waiting gives way, so that the newest state is told last.
void file_notice_restate(FileNotices *notices, String8 subject, String8 text) {
  if (!notices || !text.size || text.size > FILE_NOTICE_CAPACITY - 1) return;
  file_notice_queue_state(notices, file_notice_state(subject), text);
}

void file_notice_addf(FileNotices *notices, const char *fmt, ...) {
  char text[FILE_NOTICE_CAPACITY];
  va_list args;
  va_start(args, fmt);
  fmt_vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  file_notice_add(notices, str8_cstring(text));
}

void file_notice_merge(FileNotices *into, FileNotices *from) {
  if (!into || !from) return;
  for (u32 i = 0; i < from->queued_count; i += 1) {
    String8 text = str8_cstring(from->queued[i]);
    if (from->queued_state[i]) file_notice_queue_state(into, from->queued_state[i], text);
    else file_notice_add(into, text);
  }
  from->queued_count = 0;
}

b32 file_notice_take(FileNotices *notices, char *out, u32 capacity, u64 *state) {
  if (!notices || !notices->queued_count || !out || !capacity) return 0;
  String8 text = str8_cstring(notices->queued[0]);
  u64 n = min_of(text.size, (u64)capacity - 1);
  memcpy(out, text.str, n);
  out[n] = 0;
  u64 queued_state = notices->queued_state[0];
  if (state) *state = queued_state;
  // A state is told at each change: remembering it would only push problems out of the list.
  if (!queued_state) {
    u64 h = file_notice_hash(text);
    if (notices->told_count < FILE_NOTICE_TOLD) notices->told[notices->told_count++] = h;
    else notices->told[file_notice_hash(text) % FILE_NOTICE_TOLD] = h;   // full: forget an older one
  }
  notices->queued_count -= 1;
  memmove(notices->queued[0], notices->queued[1], (u64)notices->queued_count * FILE_NOTICE_CAPACITY);
  memmove(&notices->queued_state[0], &notices->queued_state[1], (u64)notices->queued_count * sizeof(u64));
  return 1;
}

b32 file_notice_held(String8 path, u32 error) {
  OsFileRefusal refusal = os_file_refusal(error);
  if (refusal == OsFileRefusal_Held) return 1;
  if (refusal != OsFileRefusal_Denied || (os_path_properties(path).flags & (PathFlag_ReadOnly | PathFlag_Directory))) return 0;
  // Replacing a file another program holds is denied just as replacing an
  // immutable one is: a read of it tells the two apart.
  ArenaScope scratch = scratch_begin(0, 0);
  os_file_read_at_most(scratch.arena, path, 1);
  b32 held = os_file_refusal(os_last_error()) == OsFileRefusal_Held;
  scratch_end(scratch);
  return held;
}

const char *file_notice_write_reason(String8 path, u32 error) {
  if (os_path_properties(path).flags & PathFlag_Directory) return "a folder stands in its place";
  return file_notice_held(path, error) ? "another program holds it open" : "it could not be written";
}

const char *file_notice_hold_reason(u32 error) {
  switch (os_file_refusal(error)) {
    case OsFileRefusal_Held: return "another program holds it open";
    case OsFileRefusal_Denied: return "access to it is denied";
    default: return 0;
  }
}

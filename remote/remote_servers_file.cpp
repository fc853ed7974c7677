// remote_servers.bin: "VLRM", version 1, a count, then 496-byte records. A
// file with any damaged record (each fault is logged), or too large, empty or
// unreadable, is refused whole: no server loads, the file is moved aside under
// a refused name no earlier refused list holds (or, when it cannot be moved,
// kept so before the next save writes) and the user is told.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "qor_core/base/base_log.h"
#include "qor_core/base/base_thread_context.h"
#include "remote/remote_servers.h"

#if defined(_WIN32)
#define REMOTE_SEP "\\"
#else
#define REMOTE_SEP "/"
#endif

static const u8 remote_servers_magic[4] = {'V', 'L', 'R', 'M'};

void remote_servers_path(char *out, u32 capacity) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 appdata = os_get_env(scope.arena, "APPDATA");
  if (appdata.size) snprintf(out, capacity, "%.*s" REMOTE_SEP "Velto" REMOTE_SEP "remote_servers.bin", (int)appdata.size, (const char *)appdata.str);
  else snprintf(out, capacity, "." REMOTE_SEP "Velto" REMOTE_SEP "remote_servers.bin");
  arena_scope_end(scope);
}

u64 remote_servers_encode(const RemoteServer *servers, u32 count, u8 *out, u64 capacity) {
  if (count > REMOTE_SERVERS_MAX) return 0;
  RwireCursor c = rwire_cursor(out, capacity);
  rwire_put_bytes(&c, remote_servers_magic, 4);
  rwire_put_u32(&c, REMOTE_SERVERS_FILE_VERSION);
  rwire_put_u32(&c, count);
  rwire_put_u32(&c, 0);
  for (u32 i = 0; i < count; i += 1) {
    const RemoteServer *s = &servers[i];
    u8 record[REMOTE_SERVERS_RECORD_SIZE] = {};
    RwireCursor r = rwire_cursor(record, sizeof record);
    rwire_put_u64(&r, s->server_id);
    rwire_put_u16(&r, s->port);
    memcpy(record + 12, s->name, strnlen(s->name, REMOTE_NAME_CAP - 1));
    memcpy(record + 108, s->host, strnlen(s->host, REMOTE_HOST_MAX));
    memcpy(record + 364, s->pin, strnlen(s->pin, REMOTE_HEX64));
    memcpy(record + 429, s->cert_hash, strnlen(s->cert_hash, REMOTE_HEX64));
    rwire_put_bytes(&c, record, sizeof record);
  }
  return c.failed ? 0 : REMOTE_SERVERS_HEADER_SIZE + (u64)count * REMOTE_SERVERS_RECORD_SIZE;
}

// Text of a fixed field: up to `cap` bytes, ended by the first NUL.
static u32 remote_field_text(const u8 *field, u32 cap, char *out, u32 out_cap) {
  u32 n = 0;
  while (n < cap && field[n]) n += 1;
  if (n > out_cap - 1) n = out_cap - 1;
  memcpy(out, field, n);
  out[n] = 0;
  return n;
}

u32 remote_servers_decode(const u8 *bytes, u64 size, RemoteServer *out, b32 *clean) {
  *clean = 0;
  RwireCursor c = rwire_cursor(bytes, size);
  u8 magic[4] = {};
  u32 version = 0, count = 0, zero = 0;
  rwire_get_bytes(&c, magic, 4);
  rwire_get_u32(&c, &version);
  rwire_get_u32(&c, &count);
  rwire_get_u32(&c, &zero);
  if (c.failed || memcmp(magic, remote_servers_magic, 4) != 0 || version != REMOTE_SERVERS_FILE_VERSION ||
      count > REMOTE_SERVERS_MAX) {
    log_printf("[remote.servers] the file's header is not a version 1 list of at most 16 servers; nothing loaded\n");
    return 0;
  }
  b32 all_good = size == REMOTE_SERVERS_HEADER_SIZE + (u64)count * REMOTE_SERVERS_RECORD_SIZE;
  u32 loaded = 0;
  for (u32 i = 0; i < count; i += 1) {
    const u8 *record = c.at;
    if (!rwire_skip(&c, REMOTE_SERVERS_RECORD_SIZE)) {
      log_printf("[remote.servers] record %u is cut short; skipped\n", i);
      all_good = 0;
      break;
    }
    RemoteServer s = {};
    RwireCursor r = rwire_cursor(record, REMOTE_SERVERS_RECORD_SIZE);
    rwire_get_u64(&r, &s.server_id);
    rwire_get_u16(&r, &s.port);
    // Host and pin must fill their fields exactly as written: NUL-terminated inside.
    b32 host_ended = memchr(record + 108, 0, 256) != 0;
    s.host_length = remote_field_text(record + 108, 256, s.host, sizeof s.host);
    u32 pin_length = remote_field_text(record + 364, 65, s.pin, sizeof s.pin);
    remote_field_text(record + 429, 65, s.cert_hash, sizeof s.cert_hash);
    s.name_length = remote_field_text(record + 12, 96, s.name, sizeof s.name);
    const char *fault = 0;
    if (!s.server_id) fault = "server id 0";
    else if (!s.port) fault = "port 0";
    else if (!host_ended || !remote_host_name_valid(s.host, s.host_length)) fault = "an invalid host";
    else if (!remote_is_hex64(s.pin, pin_length)) fault = "an invalid pin";
    for (u32 k = 0; !fault && k < loaded; k += 1) if (out[k].server_id == s.server_id) fault = "a repeated server id";
    if (fault) {
      log_printf("[remote.servers] record %u has %s; skipped\n", i, fault);
      all_good = 0;
      continue;
    }
    out[loaded++] = s;
  }
  *clean = all_good;
  return loaded;
}

enum : u32 { REMOTE_SERVERS_REFUSED_MAX = 99 };   // ".refused" and ".refused.2" to ".refused.99"

// The name a refused list is kept under: never one an earlier refused list
// holds. 0 when every name is taken (the earlier lists are all kept).
static b32 remote_servers_refused_path(const char *path, char *out, u32 capacity) {
  for (u32 n = 1; n <= REMOTE_SERVERS_REFUSED_MAX; n += 1) {
    if (n == 1) snprintf(out, capacity, "%s.refused", path);
    else snprintf(out, capacity, "%s.refused.%u", path, n);
    PathProperties props = os_path_properties(str8_cstring(out));
    if (!props.modified && !props.size && !props.flags) return 1;
  }
  out[0] = 0;
  return 0;
}

static const char *remote_file_name(const char *path) {
  const char *name = path;
  for (const char *k = path; *k; k += 1) if (*k == '/' || *k == '\\') name = k + 1;
  return name;
}

b32 remote_servers_load(RemoteManager *m) {
  char path[1024];
  remote_servers_path(path, sizeof path);
  m->count = 0;
  m->keep_backup = 0;
  m->load_problem[0] = 0;
  m->load_held = 0;
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  PathProperties props = os_path_properties(str8_cstring(path));
  u64 limit = REMOTE_SERVERS_HEADER_SIZE + (u64)REMOTE_SERVERS_MAX * REMOTE_SERVERS_RECORD_SIZE;
  const char *problem = 0;
  if (props.flags & PathFlag_Directory) {
    problem = "a folder, not a file";
  } else if (props.size > limit) {
    problem = "larger than 16 servers";
  } else if (props.modified) {
    String8 bytes = os_file_read_at_most(scope.arena, str8_cstring(path), limit + 1);
    OsFileRefusal refusal = bytes.size < props.size ? os_file_refusal(os_last_error()) : OsFileRefusal_None;
    b32 clean = 0;
    if (refusal != OsFileRefusal_None) {
      // Not damaged, only not to be had now: left in place, and the next save
      // keeps it first (as ".bak" once it reads whole).
      m->load_held = 1;
      m->keep_backup = 1;
      snprintf(m->load_problem, sizeof m->load_problem, "%s; it is left as it is",
               refusal == OsFileRefusal_Held ? "another program holds it open" : "access to it is denied");
      log_printf("[remote.servers] %s not read: %s\n", path, m->load_problem);
    } else if (bytes.size > limit) {
      problem = "larger than 16 servers";
    } else if (!bytes.size) {
      problem = props.size ? "unreadable" : "empty";
    } else {
      m->count = remote_servers_decode(bytes.str, bytes.size, m->servers, &clean);
      // One bad record refuses the whole list: a list half loaded would be
      // saved over the user's file as if it were all of it.
      if (!clean) problem = "damaged (the run log names the fault)";
    }
  }
  if (problem) {
    m->count = 0;
    memset(m->servers, 0, sizeof m->servers);
    char kept[1100];
    b32 named = remote_servers_refused_path(path, kept, sizeof kept);
    b32 moved = named && os_file_move(str8_cstring(path), str8_cstring(kept));
    // Left in place otherwise: the next save keeps it aside before writing.
    m->keep_backup = !moved;
    if (moved) {
      snprintf(m->load_problem, sizeof m->load_problem, "%s; kept as %s", problem, remote_file_name(kept));
    } else if (named) {
      snprintf(m->load_problem, sizeof m->load_problem, "%s; kept as %s at the next save", problem, remote_file_name(kept));
    } else {
      snprintf(m->load_problem, sizeof m->load_problem, "%s; not saved over: %u earlier refused copies are kept", problem,
               (u32)REMOTE_SERVERS_REFUSED_MAX);
    }
    log_printf("[remote.servers] %s refused: %s\n", path, m->load_problem);
  }
  arena_scope_end(scope);
  b32 ok = problem == 0 && !m->load_held;
  for (u32 i = 0; i < m->count; i += 1) {
    RemoteServer *s = &m->servers[i];
    s->state = RemoteState_None;
    s->status[0] = 0;
    s->catalog_count = 0;
    s->epoch = 0;
  }
  return ok;
}

// The file a save is about to replace, when it did not load: a list that reads
// whole now is kept as ".bak", anything else under a refused name of its own;
// each written through a temporary file and a move, so that a full disk never
// leaves half a copy over an earlier one. 0 when it could not be kept.
static b32 remote_servers_keep_previous(const char *path, const char *backup) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  u64 limit = REMOTE_SERVERS_HEADER_SIZE + (u64)REMOTE_SERVERS_MAX * REMOTE_SERVERS_RECORD_SIZE;
  PathProperties props = os_path_properties(str8_cstring(path));
  String8 bytes = str8_empty();
  if (!(props.flags & PathFlag_Directory) && props.size && props.size <= limit) {
    bytes = os_file_read_at_most(scope.arena, str8_cstring(path), limit + 1);
  }
  b32 kept = 0;
  char name[1100] = "";
  if (!props.size && !(props.flags & PathFlag_Directory)) {
    kept = 1;   // gone, or empty: nothing to keep
  } else if (bytes.size && bytes.size == props.size) {
    RemoteServer *servers = push_array(scope.arena, RemoteServer, REMOTE_SERVERS_MAX);
    b32 clean = 0;
    remote_servers_decode(bytes.str, bytes.size, servers, &clean);
    if (clean) snprintf(name, sizeof name, "%s", backup);
    else remote_servers_refused_path(path, name, sizeof name);
    kept = name[0] && os_file_write_replace(str8_cstring(name), bytes);
  }
  if (!kept) log_printf("[remote.servers] could not keep %s aside; the list is not saved over it\n", path);
  else if (name[0]) log_printf("[remote.servers] kept %s as %s before saving\n", path, remote_file_name(name));
  arena_scope_end(scope);
  return kept;
}

b32 remote_servers_save(RemoteManager *m) {
  if (m->count > REMOTE_SERVERS_MAX) return 0;
  char path[1024], temp[1040], backup[1040];
  remote_servers_path(path, sizeof path);
  snprintf(temp, sizeof temp, "%s.tmp", path);
  snprintf(backup, sizeof backup, "%s.bak", path);
  os_make_parent_directories(path);
  if (m->keep_backup) {
    if (!remote_servers_keep_previous(path, backup)) return 0;
    m->keep_backup = 0;
  }
  u8 bytes[REMOTE_SERVERS_HEADER_SIZE + REMOTE_SERVERS_MAX * REMOTE_SERVERS_RECORD_SIZE];
  u64 size = remote_servers_encode(m->servers, m->count, bytes, sizeof bytes);
  if (!size) return 0;
  String8 t = str8_cstring(temp);
  if (!os_file_write_flushed(t, str8(bytes, size)) || !os_file_move(t, str8_cstring(path))) {
    os_file_delete(t);
    log_printf("[remote.servers] could not write %s\n", path);
    return 0;
  }
  return 1;
}

// The session daemon's face: start-up (one daemon per user, owner-only objects,
// the shared-memory arena, the lanes) and the control pipe, which keeps an
// instance listening and serves up to 8 clients without ever blocking in a read
// or a write: requests are gathered by the frame assembler and replies written
// with overlapped writes; a frame or a reply stuck for 5 s drops its client, and
// a client that connects while every place is held takes the place of the one
// connected longest, so no crowd of idle, trickling or greedy clients can shut
// the controller out.
#include "server/veltod_server_win32.h"
#include "server/ctl.h"
#include "server/spawn_folder.h"
#include "qor_core/base/base_cmdline.h"
#include <stdlib.h>
#include <stdio.h>

VeltodServer *veltod_server;

struct VeltodControlClient {
  HANDLE pipe;
  VeltodFrameAssembler frame;
  OVERLAPPED write_overlapped;
  u8 *reply;                       // the reply being written (heap), 0 when none
  u32 reply_length;
  u64 reply_started_us;
  u64 connected_us;
  u32 served;                      // requests answered on this connection
  u64 spawn_session;               // a Spawn answered once its program started (or failed to); 0 when none
  u64 spawn_request_id;
  u64 spawn_started_us;
};

// One more than the limit: a client that connects while every place is held
// takes the place of another (see veltod_control_yielding_client).
static VeltodControlClient veltod_control_clients[VELTOD_CONTROL_CLIENTS_MAX + 1];
static u32 veltod_control_count;

static void veltod_print(HANDLE *handle, DWORD which, const char *fmt, ...) {
  char text[512];
  va_list args;
  va_start(args, fmt);
  int n = vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  if (n <= 0) return;
  HANDLE h = GetStdHandle(which);
  if (!h || h == INVALID_HANDLE_VALUE) {
    AttachConsole(ATTACH_PARENT_PROCESS);
    h = GetStdHandle(which);
  }
  *handle = h;
  DWORD written = 0;
  if (h && h != INVALID_HANDLE_VALUE) WriteFile(h, text, (DWORD)min_of(n, (int)sizeof(text) - 1), &written, 0);
}
#define veltod_out(...) do { HANDLE h_; veltod_print(&h_, STD_OUTPUT_HANDLE, __VA_ARGS__); } while (0)
#define veltod_err(...) do { HANDLE h_; veltod_print(&h_, STD_ERROR_HANDLE, __VA_ARGS__); } while (0)

//- Replies

// Queues the reply on the client; the write goes on without blocking.
static b32 veltod_reply_queue(VeltodControlClient *client, u16 kind, u64 request_id, const u8 *body, u32 length) {
  u8 *buffer = (u8 *)malloc((u64)VELTOD_HEADER_SIZE + length);
  if (!buffer) return 0;
  veltod_header_encode(buffer, kind == 0x7FFF ? (u16)VELTOD_ERROR_KIND : veltod_reply_kind(kind), length, request_id);
  if (length) memcpy(buffer + VELTOD_HEADER_SIZE, body, length);
  client->reply = buffer;
  client->reply_length = VELTOD_HEADER_SIZE + length;
  client->reply_started_us = veltod_now_us();
  ResetEvent(client->write_overlapped.hEvent);
  if (!WriteFile(client->pipe, buffer, client->reply_length, 0, &client->write_overlapped) && GetLastError() != ERROR_IO_PENDING) {
    // Failed at once (the client has gone): no write is under way to wait for.
    free(buffer);
    client->reply = 0;
    return 0;
  }
  return 1;
}

static b32 veltod_reply_error(VeltodControlClient *client, u64 request_id, const char *text) {
  return veltod_reply_queue(client, VELTOD_ERROR_KIND, request_id, (const u8 *)text, (u32)strlen(text));
}

// 1 while the reply is on its way or done, 0 when it failed or timed out.
static b32 veltod_reply_progress(VeltodControlClient *client, u64 now) {
  if (!client->reply) return 1;
  DWORD written = 0;
  if (GetOverlappedResult(client->pipe, &client->write_overlapped, &written, FALSE)) {
    free(client->reply);
    client->reply = 0;
    veltod_assembler_wait_from(&client->frame, now);   // the next request is owed from here
    return written == client->reply_length;
  }
  if (GetLastError() != ERROR_IO_INCOMPLETE) return 0;
  if (now - client->reply_started_us > VELTOD_FRAME_TIMEOUT_US) {
    log_printf("[veltod] control client dropped: its reply was not taken within 5 s\n");
    return 0;
  }
  return 1;
}

//- Requests

// A Spawn folder that is not there is refused with its cause (the program
// would start in another folder): 1 and the error text, or 0 when it is usable.
static b32 veltod_spawn_folder_refused(String8 folder, char *text, u32 capacity) {
  char why[700];
  if (!folder.size || folder.size > VELTOD_FOLDER_MAX || spawn_folder_check(folder, why, sizeof why)) return 0;
  snprintf(text, capacity, "could not spawn terminal: %s", why);
  log_printf("[veltod] %s\n", text);
  return 1;
}

static b32 veltod_request_dispatch(VeltodServer *server, VeltodControlClient *client, VeltodFrameHeader *header, String8 body) {
  u64 id = header->request_id;
  u16 kind = header->kind;
  u8 small[16384];
  VeltodWriter w = veltod_writer(small, sizeof(small));
  switch (kind) {
    case VeltodMessageKind_Hello: {
      VeltodHelloReply hello = {GetCurrentProcessId(), server->start_filetime, VELTOD_CAPABILITIES};
      veltod_hello_reply_encode(&w, &hello);
      return veltod_reply_queue(client, kind, id, w.data, (u32)w.size);
    }
    case VeltodMessageKind_List: {
      u64 need = 4;
      for (u32 i = 0; i < server->count; i += 1) {
        VeltodSession *s = server->sessions[i];
        need += veltod_list_entry_size(str8((u8 *)s->command, s->command_length));
      }
      u8 *heap = 0;
      if (need > sizeof(small)) {
        heap = (u8 *)malloc(need);
        if (!heap) return veltod_reply_error(client, id, "out of memory");
        w = veltod_writer(heap, need);
      }
      veltod_list_reply_begin(&w, server->count);
      for (u32 i = 0; i < server->count; i += 1) {
        VeltodSession *s = server->sessions[i];
        u32 state = !veltod_session_running(s) ? (u32)CTL_DAEMON_STATE_ENDED
                    : s->hibernated               ? (u32)CTL_DAEMON_STATE_HIBERNATED
                                                  : (u32)CTL_DAEMON_STATE_LIVE;
        VeltodListEntry e = {s->id, veltod_session_pid(s), s->cols, s->rows, state,
                             (u64)s->sequence, str8((u8 *)s->command, s->command_length)};
        veltod_list_entry_encode(&w, &e);
      }
      b32 ok = veltod_reply_queue(client, kind, id, w.data, (u32)w.size);
      free(heap);
      return ok;
    }
    case VeltodMessageKind_Spawn: {
      VeltodSpawnRequest request = {};
      if (const char *error = veltod_spawn_request_decode(body, &request)) return veltod_reply_error(client, id, error);
      char refused[760];
      if (veltod_spawn_folder_refused(request.folder, refused, sizeof refused)) return veltod_reply_error(client, id, refused);
      u64 session_id = 0;
      if (!veltod_session_spawn(server, request.command, request.folder, request.cols, request.rows, &session_id)) {
        return veltod_reply_error(client, id, "could not spawn terminal");
      }
      // The reply waits for the program to start (veltod_spawn_progress): a
      // program that cannot start is an error, not a session that vanishes.
      veltod_session_find(server, session_id)->start_awaited = 1;
      client->spawn_session = session_id;
      client->spawn_request_id = id;
      client->spawn_started_us = veltod_now_us();
      return 1;
    }
    case VeltodMessageKind_Input: {
      VeltodInputRequest request = {};
      if (const char *error = veltod_input_request_decode(body, &request)) return veltod_reply_error(client, id, error);
      VeltodSession *session = veltod_session_find(server, request.session_id);
      if (!session || !request.bytes.size || !veltod_session_running(session)) return veltod_reply_error(client, id, "unknown terminal");
      veltod_session_input(server, session, request.bytes.str, (u32)request.bytes.size);
      return veltod_reply_queue(client, kind, id, 0, 0);
    }
    case VeltodMessageKind_Resize: {
      VeltodResizeRequest request = {};
      if (const char *error = veltod_resize_request_decode(body, &request)) return veltod_reply_error(client, id, error);
      VeltodSession *session = veltod_session_find(server, request.session_id);
      if (!session) return veltod_reply_error(client, id, "unknown terminal");
      veltod_session_resize(server, session, request.cols, request.rows);
      return veltod_reply_queue(client, kind, id, 0, 0);
    }
    case VeltodMessageKind_Snapshot: {
      u64 session_id = 0;
      if (const char *error = veltod_id_request_decode(body, kind, &session_id)) return veltod_reply_error(client, id, error);
      VeltodSession *session = veltod_session_find(server, session_id);
      if (!session) return veltod_reply_error(client, id, "unknown terminal");
      veltod_session_restore(server, session);
      session->last_activity_us = veltod_now_us();
      u8 *bytes = 0;
      size_t length = 0;
      if (!session->surface || !session->surface->vt ||
          ghostty_snapshot_encode_alloc(session->surface->vt->terminal, 0, &bytes, &length) != GHOSTTY_SUCCESS ||
          !bytes || !length || length > VELTOD_SNAPSHOT_MAX) {
        if (bytes) ghostty_free(0, bytes, length);
        return veltod_reply_error(client, id, "snapshot unavailable or too large");
      }
      u64 size = VELTOD_SNAPSHOT_HEAD_SIZE + length;
      u8 *heap = (u8 *)malloc(size);
      if (!heap) {
        ghostty_free(0, bytes, length);
        return veltod_reply_error(client, id, "out of memory");
      }
      w = veltod_writer(heap, size);
      VeltodSnapshotReply reply = {session->id, (u64)session->sequence, str8(bytes, length)};
      veltod_snapshot_reply_encode(&w, &reply);
      ghostty_free(0, bytes, length);
      b32 ok = veltod_reply_queue(client, kind, id, w.data, (u32)w.size);
      free(heap);
      return ok;
    }
    case VeltodMessageKind_Terminate: {
      u64 session_id = 0;
      if (const char *error = veltod_id_request_decode(body, kind, &session_id)) return veltod_reply_error(client, id, error);
      if (!veltod_session_find(server, session_id)) return veltod_reply_error(client, id, "unknown terminal");
      veltod_session_remove(server, session_id);
      veltod_output_broadcast(session_id, 0, 0, 0);
      return veltod_reply_queue(client, kind, id, 0, 0);
    }
    case VeltodMessageKind_Ping: return veltod_reply_queue(client, kind, id, 0, 0);
  }
  return veltod_reply_error(client, id, "unknown message");
}

// Reads what the client sent without blocking and handles a frame once it is
// whole; 0 asks the caller to drop the client.
// Answers a waiting Spawn once its program runs or could not start: the id
// and process id, or the system's reason. A start that takes longer than the
// limit is answered as started (the session is there, its program still coming up).
static b32 veltod_spawn_progress(VeltodServer *server, VeltodControlClient *client, u64 now) {
  if (!client->spawn_session) return 1;
  EnterCriticalSection(&server->lock);
  VeltodSession *session = veltod_session_find(server, client->spawn_session);
  ConptySession *conpty = session ? session->conpty : 0;
  b32 waiting = conpty && conpty->starting && now - client->spawn_started_us < VELTOD_SPAWN_WAIT_US;
  b32 ok = 1;
  if (!waiting) {
    u64 id = client->spawn_request_id;
    client->spawn_session = 0;
    if (session) session->start_awaited = 0;
    if (conpty && (conpty->process_id || conpty->starting)) {
      VeltodSpawnReply reply = {session->id, conpty->process_id};
      u8 body[VELTOD_SPAWN_REPLY_SIZE];
      VeltodWriter w = veltod_writer(body, sizeof(body));
      veltod_spawn_reply_encode(&w, &reply);
      ok = veltod_reply_queue(client, VeltodMessageKind_Spawn, id, w.data, (u32)w.size);
    } else {
      ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
      u32 code = conpty ? (u32)conpty->error_code : 0;
      String8 cause = code && code != 31 ? os_error_text(scope.arena, code)
                      : conpty               ? str8_cstring(conpty->error_text)
                                             : str8_lit("the session ended");
      String8 text = str8_printf(scope.arena, "could not spawn terminal: could not start %.*s: %.*s",
                                 (int)min_of(session ? session->command_length : 0, 200u), session ? session->command : "",
                                 str8_varg(cause));
      log_printf("[veltod] %.*s\n", str8_varg(text));
      if (session) veltod_session_remove(server, session->id);
      ok = veltod_reply_queue(client, VELTOD_ERROR_KIND, id, text.str, (u32)text.size);
      arena_scope_end(scope);
    }
  }
  LeaveCriticalSection(&server->lock);
  return ok;
}

static b32 veltod_request_read(VeltodServer *server, VeltodControlClient *client, u64 now) {
  if (client->reply || client->spawn_session) return 1;   // one request at a time
  for (u32 round = 0; round < 64; round += 1) {
    DWORD available = 0;
    if (!PeekNamedPipe(client->pipe, 0, 0, 0, &available, 0)) return 0;
    if (!available) break;
    u32 room = 0;
    u8 *space = veltod_assembler_space(&client->frame, &room);
    if (!space || !room) return 0;
    OVERLAPPED o = {};
    o.hEvent = CreateEventW(0, TRUE, FALSE, 0);
    DWORD got = 0;
    BOOL ok = ReadFile(client->pipe, space, min_of(room, (u32)available), 0, &o);
    if (!ok && GetLastError() == ERROR_IO_PENDING) {
      // The bytes were peeked, so the read completes at once; never wait for more.
      if (WaitForSingleObject(o.hEvent, 0) != WAIT_OBJECT_0) CancelIoEx(client->pipe, &o);
      ok = GetOverlappedResult(client->pipe, &o, &got, TRUE);
    } else if (ok) {
      ok = GetOverlappedResult(client->pipe, &o, &got, TRUE);
    }
    CloseHandle(o.hEvent);
    if (!ok && GetLastError() != ERROR_OPERATION_ABORTED) return 0;
    VeltodAssembleStatus status = veltod_assembler_took(&client->frame, got, now);
    if (status == VeltodAssemble_Drop) {
      log_printf("[veltod] control client dropped: bad frame header\n");
      return 0;
    }
    if (status == VeltodAssemble_Ready) {
      EnterCriticalSection(&server->lock);
      b32 handled = veltod_request_dispatch(server, client, &client->frame.header, veltod_assembler_body(&client->frame));
      LeaveCriticalSection(&server->lock);
      veltod_assembler_next(&client->frame);
      client->served += 1;
      return handled;
    }
  }
  if (veltod_assembler_expired(&client->frame, now, VELTOD_FRAME_TIMEOUT_US)) {
    if (client->frame.started_us) log_printf("[veltod] control client dropped: its frame stayed incomplete for 5 s\n");
    else log_printf("[veltod] control client dropped: it sent nothing for 5 s\n");
    return 0;
  }
  return 1;
}

static void veltod_control_drop(u32 index) {
  VeltodControlClient *c = &veltod_control_clients[index];
  if (c->spawn_session) {
    EnterCriticalSection(&veltod_server->lock);
    if (VeltodSession *s = veltod_session_find(veltod_server, c->spawn_session)) s->start_awaited = 0;
    LeaveCriticalSection(&veltod_server->lock);
  }
  if (c->reply) {
    CancelIoEx(c->pipe, &c->write_overlapped);
    DWORD ignored = 0;
    GetOverlappedResult(c->pipe, &c->write_overlapped, &ignored, TRUE);
    free(c->reply);
  }
  DisconnectNamedPipe(c->pipe);
  CloseHandle(c->pipe);
  CloseHandle(c->write_overlapped.hEvent);
  veltod_assembler_free(&c->frame);
  veltod_control_count -= 1;
  veltod_control_clients[index] = veltod_control_clients[veltod_control_count];
  veltod_control_clients[veltod_control_count] = VeltodControlClient{};
}

// The client that gives its place to a newcomer when all are taken, -1 for
// none: of those connected a while or sending a frame in pieces, the one
// connected longest. A controller's client lives for one request; one that
// stays (silent, trickling, or sending requests whose replies it never reads)
// is the one that goes.
static s32 veltod_control_yielding_client(u64 now) {
  s32 found = -1;
  for (u32 i = 0; i < veltod_control_count; i += 1) {
    VeltodControlClient *c = &veltod_control_clients[i];
    b32 long_connected = now - c->connected_us >= VELTOD_YIELD_CONNECTED_US;
    b32 trickling = c->frame.started_us && now - c->frame.started_us >= VELTOD_YIELD_PARTIAL_US;
    if (!long_connected && !trickling) continue;
    if (found < 0 || c->connected_us < veltod_control_clients[found].connected_us) found = (s32)i;
  }
  return found;
}

static const char *veltod_control_state_text(VeltodControlClient *c) {
  if (c->reply) return "its replies were not being read";
  if (c->frame.started_us) return "its request was still incomplete";
  if (!c->served) return "it sent nothing";
  return "it stayed connected after its replies";
}

static HANDLE veltod_control_instance(VeltodServer *server, b32 first) {
  return CreateNamedPipeW(VELTOD_CONTROL_PIPE,
                          PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
                          PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                          PIPE_UNLIMITED_INSTANCES, VELTOD_CONTROL_UNREAD_MAX, VELTOD_BODY_MAX, 0, &server->owner_only);
}

//- Start-up

static b32 veltod_single_instance(VeltodServer *server) {
  HANDLE mutex = CreateMutexW(&server->owner_only, FALSE, VELTOD_MUTEX_NAME);
  if (mutex && GetLastError() != ERROR_ALREADY_EXISTS) return 1;   // held open until the process ends
  u32 pid = 0;
  HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, VELTOD_SHM_NAME);
  if (mapping) {
    u8 *view = (u8 *)MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, VELTOD_SHM_HEADER_SIZE);
    if (view) {
      if (memcmp(view, "MSLV", 4) == 0) memcpy(&pid, view + 16, 4);
      UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
  }
  veltod_err("veltod is already running (pid %lu)\n", (unsigned long)pid);
  return 0;
}

static void veltod_shm_open(VeltodServer *server) {
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, &server->owner_only, PAGE_READWRITE, 0, (DWORD)VELTOD_SHM_SIZE, VELTOD_SHM_NAME);
  if (!mapping) {
    veltod_err("warning: the shared-memory arena could not be made (%lu); sessions get no slots\n", GetLastError());
    return;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    // Someone else made it: any writer of its input rings could type into our shells.
    veltod_err("warning: %ls already exists and is not adopted; sessions get no slots\n", VELTOD_SHM_NAME);
    CloseHandle(mapping);
    return;
  }
  u8 *view = (u8 *)MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, VELTOD_SHM_SIZE);
  if (!view) {
    CloseHandle(mapping);
    return;
  }
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  veltod_shm_init(view, GetCurrentProcessId(), (u64)counter.QuadPart);
  server->shm = view;
  server->shm_mapping = mapping;
}

// A test may cut every snapshot file short by this many bytes.
static u64 veltod_test_short_by;
static b32 veltod_test_write(String8 path, String8 data) {
  return os_file_write_flushed(path, str8(data.str, data.size - min_of(veltod_test_short_by, data.size)));
}

static void veltod_server_init(VeltodServer *server) {
  server->arena = arena_alloc();
  theme_init_gruvbox_dark(&server->theme);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  server->start_filetime = ((u64)now.dwHighDateTime << 32) | now.dwLowDateTime;
  server->next_id = 1;
  InitializeCriticalSection(&server->lock);
  server->file_ops = veltod_file_ops_os();
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  // Tests shorten the quiet minute (VELTOD_QUIET_SECONDS) and the Input lane's
  // limit for an incomplete frame (VELTOD_LANE_FRAME_MS), and inject a short
  // snapshot write (VELTOD_TEST_SHORT_SNAPSHOT).
  String8 quiet = os_get_env(scope.arena, "VELTOD_QUIET_SECONDS");
  u64 seconds = quiet.size ? strtoull((const char *)quiet.str, 0, 10) : 0;
  server->quiet_us = seconds ? seconds * 1000000ull : VELTOD_QUIET_US_DEFAULT;
  String8 lane_ms = os_get_env(scope.arena, "VELTOD_LANE_FRAME_MS");
  u64 lane = lane_ms.size ? strtoull((const char *)lane_ms.str, 0, 10) : 0;
  server->lane_frame_limit_us = lane ? lane * 1000ull : VELTOD_FRAME_TIMEOUT_US;
  String8 short_by = os_get_env(scope.arena, "VELTOD_TEST_SHORT_SNAPSHOT");
  if (short_by.size) {
    veltod_test_short_by = strtoull((const char *)short_by.str, 0, 10);
    server->file_ops.write_flushed = veltod_test_write;
  }
  arena_scope_end(scope);
  WCHAR temp[MAX_PATH];
  DWORD n = GetTempPathW(MAX_PATH, temp);
  if (n && n < MAX_PATH) {
    WideCharToMultiByte(CP_UTF8, 0, temp, -1, server->temp_folder, sizeof(server->temp_folder), 0, 0);
  }
}

static u64 veltod_step(VeltodServer *server) {
  EnterCriticalSection(&server->lock);
  u64 moved = veltod_pump_output(server) + veltod_pump_input(server);
  LeaveCriticalSection(&server->lock);
  return moved;
}

int veltod_main(CommandLine *cmdline) {
  static VeltodServer server_record;
  VeltodServer *server = &server_record;
  veltod_server = server;
  veltod_server_init(server);
  if (!veltod_security_init(server)) {
    veltod_err("Could not create the owner-only pipe ACL: %lu\n", GetLastError());
    return 1;
  }
  if (!veltod_single_instance(server)) return 1;
  veltod_shm_open(server);
  DWORD error = 0;
  if (!veltod_lanes_start(server, &error)) {
    if (error & 0x80000000u) veltod_err("Could not create veltod output lane: %lu\n", error & 0x7FFFFFFFu);
    else veltod_err("Could not create veltod input lane: %lu\n", error);
    return 1;
  }
  HANDLE listening = veltod_control_instance(server, 1);
  if (listening == INVALID_HANDLE_VALUE) {
    veltod_err("CreateNamedPipe failed: %lu\n", GetLastError());
    return 1;
  }
  veltod_out("veltod listening on %ls (Shared Memory Arena active)\n", VELTOD_CONTROL_PIPE);
  log_printf("[veltod] listening; quiet period %llu s\n", (unsigned long long)(server->quiet_us / 1000000));

  OVERLAPPED connect = {};
  connect.hEvent = CreateEventW(0, TRUE, FALSE, 0);
  b32 connect_pending = 0;
  for (;;) {
    u64 now = veltod_now_us();
    if (listening == INVALID_HANDLE_VALUE &&
        (veltod_control_count < VELTOD_CONTROL_CLIENTS_MAX || veltod_control_yielding_client(now) >= 0)) {
      listening = veltod_control_instance(server, 0);
      if (listening == INVALID_HANDLE_VALUE) {
        veltod_err("CreateNamedPipe failed: %lu\n", GetLastError());
        return 1;
      }
    }
    b32 connected = 0;
    if (listening != INVALID_HANDLE_VALUE && !connect_pending) {
      ResetEvent(connect.hEvent);
      // A client that came between the instance's creation and this call is
      // connected already: no overlapped operation started, so there is no
      // result to wait for.
      if (ConnectNamedPipe(listening, &connect) || GetLastError() == ERROR_PIPE_CONNECTED) connected = 1;
      else if (GetLastError() == ERROR_IO_PENDING) connect_pending = 1;
      else {
        CloseHandle(listening);
        listening = INVALID_HANDLE_VALUE;
      }
    }
    if (connect_pending && WaitForSingleObject(connect.hEvent, 0) == WAIT_OBJECT_0) {
      connect_pending = 0;
      ResetEvent(connect.hEvent);   // else the rest below would not wait while the table is full
      DWORD ignored = 0;
      connected = GetOverlappedResult(listening, &connect, &ignored, FALSE) || GetLastError() == ERROR_PIPE_CONNECTED;
      if (!connected) {
        DisconnectNamedPipe(listening);
        CloseHandle(listening);
        listening = INVALID_HANDLE_VALUE;
      }
    }
    if (connected) {
      b32 owner = veltod_client_is_owner(server, listening);
      s32 yielding = owner && veltod_control_count >= VELTOD_CONTROL_CLIENTS_MAX ? veltod_control_yielding_client(now) : -1;
      if (yielding >= 0) {
        log_printf("[veltod] control client dropped: %s; every place was taken and it was connected longest\n",
                   veltod_control_state_text(&veltod_control_clients[yielding]));
        veltod_control_drop((u32)yielding);
      }
      // The table holds one more than the limit for a newcomer that came
      // while a place was being given up.
      if (!owner || veltod_control_count > VELTOD_CONTROL_CLIENTS_MAX) {
        DisconnectNamedPipe(listening);
        CloseHandle(listening);
      } else {
        VeltodControlClient *c = &veltod_control_clients[veltod_control_count++];
        *c = VeltodControlClient{};
        c->pipe = listening;
        c->write_overlapped.hEvent = CreateEventW(0, TRUE, FALSE, 0);
        c->connected_us = now;
        veltod_assembler_wait_from(&c->frame, now);   // a connection that never sends is dropped too
      }
      listening = INVALID_HANDLE_VALUE;
    }

    u64 moved = veltod_step(server);
    for (u32 i = 0; i < veltod_control_count;) {
      VeltodControlClient *c = &veltod_control_clients[i];
      if (veltod_spawn_progress(server, c, now) && veltod_reply_progress(c, now) && veltod_request_read(server, c, now) &&
          veltod_reply_progress(c, now)) {
        i += 1;
      }
      else veltod_control_drop(i);
    }

    // Rest: at once when bytes moved, 1 ms while clients are connected (their
    // requests are polled), else until a connect, child output or shared-memory input.
    if (moved) continue;
    HANDLE waits[64];
    u32 count = 0;
    waits[count++] = connect.hEvent;
    waits[count++] = conpty_wake_event();
    EnterCriticalSection(&server->lock);
    for (u32 i = 0; i < server->count && count < array_count(waits); i += 1) {
      if (server->sessions[i]->in_event) waits[count++] = server->sessions[i]->in_event;
    }
    LeaveCriticalSection(&server->lock);
    WaitForMultipleObjects(count, waits, FALSE, veltod_control_count ? 1 : 20);
  }
  return 0;
}

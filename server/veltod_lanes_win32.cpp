// The daemon's Input and Output lanes. The Output lane never blocks: each
// client has a backlog that overlapped writes drain; a client more than 4 MiB
// behind, or whose write fails, is dropped. The Input lane serves up to 16
// clients side by side, each on a thread of its own, reading large pieces that
// may hold many frames; it keeps a client until it closes or misbehaves (a bad
// frame, or a frame left incomplete past the limit), however long it is quiet
// between frames: an interactive client waits for its user. A full lane lets
// no seventeenth client connect, so a quiet one holds back nobody unseen;
// frames for unknown terminals are refused and counted in the run log.
#include "server/veltod_server_win32.h"
#include <stdlib.h>

struct VeltodOutputClient {
  HANDLE pipe;
  OVERLAPPED overlapped;
  b32 writing;
  u8 *inflight;                // the bytes of the write under way (VELTOD_PIECE)
  u32 inflight_length;
  u8 *backlog;                 // queued bytes not yet handed to a write
  u32 backlog_start, backlog_size, backlog_capacity;
};

static CRITICAL_SECTION veltod_output_lock;
static VeltodOutputClient veltod_output_clients[VELTOD_OUTPUT_CLIENTS_MAX];
static u32 veltod_output_count;

static void veltod_output_drop(u32 index) {
  VeltodOutputClient *c = &veltod_output_clients[index];
  if (c->writing) {
    CancelIoEx(c->pipe, &c->overlapped);
    DWORD ignored = 0;
    GetOverlappedResult(c->pipe, &c->overlapped, &ignored, TRUE);
  }
  DisconnectNamedPipe(c->pipe);
  CloseHandle(c->pipe);
  CloseHandle(c->overlapped.hEvent);
  free(c->inflight);
  free(c->backlog);
  veltod_output_count -= 1;
  veltod_output_clients[index] = veltod_output_clients[veltod_output_count];
  veltod_output_clients[veltod_output_count] = VeltodOutputClient{};
}

static b32 veltod_backlog_append(VeltodOutputClient *c, const u8 *bytes, u32 length) {
  if (c->backlog_size + (u64)length > VELTOD_OUTPUT_BACKLOG_MAX) return 0;
  if (c->backlog_start + c->backlog_size + length > c->backlog_capacity) {
    memmove(c->backlog, c->backlog + c->backlog_start, c->backlog_size);
    c->backlog_start = 0;
    if (c->backlog_size + length > c->backlog_capacity) {
      u32 want = max_of(c->backlog_capacity * 2, c->backlog_size + length);
      want = max_of(want, (u32)VELTOD_PIECE);
      want = min_of(want, (u32)VELTOD_OUTPUT_BACKLOG_MAX);
      u8 *grown = (u8 *)realloc(c->backlog, want);
      if (!grown) return 0;
      c->backlog = grown;
      c->backlog_capacity = want;
    }
  }
  memcpy(c->backlog + c->backlog_start + c->backlog_size, bytes, length);
  c->backlog_size += length;
  return 1;
}

// Finishes a completed write and starts the next; 0 when the client failed.
static b32 veltod_output_client_drain(VeltodOutputClient *c) {
  for (;;) {
    if (c->writing) {
      DWORD written = 0;
      if (!GetOverlappedResult(c->pipe, &c->overlapped, &written, FALSE)) {
        return GetLastError() == ERROR_IO_INCOMPLETE;
      }
      c->writing = 0;
      if (written != c->inflight_length) return 0;
    }
    if (!c->backlog_size) {
      // A backlog that grew large is given back once drained.
      if (c->backlog_capacity > VELTOD_PIECE) {
        free(c->backlog);
        c->backlog = 0;
        c->backlog_capacity = 0;
      }
      c->backlog_start = 0;
      return 1;
    }
    u32 n = min_of(c->backlog_size, (u32)VELTOD_PIECE);
    memcpy(c->inflight, c->backlog + c->backlog_start, n);
    c->backlog_start += n;
    c->backlog_size -= n;
    c->inflight_length = n;
    ResetEvent(c->overlapped.hEvent);
    if (!WriteFile(c->pipe, c->inflight, n, 0, &c->overlapped) && GetLastError() != ERROR_IO_PENDING) {
      // Failed at once (the client has gone): no write is under way, and
      // none may be waited for when the client is dropped.
      return 0;
    }
    c->writing = 1;
  }
}

void veltod_output_flush(void) {
  EnterCriticalSection(&veltod_output_lock);
  for (u32 i = 0; i < veltod_output_count;) {
    if (veltod_output_client_drain(&veltod_output_clients[i])) i += 1;
    else veltod_output_drop(i);
  }
  LeaveCriticalSection(&veltod_output_lock);
}

void veltod_output_broadcast(u64 session_id, u32 pid, const u8 *bytes, u32 length) {
  u8 record[VELTOD_OUTPUT_RECORD_SIZE];
  VeltodWriter w = veltod_writer(record, sizeof(record));
  veltod_put_u64(&w, session_id);
  veltod_put_u32(&w, length);
  veltod_put_u32(&w, pid);
  EnterCriticalSection(&veltod_output_lock);
  for (u32 i = 0; i < veltod_output_count;) {
    VeltodOutputClient *c = &veltod_output_clients[i];
    b32 ok = veltod_backlog_append(c, record, sizeof(record)) && (!length || veltod_backlog_append(c, bytes, length)) &&
             veltod_output_client_drain(c);
    if (ok) {
      i += 1;
    } else {
      log_printf("[veltod] Output lane client dropped: it stopped reading or its pipe failed\n");
      veltod_output_drop(i);
    }
  }
  LeaveCriticalSection(&veltod_output_lock);
}

// Waits for one client on an overlapped instance; 0 when the connect failed.
static b32 veltod_lane_connect(HANDLE pipe) {
  OVERLAPPED o = {};
  o.hEvent = CreateEventW(0, TRUE, FALSE, 0);
  b32 ok = 0;
  if (ConnectNamedPipe(pipe, &o)) ok = 1;
  else if (GetLastError() == ERROR_PIPE_CONNECTED) ok = 1;
  else if (GetLastError() == ERROR_IO_PENDING) {
    DWORD ignored = 0;
    ok = GetOverlappedResult(pipe, &o, &ignored, TRUE);
  }
  CloseHandle(o.hEvent);
  return ok;
}

static void veltod_output_lane_thread(void *param) {
  VeltodServer *server = (VeltodServer *)param;
  for (;;) {
    HANDLE pipe = CreateNamedPipeW(VELTOD_OUTPUT_PIPE, PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED,
                                   PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, PIPE_UNLIMITED_INSTANCES,
                                   256 * 1024, 0, 0, &server->owner_only);
    if (pipe == INVALID_HANDLE_VALUE) {
      Sleep(50);
      continue;
    }
    if (!veltod_lane_connect(pipe)) {
      CloseHandle(pipe);
      Sleep(10);
      continue;
    }
    if (!veltod_client_is_owner(server, pipe)) {
      DisconnectNamedPipe(pipe);
      CloseHandle(pipe);
      continue;
    }
    EnterCriticalSection(&veltod_output_lock);
    if (veltod_output_count >= VELTOD_OUTPUT_CLIENTS_MAX) {
      DisconnectNamedPipe(pipe);
      CloseHandle(pipe);
    } else {
      u8 *inflight = (u8 *)malloc(VELTOD_PIECE);
      HANDLE event = inflight ? CreateEventW(0, TRUE, FALSE, 0) : 0;
      if (!inflight || !event) {
        // Without its write buffer or event the client could never be served: let it go.
        log_printf("[veltod] Output lane client refused: out of memory\n");
        free(inflight);
        DisconnectNamedPipe(pipe);
        CloseHandle(pipe);
      } else {
        VeltodOutputClient *c = &veltod_output_clients[veltod_output_count++];
        *c = VeltodOutputClient{};
        c->pipe = pipe;
        c->overlapped.hEvent = event;
        c->inflight = inflight;
      }
    }
    LeaveCriticalSection(&veltod_output_lock);
  }
}

// Frames of the Input lane that named no session the daemon has (or one whose
// program ended): refused, never applied, and counted for the run log.
static volatile LONG64 veltod_input_refused_total;

enum VeltodLaneApply : u32 {
  VeltodLaneApply_Done,                    // applied, or ignored for its length
  VeltodLaneApply_Refused,                 // no such session, or its program ended
  VeltodLaneApply_Drop,                    // drop the client
};

// Applies one Input-lane frame: a kind other than 4 or 5, or input its shell
// has not taken room for within the frame time-out, drops the client.
static VeltodLaneApply veltod_input_lane_apply(VeltodServer *server, VeltodFrameHeader *header, String8 body) {
  if (header->kind == VeltodMessageKind_Input) {
    VeltodInputRequest request = {};
    if (veltod_input_request_decode(body, &request) || !request.bytes.size) return VeltodLaneApply_Done;
    // While the shell is behind, the lane waits (and the client's writes with
    // it), outside the lock, so the daemon's memory does not grow with input.
    u64 start = veltod_now_us();
    for (;;) {
      EnterCriticalSection(&server->lock);
      VeltodSession *session = veltod_session_find(server, request.session_id);
      b32 live = session && veltod_session_running(session);
      b32 room = live && conpty_input_backlog(session->conpty) < VELTOD_INPUT_BACKLOG_MAX;
      if (room) veltod_session_input(server, session, request.bytes.str, (u32)request.bytes.size);
      LeaveCriticalSection(&server->lock);
      if (room) return VeltodLaneApply_Done;
      if (!live) return VeltodLaneApply_Refused;
      if (veltod_now_us() - start > VELTOD_FRAME_TIMEOUT_US) {
        log_printf("[veltod] Input lane client dropped: terminal %llu has not taken its input for 5 s\n",
                   (unsigned long long)request.session_id);
        return VeltodLaneApply_Drop;
      }
      Sleep(5);
    }
  }
  if (header->kind == VeltodMessageKind_Resize) {
    VeltodResizeRequest request = {};
    if (veltod_resize_request_decode(body, &request)) return VeltodLaneApply_Done;
    EnterCriticalSection(&server->lock);
    VeltodSession *session = veltod_session_find(server, request.session_id);
    if (session) veltod_session_resize(server, session, request.cols, request.rows);
    LeaveCriticalSection(&server->lock);
    return session ? VeltodLaneApply_Done : VeltodLaneApply_Refused;
  }
  return VeltodLaneApply_Drop;
}

// The session id a frame names (0 when its body is too short to hold one).
static u64 veltod_lane_frame_session(String8 body) {
  u64 id = 0;
  if (body.size >= 8) memcpy(&id, body.str, 8);
  return id;
}

// What one client's refused frames have been told in the run log: the first at
// once, later ones at most once a second, and the rest when the client leaves.
struct VeltodRefusals {
  u64 untold;
  u64 told_us;
  b32 told_once;
};

static void veltod_refusals_tell(VeltodRefusals *r, u64 session_id, u64 now, b32 leaving) {
  if (!r->untold) return;
  if (r->told_once && !leaving && now - r->told_us < 1000000) return;
  u64 total = (u64)InterlockedCompareExchange64(&veltod_input_refused_total, 0, 0);
  if (!r->told_once) {
    log_printf("[veltod] Input lane: frame for unknown terminal %llu refused (%llu refused since the daemon started)\n",
               (unsigned long long)session_id, (unsigned long long)total);
  } else {
    log_printf("[veltod] Input lane: %llu more frame(s) for unknown terminals refused, the last for %llu (%llu refused "
               "since the daemon started)\n",
               (unsigned long long)r->untold, (unsigned long long)session_id, (unsigned long long)total);
  }
  r->untold = 0;
  r->told_us = now;
  r->told_once = 1;
}

// Reads the client's bytes in large pieces and applies every whole frame a
// piece holds: a writer of many small frames costs one read per piece, not two
// per frame.
static void veltod_input_lane_serve(VeltodServer *server, HANDLE pipe) {
  VeltodFrameAssembler a = {};
  u64 limit = server->lane_frame_limit_us;
  VeltodRefusals refusals = {};
  u64 refused_session = 0;
  u8 *piece = (u8 *)malloc(VELTOD_INPUT_READ);
  OVERLAPPED o = {};
  o.hEvent = CreateEventW(0, TRUE, FALSE, 0);
  for (b32 serving = piece != 0 && o.hEvent != 0; serving;) {
    // ReadFile resets the event itself. Bytes already in the pipe complete the
    // read at once: no wait (one call fewer to the system per piece).
    DWORD got = 0;
    b32 failed = 0;
    if (ReadFile(pipe, piece, VELTOD_INPUT_READ, 0, &o)) {
      failed = !GetOverlappedResult(pipe, &o, &got, FALSE);
    } else if (GetLastError() != ERROR_IO_PENDING) {
      break;
    } else {
      // Wait in short steps so a frame left incomplete expires.
      for (;;) {
        if (WaitForSingleObject(o.hEvent, 100) == WAIT_OBJECT_0) {
          failed = !GetOverlappedResult(pipe, &o, &got, FALSE);
          break;
        }
        u64 now = veltod_now_us();
        veltod_refusals_tell(&refusals, refused_session, now, 0);
        if (veltod_assembler_stalled(&a, now, limit)) {
          CancelIoEx(pipe, &o);
          GetOverlappedResult(pipe, &o, &got, TRUE);
          failed = 1;
          log_printf("[veltod] Input lane client dropped: its frame stayed incomplete\n");
          break;
        }
      }
    }
    if (failed) break;
    u64 now = veltod_now_us();
    for (u32 at = 0; at < got;) {
      u32 used = 0;
      VeltodAssembleStatus status = veltod_assembler_feed(&a, piece + at, got - at, now, &used);
      at += used;
      if (status == VeltodAssemble_Drop) {
        serving = 0;
        break;
      }
      if (status == VeltodAssemble_Ready) {
        String8 body = veltod_assembler_body(&a);
        VeltodLaneApply applied = veltod_input_lane_apply(server, &a.header, body);
        if (applied == VeltodLaneApply_Drop) {
          serving = 0;
          break;
        }
        if (applied == VeltodLaneApply_Refused) {
          InterlockedIncrement64(&veltod_input_refused_total);
          refusals.untold += 1;
          refused_session = veltod_lane_frame_session(body);
          veltod_refusals_tell(&refusals, refused_session, veltod_now_us(), 0);
        }
        veltod_assembler_next(&a);
        now = veltod_now_us();
      }
    }
    // A client that sends its frame a byte now and then never leaves the read
    // waiting, yet must not hold its place.
    if (serving && veltod_assembler_stalled(&a, now, limit)) {
      log_printf("[veltod] Input lane client dropped: its frame stayed incomplete\n");
      serving = 0;
    }
  }
  veltod_refusals_tell(&refusals, refused_session, veltod_now_us(), 1);
  if (o.hEvent) CloseHandle(o.hEvent);
  free(piece);
  veltod_assembler_free(&a);
}

// One count per free place of the Input lane. While none is free no pipe
// instance listens, so a newcomer's CreateFile fails (ERROR_PIPE_BUSY) and it
// knows its input was not taken, instead of being let in and dropped.
static HANDLE veltod_input_places;

struct VeltodInputClient {
  VeltodServer *server;
  HANDLE pipe;
};

static void veltod_input_client_thread(void *param) {
  VeltodInputClient *c = (VeltodInputClient *)param;
  veltod_input_lane_serve(c->server, c->pipe);
  DisconnectNamedPipe(c->pipe);
  CloseHandle(c->pipe);
  free(c);
  ReleaseSemaphore(veltod_input_places, 1, 0);
}

// Accepts Input-lane clients and hands each to a thread of its own, so a
// client that waits for its user (or is slow to send) holds back nobody.
static void veltod_input_lane_thread(void *param) {
  VeltodServer *server = (VeltodServer *)param;
  for (;;) {
    if (WaitForSingleObject(veltod_input_places, 0) != WAIT_OBJECT_0) {
      log_printf("[veltod] Input lane full: %u clients are connected; newcomers are refused until one leaves\n",
                 (u32)VELTOD_INPUT_CLIENTS_MAX);
      WaitForSingleObject(veltod_input_places, INFINITE);
    }
    // At most as many instances as places: the system refuses one more.
    HANDLE pipe = CreateNamedPipeW(VELTOD_INPUT_PIPE, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                   PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, VELTOD_INPUT_CLIENTS_MAX,
                                   0, 64 * 1024, 0, &server->owner_only);
    if (pipe == INVALID_HANDLE_VALUE) {
      ReleaseSemaphore(veltod_input_places, 1, 0);
      Sleep(10);
      continue;
    }
    if (veltod_lane_connect(pipe) && veltod_client_is_owner(server, pipe)) {
      VeltodInputClient *c = (VeltodInputClient *)malloc(sizeof(VeltodInputClient));
      HANDLE thread = 0;
      if (c) {
        *c = VeltodInputClient{server, pipe};
        // The default stack: a frame may restore a hibernated terminal.
        thread = (HANDLE)os_thread_launch("veltod_input_client", veltod_input_client_thread, c).v;
      }
      if (thread) {
        CloseHandle(thread);
        continue;
      }
      log_printf("[veltod] Input lane client refused: no thread for it (error %lu)\n", (unsigned long)GetLastError());
      free(c);
    }
    DisconnectNamedPipe(pipe);
    CloseHandle(pipe);
    ReleaseSemaphore(veltod_input_places, 1, 0);
  }
}

b32 veltod_lanes_start(VeltodServer *server, DWORD *error) {
  veltod_input_places = CreateSemaphoreW(0, VELTOD_INPUT_CLIENTS_MAX, VELTOD_INPUT_CLIENTS_MAX, 0);
  HANDLE input = veltod_input_places ? (HANDLE)os_thread_launch("veltod_input_lane", veltod_input_lane_thread, server).v : 0;
  if (!input) {
    *error = GetLastError();
    return 0;
  }
  CloseHandle(input);
  InitializeCriticalSection(&veltod_output_lock);
  HANDLE output = (HANDLE)os_thread_launch("veltod_output_lane", veltod_output_lane_thread, server).v;
  if (!output) {
    *error = GetLastError() | 0x80000000u;   // tells the caller which lane
    return 0;
  }
  CloseHandle(output);
  return 1;
}

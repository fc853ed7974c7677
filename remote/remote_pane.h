// The portable half of a remote pane's session: what its lanes send and how
// they keep their state, without sockets or threads. The Windows session
// (remote_session_win32.h) holds these records under its locks and runs them
// on its lane threads; native tests run them against scripted replies.
//
//   remote_pane_requests.cpp  payloads of the pane's requests, the input queue
//   remote_pane_mirror.cpp    the double-buffered screen mirror
//   remote_pane_history.cpp   history requests and the finished page
//   remote_attach.cpp         the Control lane's attach exchanges
#pragma once
#include "remote/remote_reply.h"

enum : u32 {
  REMOTE_SHELL_CAP = 64,                 // a spawned shell's name: 63 characters and a NUL
  REMOTE_INPUT_FIRST_ID = 1000,          // the first WriteInput of a session
  REMOTE_LEASE_TRIES = 4,
  REMOTE_LEASE_GAP_MS = 200,
  REMOTE_HEARTBEAT_MS = 10000,
  REMOTE_HISTORY_PAGE_SMALL = 64,        // rows of a page without capability bit 5
  REMOTE_HISTORY_PAGE_LARGE = 256,
  REMOTE_SCREEN_BUFFER_FIRST = 1u << 20,  // the Screen lane's buffer, grown up to RWIRE_SCREEN_MAX
};

////////////////////////////////
// Request payloads (ControlRequest bodies start with the op)

// SpawnShell: 0 when the name is longer than 70 bytes.
u32 remote_spawn_payload(u8 *out, u64 capacity, u32 cols, u32 rows, const char *name, u32 name_length);
// CheckSession, Detach and Lease: the op and the session id (10 bytes).
u32 remote_session_op_payload(u8 *out, u64 capacity, u16 op, u64 session_id);
// Resize: 18 bytes.
u32 remote_resize_payload(u8 *out, u64 capacity, u64 session_id, u32 cols, u32 rows);
// LaneBind: the lane number and both tokens (36 bytes).
u32 remote_lane_bind_payload(u8 *out, u64 capacity, u32 lane, const u8 token_a[16], const u8 token_b[16]);
// ScreenSubscribe: the session id and epoch (16 bytes).
u32 remote_subscribe_payload(u8 *out, u64 capacity, u64 session_id, u64 epoch);

////////////////////////////////
// Input queue: the write hook appends chunks, the Input lane packs them

struct RemoteInputChunk {
  RemoteInputChunk *next;
  u32 length;
  u8 bytes[RWIRE_INPUT_MAX];
};

struct RemoteInputQueue {
  RemoteInputChunk *head;
  RemoteInputChunk *tail;
};

// A heap chunk holding the first min(n, 4096) bytes, or 0 when memory is short.
RemoteInputChunk *remote_input_chunk_make(const u8 *bytes, u32 n);
void remote_input_queue_push(RemoteInputQueue *q, RemoteInputChunk *chunk);
// Takes the whole queue, leaving it empty.
RemoteInputQueue remote_input_queue_take(RemoteInputQueue *q);
void remote_input_queue_free(RemoteInputQueue *q);
// One WriteInput body (op, session id, length, bytes) of as many whole chunks
// from the front of the queue as fit in 4096 bytes; they are freed. 0 when the
// queue is empty. `out` needs 14 + 4096 bytes.
u32 remote_input_pack(RemoteInputQueue *q, u64 session_id, u8 *out, u64 capacity);

////////////////////////////////
// Screen mirror: the lane writes the back mirror, the pane takes the front

// A: the screen the pane last took. B: the lane's working screen. `newer`:
// B holds a screen the pane has not taken.
struct RemoteMirrors {
  RemoteScreenFrame front;
  RemoteScreenFrame back;
  RemoteScreenIdentity identity;
  u8 newer;
};

// Both mirrors empty, each with its own grid of `capacity` cells.
void remote_mirrors_reset(RemoteMirrors *m, RemoteCell *grid_a, RemoteCell *grid_b, u64 capacity);
// A ScreenUpdate onto the back mirror (started from a copy of the front one
// unless the back already holds a newer screen). Result 1 to 5 as
// rwire_screen_update_apply; only 1 changes what the pane will see.
u32 remote_mirrors_apply(RemoteMirrors *m, const u8 *payload, u64 length);
// Swaps the mirrors when the back one is newer: 1 when the front is now a
// screen the pane has not shown.
b32 remote_mirrors_take(RemoteMirrors *m);

////////////////////////////////
// History: one request at a time, one finished page at a time

struct RemoteHistoryState {
  u32 pending;           // a request waits for the lane
  u32 in_flight;         // the lane is asking the server
  u64 generation;        // the front screen's generation when asked
  u64 context;           // the front screen's sequence when asked
  u32 start_row;
  u32 row_count;
  u64 page_counter;      // numbers pages when the server gives no snapshot id
  u64 last_context;
  RemoteHistoryReply page;  // cells on the heap, owned here
  u32 ready;
  u32 failed;
};

// The ids a page must carry.
struct RemoteHistoryOwner {
  u64 server_id;
  u64 session_id;
  u64 epoch;
  u32 capabilities;
};

u32 remote_history_page_rows(u32 capabilities);
// The request hook's rule, with the front screen read under the screen lock.
// 1 when the request was recorded (pending set).
b32 remote_history_request(RemoteHistoryState *h, u64 front_generation, u64 front_sequence, u64 generation,
                           u32 start_row, u32 row_count, u32 capabilities);
// Takes the pending request for the lane (pending cleared, in flight set) and
// writes its SnapshotHistoryRequest payload; 0 when none is pending or the
// request cannot be written (in flight is then cleared and failed set).
u32 remote_history_begin(RemoteHistoryState *h, const RemoteHistoryOwner *owner, u8 out[64]);
// A SnapshotHistoryReply for the request in flight: parsed into a new buffer
// and, when it belongs to this session and generation, kept as the ready page
// (the previous one freed). Returns 1 when a page became ready.
b32 remote_history_finish(RemoteHistoryState *h, const RemoteHistoryOwner *owner, const u8 *payload, u64 length);
// A failed exchange or a reply of another type.
void remote_history_fail(RemoteHistoryState *h);
// The read hook: copies a ready page into the caller's cells and record when
// they fit; 1 when a page was handed over.
b32 remote_history_read(RemoteHistoryState *h, RemoteHistoryPage *out, RemoteCell *cells, u64 capacity);
void remote_history_release(RemoteHistoryState *h);

////////////////////////////////
// Attach: Hello, the session to use, and its lease on the Control lane

// The exchanges go through these; the Windows session passes its Control
// connection, tests a scripted server.
struct RemoteAttachIo {
  void *user;
  // A request and its reply with the same id; 0 when the exchange failed.
  b32 (*request)(void *user, u16 type, u16 lane, u64 request_id, const void *payload, u32 n, RemoteReply *reply);
  void (*sleep_ms)(void *user, u32 ms);
  // Called once the session to use is known (spawned or checked), before the lease.
  void (*bound)(void *user, u64 session_id, u64 epoch);
};

struct RemoteAttach {
  // In: the session and epoch the pane remembers (0 when none), the wanted size and shell.
  u64 server_id;
  u64 session_id;
  u64 epoch;
  u32 cols;
  u32 rows;
  char shell[REMOTE_SHELL_CAP];
  // Out.
  u32 capabilities;
  u8 token_a[16];
  u8 token_b[16];
  u64 next_request_id;   // the Control lane's next id after the lease
  b32 spawned;
  const char *error;     // the failure's text
};

// Steps 2 to 5 of an attach over an open Control lane. On success the record
// holds the session id, epoch, capabilities, tokens and next request id.
// `reply` is scratch space for the exchanges.
b32 remote_attach_run(RemoteAttach *a, const RemoteAttachIo *io, RemoteReply *reply);

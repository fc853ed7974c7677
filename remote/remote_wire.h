// The remote wire codec: every byte that crosses a lane to a remote session
// server is a frame of a 24-byte header ("VLR2", version 3) and a payload. This
// module reads and writes frames, applies screen updates to a mirror and decodes
// history pages. It is pure: no locks, no I/O, no allocation; any thread may
// call it. It reports and never repairs: malformed input gives false, 0 or
// RWIRE_APPLY_MALFORMED and leaves mirrors as they were.
#pragma once
#include "qor_core/base/base_types.h"
#include "terminal/remote_pane_hooks.h"

enum : u32 {
  RWIRE_HEADER_SIZE = 24,
  RWIRE_VERSION = 3,
  RWIRE_CELL_SIZE = 28,
  RWIRE_MAX_COLS = 512,
  RWIRE_MAX_ROWS = 256,
  RWIRE_MIRROR_CELLS = RWIRE_MAX_COLS * RWIRE_MAX_ROWS,   // 131072
  RWIRE_HISTORY_MAX_ROWS = 256,
  RWIRE_REPLY_MAX = 65536,                  // replies of requests
  RWIRE_SCREEN_MAX = 16u * 1024 * 1024,     // a Screen lane payload
  RWIRE_HISTORY_MAX = 4u * 1024 * 1024,     // a history reply
  RWIRE_HELLO_REPLY_MIN = 56,
  RWIRE_LANE_BIND_SIZE = 36,
  RWIRE_INPUT_MAX = 4096,                   // bytes of one WriteInput
  RWIRE_SHELL_NAME_MAX = 70,                // bytes of a SpawnShell name
  RWIRE_CSR_MAX = 61440,
};

// The lane number travels as the high byte of the header flags.
enum RemoteLane : u16 {
  RemoteLane_Control = 0,
  RemoteLane_Input = 1,
  RemoteLane_Screen = 2,
  RemoteLane_SnapshotHistory = 3,
};

enum RemoteMessageType : u16 {
  RemoteMsg_Hello = 1,
  RemoteMsg_HelloReply = 2,
  RemoteMsg_ScreenSubscribe = 4,
  RemoteMsg_ControlRequest = 5,
  RemoteMsg_ControlReply = 6,
  RemoteMsg_SnapshotHistoryRequest = 13,
  RemoteMsg_SnapshotHistoryReply = 14,
  RemoteMsg_SessionEnded = 15,
  RemoteMsg_ScreenUpdate = 16,
  RemoteMsg_Enroll = 18,
  RemoteMsg_EnrollReply = 19,
  RemoteMsg_LaneBind = 21,
  RemoteMsg_LaneBindReply = 22,
};

enum RemoteControlOp : u16 {
  RemoteOp_ListSessions = 1,
  RemoteOp_CheckSession = 3,
  RemoteOp_WriteInput = 4,
  RemoteOp_Resize = 5,
  RemoteOp_Detach = 6,
  RemoteOp_Lease = 7,
  RemoteOp_ShellCatalog = 9,
  RemoteOp_SpawnShell = 10,
};

enum : u32 {
  RemoteCap_Required = 1u << 0,        // enrolment and reconnection need it
  RemoteCap_HistoryLane = 1u << 3,
  RemoteCap_HistoryPages256 = 1u << 5, // 256-row pages and the request's mode field
};

// Results of rwire_screen_update_apply.
enum : u32 {
  RWIRE_APPLY_APPLIED = 1,
  RWIRE_APPLY_DUPLICATE = 2,
  RWIRE_APPLY_STALE = 3,
  RWIRE_APPLY_OUT_OF_SYNC = 4,
  RWIRE_APPLY_MALFORMED = 5,
};

enum : u16 { RWIRE_CELL_FLAGS_MAX = 0x1FFF };
enum : u32 { RWIRE_SCREEN_FULL = 0x1, RWIRE_SCREEN_ALTERNATE = 0x2 };

// A bounded cursor: reads and writes need that many bytes before the end; a
// cursor that ran out stays failed.
struct RwireCursor {
  u8 *at;
  u8 *end;
  b32 failed;
};

struct RemoteFrame {
  u16 type;
  u16 flags;
  u64 request_id;
  const u8 *payload;
  u32 length;
};

struct RemoteFrameHeader {
  u16 type;
  u16 flags;
  u32 length;
  u64 request_id;
};

// The streaming frame reader. The caller zeroes it, then sets the maximum
// payload and the payload buffer. After a failure the caller drops the stream.
struct RemoteFrameParser {
  u8 header[RWIRE_HEADER_SIZE];
  u32 header_received;
  u32 payload_length;
  u32 payload_received;
  u32 max_payload;
  u8 *payload;
  u64 capacity;
};

// The server, session and epoch a mirror has accepted; all 0 before the first.
struct RemoteScreenIdentity {
  u64 server_id;
  u64 session_id;
  u64 epoch;
};

// Fields of a SnapshotHistoryRequest.
struct RemoteHistoryRequest {
  u64 server_id;
  u64 session_id;
  u64 epoch;
  u64 generation;
  u32 start_row;
  u32 row_count;
  u32 mode;
};

// A decoded SnapshotHistoryReply. The caller provides cells and capacity.
struct RemoteHistoryReply {
  u64 server_id;
  u64 session_id;
  u64 epoch;
  u64 generation;
  u32 total_rows;
  u32 start_row;
  u32 rows;
  u32 cols;
  RemoteCell *cells;
  u64 capacity;
  u64 snapshot_id;        // 0 when the reply had no trailer
  u64 screen_sequence;
  u64 request_context;    // filled by the requester
};

typedef b32 RemoteFrameCallback(void *user, RemoteFrame *frame);

// remote_wire.cpp: cursors, headers, frames, the stream.
RwireCursor rwire_cursor(const void *bytes, u64 size);
b32 rwire_get_u16(RwireCursor *c, u16 *out);
b32 rwire_get_u32(RwireCursor *c, u32 *out);
b32 rwire_get_u64(RwireCursor *c, u64 *out);
b32 rwire_get_bytes(RwireCursor *c, void *out, u64 n);
b32 rwire_skip(RwireCursor *c, u64 n);
b32 rwire_put_u16(RwireCursor *c, u16 value);
b32 rwire_put_u32(RwireCursor *c, u32 value);
b32 rwire_put_u64(RwireCursor *c, u64 value);
b32 rwire_put_bytes(RwireCursor *c, const void *bytes, u64 n);
u64 rwire_cursor_left(RwireCursor *c);
u64 rwire_frame_write(u8 *buffer, u64 buffer_size, u16 type, u16 flags, u64 request_id, const void *payload,
                      u32 payload_length);
b32 rwire_header_parse(const u8 header[RWIRE_HEADER_SIZE], RemoteFrameHeader *out);
b32 rwire_stream_feed(RemoteFrameParser *parser, const u8 *bytes, u64 n, RemoteFrameCallback *callback, void *user);

// remote_wire_screen.cpp: cells and screen updates.
b32 rwire_cell_read(RwireCursor *c, RemoteCell *cell);
void rwire_cell_write(RwireCursor *c, const RemoteCell *cell);
// The mirror is the terminal's RemoteScreenFrame: its `epoch` field holds the
// screen generation and `cell_count` the capacity of its grid.
u32 rwire_screen_update_apply(RemoteScreenFrame *mirror, RemoteScreenIdentity *identity, const u8 *payload, u64 length);

// remote_wire_history.cpp: history requests and replies.
u32 rwire_history_request_write(u8 out[64], const RemoteHistoryRequest *request);
b32 rwire_history_reply_parse(RemoteHistoryReply *page, const u8 *payload, u64 length);

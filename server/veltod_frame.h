// The frames of the session daemon's pipes: every control-pipe and Input-lane
// message is a 20-byte little-endian header ("VDL1", version, kind, body
// length, request id) followed by its body. This module encodes and decodes the
// header and every body, for the daemon and for its clients (the controller).
// Pipe bytes are outside input: each reader checks lengths against the bytes
// it was given and never reads past them.
#pragma once
#include "qor_core/base/base_inc.h"

enum : u32 {
  VELTOD_HEADER_SIZE = 20,
  VELTOD_VERSION = 1,
  VELTOD_BODY_MAX = 16777216,            // 16 MiB, either way
  VELTOD_SNAPSHOT_HEAD_SIZE = 24,        // id, sequence, length
  VELTOD_SNAPSHOT_MAX = VELTOD_BODY_MAX - VELTOD_SNAPSHOT_HEAD_SIZE,
  VELTOD_HELLO_REPLY_SIZE = 16,
  VELTOD_SPAWN_REQUEST_HEAD_SIZE = 16,   // cols, rows, command length, folder length
  VELTOD_SPAWN_REPLY_SIZE = 12,
  VELTOD_INPUT_REQUEST_HEAD_SIZE = 12,   // session id, length
  VELTOD_RESIZE_REQUEST_SIZE = 16,
  VELTOD_ID_REQUEST_SIZE = 8,            // snapshot, terminate
  VELTOD_LIST_ENTRY_HEAD_SIZE = 36,      // per session, before its command bytes
  VELTOD_CAPABILITIES = 0x1F,
};

enum VeltodMessageKind : u16 {
  VeltodMessageKind_Hello = 1,
  VeltodMessageKind_List = 2,
  VeltodMessageKind_Spawn = 3,
  VeltodMessageKind_Input = 4,
  VeltodMessageKind_Resize = 5,
  VeltodMessageKind_Snapshot = 6,
  VeltodMessageKind_Terminate = 7,
  VeltodMessageKind_Ping = 8,
};

enum : u16 {
  VELTOD_REPLY_BIT = 0x8000,             // a reply carries its request's kind with this bit
  VELTOD_ERROR_KIND = 0xFFFF,            // an error reply; its body is the error text
};

// The header as read; the magic is checked, not kept.
struct VeltodFrameHeader {
  u16 version;
  u16 kind;
  u32 body_length;
  u64 request_id;
};

enum VeltodHeaderStatus : u32 {
  VeltodHeader_Ok,
  VeltodHeader_Short,                    // fewer than 20 bytes
  VeltodHeader_BadMagic,
  VeltodHeader_BadVersion,
  VeltodHeader_TooLong,                  // body length over 16 MiB
};

// What a client makes of a reply header to its request.
enum VeltodReplyStatus : u32 {
  VeltodReply_Ok,
  VeltodReply_Error,                     // an error reply to this request: the body is its text
  VeltodReply_WrongId,
  VeltodReply_WrongKind,
};

// Bodies. Texts point into the bytes they were decoded from.
struct VeltodHelloReply {
  u32 pid;
  u64 start_filetime;
  u32 capabilities;
};
struct VeltodSpawnRequest {
  u32 cols, rows;
  String8 command;
  String8 folder;
};
struct VeltodSpawnReply {
  u64 session_id;
  u32 pid;                               // 0 when not known yet
};
struct VeltodInputRequest {
  u64 session_id;
  String8 bytes;
};
struct VeltodResizeRequest {
  u64 session_id;
  u32 cols, rows;
};
struct VeltodListEntry {
  u64 session_id;
  u32 pid;                               // 0 without a process
  u32 cols, rows;
  u32 state;                             // 1 running, 2 ended, 3 running and hibernated
  u64 sequence;
  String8 command;
};
struct VeltodSnapshotReply {
  u64 session_id;
  u64 sequence;
  String8 bytes;
};

// A bounded little-endian writer over the caller's buffer. A write that does
// not fit sets overflow and writes nothing more.
struct VeltodWriter {
  u8 *data;
  u64 capacity;
  u64 size;
  b32 overflow;
};
// A bounded little-endian reader. A read past the end sets failed and yields 0.
struct VeltodReader {
  const u8 *data;
  u64 size;
  u64 at;
  b32 failed;
};
// Walks a List reply entry by entry.
struct VeltodListReader {
  VeltodReader reader;
  u32 count;
  u32 index;
};

//- Header (veltod_frame.cpp)
void veltod_header_encode(u8 out[VELTOD_HEADER_SIZE], u16 kind, u32 body_length, u64 request_id);
VeltodHeaderStatus veltod_header_decode(const u8 *bytes, u64 size, VeltodFrameHeader *out);
// The kind a reply to `request_kind` carries: the kind with 0x8000 set (0x7FFF
// becomes 0xFFFF, the error kind).
u16 veltod_reply_kind(u16 request_kind);
VeltodReplyStatus veltod_reply_check(const VeltodFrameHeader *reply, u16 request_kind, u64 request_id);

//- Writer and reader (veltod_frame.cpp)
VeltodWriter veltod_writer(u8 *data, u64 capacity);
void veltod_put_u32(VeltodWriter *w, u32 v);
void veltod_put_u64(VeltodWriter *w, u64 v);
void veltod_put_bytes(VeltodWriter *w, String8 bytes);
VeltodReader veltod_reader(String8 bytes);
u32 veltod_get_u32(VeltodReader *r);
u64 veltod_get_u64(VeltodReader *r);
String8 veltod_get_bytes(VeltodReader *r, u64 size);
u64 veltod_reader_left(VeltodReader *r);

//- Bodies (veltod_frame_bodies.cpp). An encoder writes into the writer and
// reports whether it fitted; a request decoder returns 0 or the error text the
// daemon answers with; a reply decoder reports whether the body is well formed.
b32 veltod_hello_reply_encode(VeltodWriter *w, const VeltodHelloReply *reply);
b32 veltod_hello_reply_decode(String8 body, VeltodHelloReply *out);
u64 veltod_spawn_request_size(String8 command, String8 folder);
b32 veltod_spawn_request_encode(VeltodWriter *w, const VeltodSpawnRequest *request);
const char *veltod_spawn_request_decode(String8 body, VeltodSpawnRequest *out);
b32 veltod_spawn_reply_encode(VeltodWriter *w, const VeltodSpawnReply *reply);
b32 veltod_spawn_reply_decode(String8 body, VeltodSpawnReply *out);
b32 veltod_input_request_encode(VeltodWriter *w, const VeltodInputRequest *request);
const char *veltod_input_request_decode(String8 body, VeltodInputRequest *out);
b32 veltod_resize_request_encode(VeltodWriter *w, const VeltodResizeRequest *request);
const char *veltod_resize_request_decode(String8 body, VeltodResizeRequest *out);
// Snapshot and Terminate requests: one session id.
b32 veltod_id_request_encode(VeltodWriter *w, u64 session_id);
const char *veltod_id_request_decode(String8 body, u16 kind, u64 *out_session_id);
// A List reply: the count, then each entry (36 + command bytes).
u64 veltod_list_entry_size(String8 command);
b32 veltod_list_reply_begin(VeltodWriter *w, u32 count);
b32 veltod_list_entry_encode(VeltodWriter *w, const VeltodListEntry *entry);
b32 veltod_list_reader_begin(String8 body, VeltodListReader *out);
// The next entry; 0 at the end or when the entry does not fit the body
// (veltod_list_reader_failed tells the two apart).
b32 veltod_list_reader_next(VeltodListReader *r, VeltodListEntry *out);
b32 veltod_list_reader_failed(VeltodListReader *r);
// A Snapshot reply is well formed when it holds at least 24 bytes and its
// length field equals the bytes that follow.
b32 veltod_snapshot_reply_encode(VeltodWriter *w, const VeltodSnapshotReply *reply);
b32 veltod_snapshot_reply_decode(String8 body, VeltodSnapshotReply *out);

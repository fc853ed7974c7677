// Frames of the remote wire: bounded cursors, the 24-byte header, whole frames
// and the streaming reader that cuts a byte stream into frames.
#include <string.h>
#include "remote/remote_wire.h"

// Turns messages into little-endian frames and back, without reading or writing past the given
// bounds. Every cursor access first passes one shared bounds check, whose failure sticks, so a run
// of reads or writes can be checked once at its end. Frames are written whole into a caller's
// buffer, while the reader keeps its progress in the parser and accepts a stream cut at arbitrary
// points.
static const u8 rwire_magic[4] = {'V', 'L', 'R', '2'};

// One cursor type serves reading and writing, so const is cast away; the put calls need writable
// memory. A null pointer with a size starts out failed.
RwireCursor rwire_cursor(const void *bytes, u64 size) {
  RwireCursor c = {(u8 *)bytes, (u8 *)bytes + size, bytes == 0 && size != 0};
  return c;
}

u64 rwire_cursor_left(RwireCursor *c) { return c->failed ? 0 : (u64)(c->end - c->at); }

// Compares against the bytes left instead of computing at + n, which could overflow for a huge n.
// It does not advance; the caller does.
static b32 rwire_take(RwireCursor *c, u64 n) {
  if (c->failed || (u64)(c->end - c->at) < n) {
    c->failed = 1;
    return 0;
  }
  return 1;
}

// The lowest byte comes first on any machine: 34 12 in hex loads as 0x1234.
static u64 rwire_load_le(const u8 *p, u32 n) {
  u64 v = 0;
  for (u32 i = 0; i < n; i += 1) v |= (u64)p[i] << (8 * i);
  return v;
}

static void rwire_store_le(u8 *p, u64 v, u32 n) {
  for (u32 i = 0; i < n; i += 1) p[i] = (u8)(v >> (8 * i));
}

// On failure the getters leave *out untouched, so callers start from initialised values.
b32 rwire_get_u16(RwireCursor *c, u16 *out) {
  if (!rwire_take(c, 2)) return 0;
  *out = (u16)rwire_load_le(c->at, 2);
  c->at += 2;
  return 1;
}

b32 rwire_get_u32(RwireCursor *c, u32 *out) {
  if (!rwire_take(c, 4)) return 0;
  *out = (u32)rwire_load_le(c->at, 4);
  c->at += 4;
  return 1;
}

b32 rwire_get_u64(RwireCursor *c, u64 *out) {
  if (!rwire_take(c, 8)) return 0;
  *out = rwire_load_le(c->at, 8);
  c->at += 8;
  return 1;
}

b32 rwire_get_bytes(RwireCursor *c, void *out, u64 n) {
  if (!rwire_take(c, n)) return 0;
  if (n) memcpy(out, c->at, n);
  c->at += n;
  return 1;
}

b32 rwire_skip(RwireCursor *c, u64 n) {
  if (!rwire_take(c, n)) return 0;
  c->at += n;
  return 1;
}

b32 rwire_put_u16(RwireCursor *c, u16 value) {
  if (!rwire_take(c, 2)) return 0;
  rwire_store_le(c->at, value, 2);
  c->at += 2;
  return 1;
}

b32 rwire_put_u32(RwireCursor *c, u32 value) {
  if (!rwire_take(c, 4)) return 0;
  rwire_store_le(c->at, value, 4);
  c->at += 4;
  return 1;
}

b32 rwire_put_u64(RwireCursor *c, u64 value) {
  if (!rwire_take(c, 8)) return 0;
  rwire_store_le(c->at, value, 8);
  c->at += 8;
  return 1;
}

b32 rwire_put_bytes(RwireCursor *c, const void *bytes, u64 n) {
  if (!rwire_take(c, n)) return 0;
  if (n) memcpy(c->at, bytes, n);
  c->at += n;
  return 1;
}

u64 rwire_frame_write(u8 *buffer, u64 buffer_size, u16 type, u16 flags, u64 request_id, const void *payload,
                      u32 payload_length) {
  if (!buffer || (payload_length && !payload)) return 0;
  // The header size is tested first, so the subtraction cannot wrap.
  if (buffer_size < RWIRE_HEADER_SIZE || buffer_size - RWIRE_HEADER_SIZE < payload_length) return 0;
  RwireCursor c = rwire_cursor(buffer, buffer_size);
  rwire_put_bytes(&c, rwire_magic, 4);
  rwire_put_u16(&c, RWIRE_VERSION);
  rwire_put_u16(&c, type);
  rwire_put_u16(&c, flags);
  // The reserved field: rwire_header_parse refuses a frame in which it is not 0.
  rwire_put_u16(&c, 0);
  rwire_put_u32(&c, payload_length);
  rwire_put_u64(&c, request_id);
  rwire_put_bytes(&c, payload, payload_length);
  return c.failed ? 0 : RWIRE_HEADER_SIZE + (u64)payload_length;
}

b32 rwire_header_parse(const u8 header[RWIRE_HEADER_SIZE], RemoteFrameHeader *out) {
  if (memcmp(header, rwire_magic, 4) != 0) return 0;
  // The 20 bytes after the magic are exactly 2 + 2 + 2 + 2 + 4 + 8, so these reads cannot run
  // short.
  RwireCursor c = rwire_cursor(header + 4, RWIRE_HEADER_SIZE - 4);
  u16 version = 0, reserved = 0;
  RemoteFrameHeader h = {};
  rwire_get_u16(&c, &version);
  rwire_get_u16(&c, &h.type);
  rwire_get_u16(&c, &h.flags);
  rwire_get_u16(&c, &reserved);
  rwire_get_u32(&c, &h.length);
  rwire_get_u64(&c, &h.request_id);
  if (c.failed || version != RWIRE_VERSION || reserved != 0) return 0;
  *out = h;
  return 1;
}

// Progress lives in the parser between calls. With a 10-byte payload, a first call with 30 bytes
// takes the header and 6 bytes and returns 1; the next 4 bytes complete the frame. A 0 means a bad
// header, a payload over the limits or a callback that refused.
b32 rwire_stream_feed(RemoteFrameParser *p, const u8 *bytes, u64 n, RemoteFrameCallback *callback, void *user) {
  u64 at = 0;
  // A frame with an empty payload is delivered as soon as its header is whole,
  // so the loop also runs once more when the last byte completed a header.
  while (at < n || (p->header_received == RWIRE_HEADER_SIZE && p->payload_received == p->payload_length)) {
    if (p->header_received < RWIRE_HEADER_SIZE) {
      u64 want = min_of((u64)(RWIRE_HEADER_SIZE - p->header_received), n - at);
      memcpy(p->header + p->header_received, bytes + at, want);
      p->header_received += (u32)want;
      at += want;
      if (p->header_received < RWIRE_HEADER_SIZE) return 1;
      RemoteFrameHeader h;
      if (!rwire_header_parse(p->header, &h)) return 0;
      // Checked before any payload byte is copied, so the copies below stay within the buffer.
      if (h.length > p->max_payload || h.length > p->capacity) return 0;
      if (h.length && !p->payload) return 0;
      p->payload_length = h.length;
      p->payload_received = 0;
    }
    if (p->payload_received < p->payload_length) {
      u64 want = min_of((u64)(p->payload_length - p->payload_received), n - at);
      memcpy(p->payload + p->payload_received, bytes + at, want);
      p->payload_received += (u32)want;
      at += want;
      if (p->payload_received < p->payload_length) return 1;
    }
    RemoteFrameHeader h;
    // Parsed again because the header may have been completed in an earlier call.
    rwire_header_parse(p->header, &h);
    RemoteFrame frame = {h.type, h.flags, h.request_id, p->payload, p->payload_length};
    // Reset before the callback, or the loop condition would deliver the same frame twice. The
    // frame's payload points into the parser's buffer, which the next frame overwrites, so the
    // callback must finish with it or copy it.
    p->header_received = 0;
    p->payload_length = 0;
    p->payload_received = 0;
    if (!callback(user, &frame)) return 0;
  }
  return 1;
}

// The "VDL1" header and the bounded little-endian writer and reader the bodies use.
#include "server/veltod_frame.h"

// Turns header fields into wire bytes and back, and gives the body codecs a cursor for writing and
// one for reading. Every put goes through veltod_reserve and every get through veltod_take, the
// two places where bounds are checked. Their overflow and failed flags stay set once raised, so a
// caller can run a whole series of calls and test the flag once at the end.
static const u8 veltod_magic[4] = {'V', 'D', 'L', '1'};

static void veltod_store_u16(u8 *p, u16 v) {
  p[0] = (u8)v;
  p[1] = (u8)(v >> 8);
}
static void veltod_store_u32(u8 *p, u32 v) {
  // Shifting byte by byte gives the same wire order on any host and needs no alignment of p:
  // 0x01020304 is stored as 04 03 02 01.
  for (u32 i = 0; i < 4; i += 1) p[i] = (u8)(v >> (8 * i));
}
static void veltod_store_u64(u8 *p, u64 v) {
  for (u32 i = 0; i < 8; i += 1) p[i] = (u8)(v >> (8 * i));
}
static u16 veltod_load_u16(const u8 *p) { return (u16)(p[0] | (p[1] << 8)); }
static u32 veltod_load_u32(const u8 *p) {
  u32 v = 0;
  for (u32 i = 0; i < 4; i += 1) v |= (u32)p[i] << (8 * i);
  return v;
}
static u64 veltod_load_u64(const u8 *p) {
  u64 v = 0;
  for (u32 i = 0; i < 8; i += 1) v |= (u64)p[i] << (8 * i);
  return v;
}

//- Header

void veltod_header_encode(u8 out[VELTOD_HEADER_SIZE], u16 kind, u32 body_length, u64 request_id) {
  memcpy(out, veltod_magic, 4);
  veltod_store_u16(out + 4, VELTOD_VERSION);
  veltod_store_u16(out + 6, kind);
  veltod_store_u32(out + 8, body_length);
  veltod_store_u64(out + 12, request_id);
}

// On Short or BadMagic, out stays zeroed; on BadVersion or TooLong it holds the fields as read. A
// body of exactly VELTOD_BODY_MAX bytes is accepted.
VeltodHeaderStatus veltod_header_decode(const u8 *bytes, u64 size, VeltodFrameHeader *out) {
  *out = VeltodFrameHeader{};
  if (!bytes || size < VELTOD_HEADER_SIZE) return VeltodHeader_Short;
  if (memcmp(bytes, veltod_magic, 4) != 0) return VeltodHeader_BadMagic;
  out->version = veltod_load_u16(bytes + 4);
  out->kind = veltod_load_u16(bytes + 6);
  out->body_length = veltod_load_u32(bytes + 8);
  out->request_id = veltod_load_u64(bytes + 12);
  if (out->version != VELTOD_VERSION) return VeltodHeader_BadVersion;
  if (out->body_length > VELTOD_BODY_MAX) return VeltodHeader_TooLong;
  return VeltodHeader_Ok;
}

u16 veltod_reply_kind(u16 request_kind) { return (u16)(request_kind | VELTOD_REPLY_BIT); }

VeltodReplyStatus veltod_reply_check(const VeltodFrameHeader *reply, u16 request_kind, u64 request_id) {
  if (reply->request_id != request_id) return VeltodReply_WrongId;
  // Tested before the expected kind, which an error reply does not match: a Hello request (1)
  // expects 0x8001, while an error carries 0xFFFF.
  if (reply->kind == VELTOD_ERROR_KIND) return VeltodReply_Error;
  if (reply->kind != veltod_reply_kind(request_kind)) return VeltodReply_WrongKind;
  return VeltodReply_Ok;
}

//- Writer

VeltodWriter veltod_writer(u8 *data, u64 capacity) { return VeltodWriter{data, data ? capacity : 0, 0, 0}; }

static u8 *veltod_reserve(VeltodWriter *w, u64 size) {
  // Since size never exceeds capacity, the subtraction cannot wrap, whereas adding a huge size to
  // w->size could.
  if (w->overflow || size > w->capacity - w->size) {
    w->overflow = 1;
    return 0;
  }
  u8 *p = w->data + w->size;
  w->size += size;
  return p;
}

void veltod_put_u32(VeltodWriter *w, u32 v) {
  if (u8 *p = veltod_reserve(w, 4)) veltod_store_u32(p, v);
}
void veltod_put_u64(VeltodWriter *w, u64 v) {
  if (u8 *p = veltod_reserve(w, 8)) veltod_store_u64(p, v);
}
void veltod_put_bytes(VeltodWriter *w, String8 bytes) {
  u8 *p = veltod_reserve(w, bytes.size);
  // An empty text reserves nothing and skips memcpy, so its pointer may be null.
  if (p && bytes.size) memcpy(p, bytes.str, bytes.size);
}

//- Reader

VeltodReader veltod_reader(String8 bytes) { return VeltodReader{bytes.str, bytes.str ? bytes.size : 0, 0, 0}; }

u64 veltod_reader_left(VeltodReader *r) { return r->failed ? 0 : r->size - r->at; }

static const u8 *veltod_take(VeltodReader *r, u64 size) {
  // On failure the cursor stays where it was, and later reads fail too, even ones that would have
  // fitted.
  if (r->failed || size > r->size - r->at) {
    r->failed = 1;
    return 0;
  }
  const u8 *p = r->data + r->at;
  r->at += size;
  return p;
}

u32 veltod_get_u32(VeltodReader *r) {
  const u8 *p = veltod_take(r, 4);
  // A failed read and a stored 0 look alike here; only r->failed tells them apart.
  return p ? veltod_load_u32(p) : 0;
}
u64 veltod_get_u64(VeltodReader *r) {
  const u8 *p = veltod_take(r, 8);
  return p ? veltod_load_u64(p) : 0;
}
String8 veltod_get_bytes(VeltodReader *r, u64 size) {
  const u8 *p = veltod_take(r, size);
  return p ? str8(p, size) : str8_empty();
}

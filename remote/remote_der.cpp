// DER of the certification request.
#include <stdlib.h>
#include <string.h>
#include "remote/remote_der.h"

// Writes DER into growable buffers and builds a PKCS#10 request from them. DER puts a length
// before its content, so nested structures are built from the inside out: each level fills its own
// RemoteDer, and remote_der_wrap appends it to its parent as one TLV and frees it.
// remote_csr_info_build makes the part to be signed; remote_csr_assemble then joins it with the
// algorithm and the signature. Once a buffer's allocation fails, its failed flag makes later
// appends to it return 0.
b32 remote_der_put_bytes(RemoteDer *der, const void *bytes, u64 n) {
  if (der->failed) return 0;
  if (der->size + n > der->capacity) {
    u64 capacity = der->capacity ? der->capacity : 256;
    while (capacity < der->size + n) capacity *= 2;
    u8 *grown = (u8 *)realloc(der->bytes, capacity);
    if (!grown) {
      der->failed = 1;
      return 0;
    }
    der->bytes = grown;
    der->capacity = capacity;
  }
  if (n) memcpy(der->bytes + der->size, bytes, n);
  der->size += n;
  return 1;
}

b32 remote_der_put_length(RemoteDer *der, u64 length) {
  if (length < 128) {
    u8 b = (u8)length;
    return remote_der_put_bytes(der, &b, 1);
  }
  // A length of 300 needs two bytes and gives 82 01 2C; a u64 takes eight at most, so nine bytes
  // hold any length.
  u8 out[9];
  u32 n = 0;
  for (u64 v = length; v; v >>= 8) n += 1;
  out[0] = (u8)(0x80 | n);
  for (u32 i = 0; i < n; i += 1) out[1 + i] = (u8)(length >> (8 * (n - 1 - i)));
  return remote_der_put_bytes(der, out, 1 + n);
}

// The first two results can be ignored: a failed buffer refuses the last append too, so its result
// covers all three.
b32 remote_der_put_tlv(RemoteDer *der, u8 tag, const void *bytes, u64 n) {
  remote_der_put_bytes(der, &tag, 1);
  remote_der_put_length(der, n);
  return remote_der_put_bytes(der, bytes, n);
}

void remote_der_free(RemoteDer *der) {
  free(der->bytes);
  memset(der, 0, sizeof *der);
}

enum : u8 {
  DER_INTEGER = 0x02,
  DER_BIT_STRING = 0x03,
  DER_OID = 0x06,
  DER_UTF8 = 0x0C,
  DER_SEQUENCE = 0x30,
  DER_SET = 0x31,
  DER_CONTEXT0 = 0xA0,
};

static const u8 oid_common_name[] = {0x55, 0x04, 0x03};                                   // 2.5.4.3
static const u8 oid_ec_public_key[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};         // 1.2.840.10045.2.1
static const u8 oid_prime256v1[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};      // 1.2.840.10045.3.1.7
static const u8 oid_ecdsa_sha256[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x02};    // 1.2.840.10045.4.3.2
static const char subject_name[] = "Velto Remote Client";

// Wraps `inner` in a TLV of `tag` appended to `out`, then frees `inner`.
static b32 remote_der_wrap(RemoteDer *out, u8 tag, RemoteDer *inner) {
  b32 ok = !inner->failed && remote_der_put_tlv(out, tag, inner->bytes, inner->size);
  remote_der_free(inner);
  return ok;
}

b32 remote_csr_info_build(RemoteDer *out, const u8 public_xy[64]) {
  RemoteDer body = {};
  u8 zero = 0;
  remote_der_put_tlv(&body, DER_INTEGER, &zero, 1);
  // Subject: SEQUENCE { SET { SEQUENCE { OID cn, UTF8String } } }
  RemoteDer atv = {}, rdn = {}, name = {};
  remote_der_put_tlv(&atv, DER_OID, oid_common_name, sizeof oid_common_name);
  remote_der_put_tlv(&atv, DER_UTF8, subject_name, sizeof subject_name - 1);
  // The attribute is 26 bytes (5 for the OID, 21 for the name), and each wrap adds a two-byte
  // header: 28, 30, then 32 in body.
  remote_der_wrap(&rdn, DER_SEQUENCE, &atv);
  remote_der_wrap(&name, DER_SET, &rdn);
  remote_der_wrap(&body, DER_SEQUENCE, &name);
  // SubjectPublicKeyInfo.
  RemoteDer algorithm = {}, spki = {};
  remote_der_put_tlv(&algorithm, DER_OID, oid_ec_public_key, sizeof oid_ec_public_key);
  remote_der_put_tlv(&algorithm, DER_OID, oid_prime256v1, sizeof oid_prime256v1);
  remote_der_wrap(&spki, DER_SEQUENCE, &algorithm);
  u8 point[66];
  point[0] = 0;      // no unused bits
  point[1] = 0x04;   // uncompressed
  memcpy(point + 2, public_xy, 64);
  remote_der_put_tlv(&spki, DER_BIT_STRING, point, sizeof point);
  remote_der_wrap(&body, DER_SEQUENCE, &spki);
  // No attributes.
  remote_der_put_tlv(&body, DER_CONTEXT0, 0, 0);
  // The content is now 3 + 32 + 91 + 2 = 128 bytes, so its length takes the long form 81 80.
  return remote_der_wrap(out, DER_SEQUENCE, &body);
}

static b32 remote_der_put_unsigned_integer(RemoteDer *der, const u8 *value, u32 n) {
  // Leading zeros go, but one byte stays, so a value of zero is written as 00.
  u32 skip = 0;
  while (skip + 1 < n && value[skip] == 0) skip += 1;
  u8 buffer[33];
  u32 size = 0;
  // DER integers are signed, so a first byte of 0x80 or more needs a zero before it: 80 becomes 00
  // 80, while 7F stays as it is. That makes 33 bytes the most for a 32-byte value.
  if (value[skip] & 0x80) buffer[size++] = 0;
  memcpy(buffer + size, value + skip, n - skip);
  size += n - skip;
  return remote_der_put_tlv(der, DER_INTEGER, buffer, size);
}

b32 remote_der_ecdsa_signature(RemoteDer *out, const u8 signature[64]) {
  RemoteDer pair = {};
  remote_der_put_unsigned_integer(&pair, signature, 32);
  remote_der_put_unsigned_integer(&pair, signature + 32, 32);
  return remote_der_wrap(out, DER_SEQUENCE, &pair);
}

b32 remote_csr_assemble(RemoteDer *out, const RemoteDer *info, const u8 signature[64]) {
  if (info->failed) return 0;
  RemoteDer body = {}, algorithm = {}, sig = {}, bits = {};
  // Copied byte for byte, because the signature covers exactly these bytes.
  remote_der_put_bytes(&body, info->bytes, info->size);
  remote_der_put_tlv(&algorithm, DER_OID, oid_ecdsa_sha256, sizeof oid_ecdsa_sha256);
  remote_der_wrap(&body, DER_SEQUENCE, &algorithm);
  u8 zero = 0;
  remote_der_put_bytes(&bits, &zero, 1);
  remote_der_ecdsa_signature(&sig, signature);
  remote_der_put_bytes(&bits, sig.bytes, sig.size);
  // Read before remote_der_free, which clears the flag.
  b32 sig_ok = !sig.failed;
  remote_der_free(&sig);
  remote_der_wrap(&body, DER_BIT_STRING, &bits);
  return remote_der_wrap(out, DER_SEQUENCE, &body) && sig_ok;
}

// DER writing for the client's PKCS#10 certification request: a growable byte
// buffer, lengths and TLVs, and the request assembled around a P-256 public key
// and a raw r||s signature. The key itself stays in Windows' key storage; the
// signing is the caller's.
#pragma once
#include "qor_core/base/base_types.h"

// Heap buffer: capacity 256 at first, doubled as needed. remote_der_free it.
struct RemoteDer {
  u8 *bytes;
  u64 size;
  u64 capacity;
  b32 failed;
};

b32 remote_der_put_bytes(RemoteDer *der, const void *bytes, u64 n);
// Below 128 one byte; else 0x80 + count, then the length big-endian in as few bytes as possible.
b32 remote_der_put_length(RemoteDer *der, u64 length);
b32 remote_der_put_tlv(RemoteDer *der, u8 tag, const void *bytes, u64 n);
void remote_der_free(RemoteDer *der);

// The signed part of the request (CertificationRequestInfo) for a key whose
// public point is X then Y (32 bytes each); subject CN "Velto Remote Client".
b32 remote_csr_info_build(RemoteDer *out, const u8 public_xy[64]);
// The ECDSA-Sig-Value of a raw 64-byte signature: two positive minimal INTEGERs.
b32 remote_der_ecdsa_signature(RemoteDer *out, const u8 signature[64]);
// The whole request: the info, ecdsa-with-SHA256 and the signature as a BIT STRING.
b32 remote_csr_assemble(RemoteDer *out, const RemoteDer *info, const u8 signature[64]);

// DER of the certification request: lengths, the signature's INTEGERs and the
// request's structure.
#include <gtest/gtest.h>
#include <vector>
#include "remote/remote_der.h"

// Checks both DER length forms. Below 128 one byte holds the length; from 128 on, the first byte
// is 0x80 plus the number of big-endian bytes that follow, so 65536 becomes 83 01 00 00.
TEST(RemoteDer, Lengths) {
  struct Case { u64 length; std::vector<u8> bytes; };
  const Case cases[] = {
    {0, {0x00}}, {127, {0x7F}}, {128, {0x81, 0x80}}, {255, {0x81, 0xFF}},
    {256, {0x82, 0x01, 0x00}}, {65535, {0x82, 0xFF, 0xFF}}, {65536, {0x83, 0x01, 0x00, 0x00}},
  };
  for (const Case &k : cases) {
    RemoteDer d = {};
    ASSERT_TRUE(remote_der_put_length(&d, k.length));
    EXPECT_EQ(std::vector<u8>(d.bytes, d.bytes + d.size), k.bytes) << k.length;
    remote_der_free(&d);
  }
  // The buffer grows past its first 256 bytes.
  RemoteDer d = {};
  std::vector<u8> big(1000, 0x42);
  ASSERT_TRUE(remote_der_put_tlv(&d, 0x04, big.data(), big.size()));
  // One tag byte, three length bytes (82 03 E8) and 1000 content bytes, which puts the last
  // content byte at index 1003.
  EXPECT_EQ(d.size, 1004u);
  EXPECT_EQ(d.bytes[1], 0x82);
  EXPECT_EQ(d.bytes[1003], 0x42);
  remote_der_free(&d);
}

TEST(RemoteDer, SignatureIntegersArePositiveAndMinimal) {
  struct Case { const char *name; u8 r0, r1; u8 s0; u32 r_length; u32 s_length; };
  const Case cases[] = {
    {"top bit set gets a 0x00", 0x80, 0x01, 0x7F, 33, 32},
    {"top bit clear", 0x7F, 0x01, 0xFF, 32, 33},
    {"one leading zero byte dropped", 0x00, 0x7F, 0x01, 31, 32},
    {"leading zero then top bit", 0x00, 0x80, 0x01, 32, 32},
  };
  for (const Case &k : cases) {
    u8 sig[64];
    // The filler has its top bit clear and is not zero, so only the bytes set below decide how
    // long each INTEGER gets.
    memset(sig, 0x11, sizeof sig);
    sig[0] = k.r0;
    sig[1] = k.r1;
    sig[32] = k.s0;
    RemoteDer d = {};
    ASSERT_TRUE(remote_der_ecdsa_signature(&d, sig));
    ASSERT_EQ(d.bytes[0], 0x30) << k.name;
    ASSERT_EQ(d.bytes[2], 0x02) << k.name;
    EXPECT_EQ(d.bytes[3], k.r_length) << k.name;
    EXPECT_EQ(d.bytes[4] & 0x80, 0) << k.name;  // positive
    // Fixed offsets work because the body is at most 2 + 33 + 2 + 33 = 70 bytes, so each length
    // takes one byte. The content of r starts at 4 and the tag of s follows it.
    u32 s_at = 4 + k.r_length;
    ASSERT_EQ(d.bytes[s_at], 0x02) << k.name;
    EXPECT_EQ(d.bytes[s_at + 1], k.s_length) << k.name;
    EXPECT_EQ(d.bytes[s_at + 2] & 0x80, 0) << k.name;
    EXPECT_EQ(d.bytes[1], d.size - 2) << k.name;
    remote_der_free(&d);
  }
  // All zero keeps one byte.
  u8 zero[64] = {};
  RemoteDer d = {};
  ASSERT_TRUE(remote_der_ecdsa_signature(&d, zero));
  EXPECT_EQ(std::vector<u8>(d.bytes, d.bytes + d.size), (std::vector<u8>{0x30, 0x06, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00}));
  remote_der_free(&d);
}

TEST(RemoteDer, RequestStructure) {
  u8 xy[64];
  for (u32 i = 0; i < 64; i += 1) xy[i] = (u8)(i + 1);
  RemoteDer info = {};
  ASSERT_TRUE(remote_csr_info_build(&info, xy));
  // SEQUENCE { INTEGER 0 (3), name (32), SPKI (91), [0] {} (2) }: 128 bytes inside.
  ASSERT_EQ(info.size, 131u);
  EXPECT_EQ(std::vector<u8>(info.bytes, info.bytes + 6), (std::vector<u8>{0x30, 0x81, 0x80, 0x02, 0x01, 0x00}));
  EXPECT_EQ(info.bytes[129], 0xA0);
  EXPECT_EQ(info.bytes[130], 0x00);
  // The point follows 0x00 0x04 inside the BIT STRING.
  const u8 *end = info.bytes + info.size - 2;
  // The two bytes of the empty [0] close the request info, so the key's 64 coordinate bytes end
  // exactly at end.
  EXPECT_EQ(memcmp(end - 64, xy, 64), 0);
  EXPECT_EQ(end[-65], 0x04);
  EXPECT_EQ(end[-66], 0x00);
  EXPECT_NE(memmem(info.bytes, info.size, "Velto Remote Client", 19), nullptr);
  u8 sig[64];
  // A set top bit in both halves forces the 0x00 padding, giving the two 33-byte INTEGERs counted
  // below.
  memset(sig, 0x80, sizeof sig);
  RemoteDer csr = {};
  ASSERT_TRUE(remote_csr_assemble(&csr, &info, sig));
  // info + SEQUENCE{OID} (12) + BIT STRING of 0x00 and two 33-byte INTEGERs (75), in a SEQUENCE.
  EXPECT_EQ(csr.size, 3u + 131 + 12 + 75);
  EXPECT_EQ(csr.bytes[0], 0x30);
  // The 218 bytes inside need the length 81 DA, so the info starts at 3. It must be copied
  // unchanged, since the signature is made over these bytes.
  EXPECT_EQ(memcmp(csr.bytes + 3, info.bytes, info.size), 0);
  remote_der_free(&info);
  remote_der_free(&csr);
}

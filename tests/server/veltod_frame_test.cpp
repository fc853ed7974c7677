// The daemon's "VDL1" frames: header checks, every body's exact lengths, and
// replies a client must refuse (wrong id or kind, a snapshot whose length field
// does not match its bytes, a listing whose entries run past the body).
#include <gtest/gtest.h>
#include "server/veltod_frame.h"
#include <string>
#include <vector>

// Builds a valid header through the real encoder, so a test can then damage one chosen byte. The
// encoder must accept any length here, because HeaderChecks uses it to write an oversized one.
static std::vector<u8> header_bytes(u16 kind, u32 length, u64 id) {
  std::vector<u8> out(VELTOD_HEADER_SIZE);
  veltod_header_encode(out.data(), kind, length, id);
  return out;
}

// Built on the vector's own pointer: keep the vector alive and unresized while the result, or
// anything decoded from it, is in use.
static String8 bytes8(const std::vector<u8> &v) { return str8(v.data(), v.size()); }

// Appends the low byte first, so put_le(b, 80, 4) adds 50 00 00 00 in hex. Width is in bytes and
// must not exceed 8, or the shift would pass the end of a u64.
static void put_le(std::vector<u8> &v, u64 value, u32 width) {
  for (u32 i = 0; i < width; i += 1) v.push_back((u8)(value >> (8 * i)));
}

TEST(VeltodFrame, HeaderLayoutIsLittleEndian) {
  // The bytes within each value differ, so a swapped order shows up. The length, 15860484, also
  // has to stay under the 16 MiB limit or the decode below would fail.
  std::vector<u8> h = header_bytes(0x8006, 0x00F20304, 0x1122334455667788ull);
  // Magic at offset 0, a two-byte version at 4, kind at 6, body length at 8 and request id at 12.
  const u8 want[20] = {'V', 'D', 'L', '1', 1, 0, 0x06, 0x80, 0x04, 0x03, 0xF2, 0x00,
                       0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
  EXPECT_EQ(0, memcmp(h.data(), want, 20));
  VeltodFrameHeader back;
  ASSERT_EQ(VeltodHeader_Ok, veltod_header_decode(h.data(), h.size(), &back));
  EXPECT_EQ(back.kind, 0x8006);
  EXPECT_EQ(back.body_length, 0x00F20304u);
  EXPECT_EQ(back.request_id, 0x1122334455667788ull);
}

TEST(VeltodFrame, HeaderChecks) {
  struct Case {
    const char *name;
    // Size passed to the decoder; the buffer itself stays at the full header length.
    u32 size;
    u32 patch_at;   // 0xFF: no patch
    u8 patch;
    u32 body_length;
    VeltodHeaderStatus want;
  } cases[] = {
      {"good", 20, 0xFF, 0, 10, VeltodHeader_Ok},
      {"exactly 16 MiB", 20, 0xFF, 0, 16777216, VeltodHeader_Ok},
      {"one byte over 16 MiB", 20, 0xFF, 0, 16777217, VeltodHeader_TooLong},
      {"19 bytes", 19, 0xFF, 0, 0, VeltodHeader_Short},
      {"empty", 0, 0xFF, 0, 0, VeltodHeader_Short},
      {"magic VDL2", 20, 3, '2', 0, VeltodHeader_BadMagic},
      {"magic in lower case", 20, 0, 'v', 0, VeltodHeader_BadMagic},
      {"version 2", 20, 4, 2, 0, VeltodHeader_BadVersion},
      {"version 0x0101", 20, 5, 1, 0, VeltodHeader_BadVersion},
  };
  for (const Case &c : cases) {
    std::vector<u8> h = header_bytes(VeltodMessageKind_List, c.body_length, 1);
    // Patched after encoding, since the encoder writes a correct magic and version. A 1 at offset
    // 5 turns the version bytes 01 00 into 01 01, which shows that the high byte is checked too.
    if (c.patch_at != 0xFF) h[c.patch_at] = c.patch;
    VeltodFrameHeader out;
    EXPECT_EQ(c.want, veltod_header_decode(h.data(), c.size, &out)) << c.name;
  }
}

TEST(VeltodFrame, ReplyKindsAndChecks) {
  EXPECT_EQ(veltod_reply_kind(VeltodMessageKind_Hello), 0x8001);
  EXPECT_EQ(veltod_reply_kind(VeltodMessageKind_Ping), 0x8008);
  // A reply kind is the request kind with the top bit set, so 0x7FFF lands on the error kind. It
  // can't serve as a request kind, because its normal reply would read as an error.
  EXPECT_EQ(veltod_reply_kind(0x7FFF), VELTOD_ERROR_KIND);
  struct Case {
    const char *name;
    u16 kind;
    u64 id;
    VeltodReplyStatus want;
  } cases[] = {
      {"matching reply", 0x8006, 1, VeltodReply_Ok},
      {"error reply", 0xFFFF, 1, VeltodReply_Error},
      {"wrong id", 0x8006, 2, VeltodReply_WrongId},
      {"error reply with a wrong id", 0xFFFF, 2, VeltodReply_WrongId},
      {"the request echoed", 0x0006, 1, VeltodReply_WrongKind},
      {"reply to another kind", 0x8002, 1, VeltodReply_WrongKind},
  };
  for (const Case &c : cases) {
    VeltodFrameHeader h = {1, c.kind, 0, c.id};
    // The request is a snapshot with id 1, so 0x8006 is the matching kind. The id is judged before
    // the kind: an error reply with id 2 gives WrongId, not Error, so another request's failure is
    // not taken for this one's.
    EXPECT_EQ(c.want, veltod_reply_check(&h, VeltodMessageKind_Snapshot, 1)) << c.name;
  }
}

TEST(VeltodFrame, RequestBodiesAcceptExactLengthsOnly) {
  struct Case {
    const char *name;
    u16 kind;
    std::vector<u8> body;
    const char *want_error;   // 0: accepted
  };
  // Here c and f are the claimed command and folder lengths, while the text is really 5 + extra
  // letters, so the claims can disagree with the bytes. With 3 and 2, "abcde" splits into "abc"
  // and "de".
  auto spawn = [](u32 c, u32 f, u32 extra) {
    std::vector<u8> b;
    put_le(b, 80, 4);
    put_le(b, 24, 4);
    put_le(b, c, 4);
    put_le(b, f, 4);
    for (u32 i = 0; i < 5 + extra; i += 1) b.push_back('a' + i);
    return b;
  };
  // Writes session id 9, the claimed length, then the actual count of 'x' bytes, so the two can
  // differ.
  auto input = [](u32 length, u32 actual) {
    std::vector<u8> b;
    put_le(b, 9, 8);
    put_le(b, length, 4);
    b.resize(b.size() + actual, 'x');
    return b;
  };
  // A body too short for its fixed part is "malformed"; one whose length fields disagree with the
  // rest is "invalid". In the wrap case 0xFFFFFFFF + 6 is 5 in 32 bits, just the bytes present, so
  // the sum must be made in 64 bits. The zero-filled spawn and resize bodies pass, so these
  // decoders leave zero columns and rows to their callers.
  std::vector<Case> cases = {
      {"spawn 15 bytes", VeltodMessageKind_Spawn, std::vector<u8>(15), "malformed spawn request"},
      {"spawn lengths add up", VeltodMessageKind_Spawn, spawn(3, 2, 0), 0},
      {"spawn one byte left over", VeltodMessageKind_Spawn, spawn(3, 2, 1), "invalid spawn lengths"},
      {"spawn lengths wrap in 32 bits", VeltodMessageKind_Spawn, spawn(0xFFFFFFFFu, 6, 0), "invalid spawn lengths"},
      {"spawn empty command and folder", VeltodMessageKind_Spawn, std::vector<u8>(16), 0},
      {"input 11 bytes", VeltodMessageKind_Input, std::vector<u8>(11), "malformed input request"},
      {"input exact", VeltodMessageKind_Input, input(4, 4), 0},
      {"input empty", VeltodMessageKind_Input, input(0, 0), 0},
      {"input short", VeltodMessageKind_Input, input(5, 4), "invalid input length"},
      {"input long", VeltodMessageKind_Input, input(3, 4), "invalid input length"},
      {"resize 16 bytes", VeltodMessageKind_Resize, std::vector<u8>(16), 0},
      {"resize 15 bytes", VeltodMessageKind_Resize, std::vector<u8>(15), "malformed resize request"},
      {"resize 17 bytes", VeltodMessageKind_Resize, std::vector<u8>(17), "malformed resize request"},
      {"snapshot 8 bytes", VeltodMessageKind_Snapshot, std::vector<u8>(8), 0},
      {"snapshot 9 bytes", VeltodMessageKind_Snapshot, std::vector<u8>(9), "malformed snapshot request"},
      {"terminate 7 bytes", VeltodMessageKind_Terminate, std::vector<u8>(7), "malformed terminate request"},
  };
  for (const Case &c : cases) {
    String8 body = bytes8(c.body);
    const char *error = 0;
    if (c.kind == VeltodMessageKind_Spawn) {
      VeltodSpawnRequest r;
      error = veltod_spawn_request_decode(body, &r);
      // Skips the accepted 16-byte body, which has no text to compare.
      if (!error && c.body.size() > 16) {
        EXPECT_EQ(std::string((char *)r.command.str, r.command.size), "abc") << c.name;
        EXPECT_EQ(std::string((char *)r.folder.str, r.folder.size), "de") << c.name;
      }
    } else if (c.kind == VeltodMessageKind_Input) {
      VeltodInputRequest r;
      error = veltod_input_request_decode(body, &r);
      if (!error) {
        EXPECT_EQ(r.session_id, 9u) << c.name;
      }
    } else if (c.kind == VeltodMessageKind_Resize) {
      VeltodResizeRequest r;
      error = veltod_resize_request_decode(body, &r);
    } else {
      u64 id;
      // Snapshot and terminate share one 8-byte id body; the kind selects which error message
      // comes back.
      error = veltod_id_request_decode(body, c.kind, &id);
    }
    if (c.want_error) EXPECT_STREQ(error, c.want_error) << c.name;
    else EXPECT_EQ(error, nullptr) << c.name;
  }
}

TEST(VeltodFrame, RequestsRoundTrip) {
  u8 buffer[256];
  VeltodWriter w = veltod_writer(buffer, sizeof(buffer));
  VeltodSpawnRequest spawn = {80, 24, str8_lit("cmd.exe /k echo hi"), str8_lit("C:\\src")};
  ASSERT_TRUE(veltod_spawn_request_encode(&w, &spawn));
  // The size function must agree with the encoder: 16 fixed bytes + 18 of command + 6 of folder =
  // 40.
  EXPECT_EQ(w.size, veltod_spawn_request_size(spawn.command, spawn.folder));
  VeltodSpawnRequest back;
  ASSERT_EQ(nullptr, veltod_spawn_request_decode(str8(buffer, w.size), &back));
  EXPECT_EQ(back.cols, 80u);
  EXPECT_EQ(back.rows, 24u);
  EXPECT_TRUE(str8_matches(back.command, spawn.command, 0));
  EXPECT_TRUE(str8_matches(back.folder, spawn.folder, 0));

  // A new writer starts again at the front of the same buffer, so the decoded spawn strings had to
  // be compared before this point.
  w = veltod_writer(buffer, sizeof(buffer));
  VeltodResizeRequest resize = {77, 132, 43};
  ASSERT_TRUE(veltod_resize_request_encode(&w, &resize));
  VeltodResizeRequest resize_back;
  ASSERT_EQ(nullptr, veltod_resize_request_decode(str8(buffer, w.size), &resize_back));
  EXPECT_EQ(resize_back.session_id, 77u);
  EXPECT_EQ(resize_back.cols, 132u);
  EXPECT_EQ(resize_back.rows, 43u);

  w = veltod_writer(buffer, sizeof(buffer));
  VeltodHelloReply hello = {4242, 0x01D9000011112222ull, VELTOD_CAPABILITIES};
  ASSERT_TRUE(veltod_hello_reply_encode(&w, &hello));
  EXPECT_EQ(w.size, (u64)VELTOD_HELLO_REPLY_SIZE);
  VeltodHelloReply hello_back;
  ASSERT_TRUE(veltod_hello_reply_decode(str8(buffer, w.size), &hello_back));
  EXPECT_EQ(hello_back.pid, 4242u);
  EXPECT_EQ(hello_back.start_filetime, hello.start_filetime);
  // A literal, so that a change to VELTOD_CAPABILITIES fails here; comparing with the constant
  // would accept any value.
  EXPECT_EQ(hello_back.capabilities, 31u);
}

TEST(VeltodFrame, WriterStopsAtItsCapacity) {
  u8 buffer[10];
  memset(buffer, 0xEE, sizeof(buffer));
  // The capacity is two bytes less than the array, which leaves 0xEE guard bytes to reveal an
  // overrun. The 8-byte id fits exactly and the length field after it does not.
  VeltodWriter w = veltod_writer(buffer, 8);
  VeltodInputRequest input = {1, str8_lit("x")};
  EXPECT_FALSE(veltod_input_request_encode(&w, &input));
  EXPECT_TRUE(w.overflow);
  EXPECT_EQ(w.size, 8u);
  EXPECT_EQ(buffer[8], 0xEE);   // nothing written past the capacity
  veltod_put_u32(&w, 5);        // an overflowed writer stays stopped
  EXPECT_EQ(w.size, 8u);
}

TEST(VeltodFrame, ListRepliesRoundTripAndRefuseRunaways) {
  u8 buffer[512];
  VeltodWriter w = veltod_writer(buffer, sizeof(buffer));
  VeltodListEntry entries[2] = {{1, 100, 80, 24, 1, 7, str8_lit("cmd.exe")}, {2, 0, 10, 4, 2, 0, str8_empty()}};
  ASSERT_TRUE(veltod_list_reply_begin(&w, 2));
  for (const VeltodListEntry &e : entries) ASSERT_TRUE(veltod_list_entry_encode(&w, &e));
  // The count takes 4 bytes, and an entry takes 36 plus its command: 4 + 36 + 7 + 36 = 83.
  EXPECT_EQ(w.size, 4 + 36 + 7 + 36u);

  VeltodListReader r;
  ASSERT_TRUE(veltod_list_reader_begin(str8(buffer, w.size), &r));
  EXPECT_EQ(r.count, 2u);
  VeltodListEntry e;
  ASSERT_TRUE(veltod_list_reader_next(&r, &e));
  EXPECT_EQ(e.session_id, 1u);
  EXPECT_EQ(e.pid, 100u);
  EXPECT_EQ(e.state, 1u);
  EXPECT_EQ(e.sequence, 7u);
  EXPECT_TRUE(str8_matches(e.command, str8_lit("cmd.exe"), 0));
  ASSERT_TRUE(veltod_list_reader_next(&r, &e));
  EXPECT_EQ(e.cols, 10u);
  EXPECT_EQ(e.command.size, 0u);
  EXPECT_FALSE(veltod_list_reader_next(&r, &e));
  // The reader returns false both at the end of the list and on a bad entry, so this call is what
  // tells them apart.
  EXPECT_FALSE(veltod_list_reader_failed(&r));

  struct Case {
    const char *name;
    u64 cut;          // bytes of the body kept
    u32 count;        // count field written
    u32 patch_length; // command length field of the first entry (0: as written)
  } cases[] = {
      {"count larger than the entries", 4 + 36 + 7 + 36, 3, 0},
      {"second entry cut short", 4 + 36 + 7 + 20, 2, 0},
      {"command length past the end", 4 + 36 + 7 + 36, 2, 100},
      {"command length at u32 max", 4 + 36 + 7 + 36, 2, 0xFFFFFFFFu},
      {"no count", 3, 2, 0},
  };
  for (const Case &c : cases) {
    std::vector<u8> body(buffer, buffer + w.size);
    // Sets just the low byte of the count, which is enough for values up to 255 because the other
    // three are already zero.
    body[0] = (u8)c.count;
    if (c.patch_length) {
      // The command length is the last field of an entry's fixed part, at offset 32, so the first
      // one sits at body bytes 36 to 39. After it 43 bytes remain, fewer than the 100 claimed.
      // With 0xFFFFFFFF, a 32-bit sum of 40 + length would wrap to 39 and look in range.
      for (u32 i = 0; i < 4; i += 1) body[4 + 32 + i] = (u8)(c.patch_length >> (8 * i));
    }
    // Cut last, so that the patches above always index bytes that exist.
    body.resize(c.cut);
    VeltodListReader bad;
    if (!veltod_list_reader_begin(bytes8(body), &bad)) continue;   // "no count" stops here
    u32 read = 0;
    while (veltod_list_reader_next(&bad, &e)) read += 1;
    EXPECT_TRUE(veltod_list_reader_failed(&bad)) << c.name;
    // Whole entries may be handed out before the failure: a count of 3 over two entries yields 2
    // first. A client must therefore check for failure before it trusts the listing.
    EXPECT_LT(read, bad.count) << c.name;
  }
}

TEST(VeltodFrame, SnapshotReplyLengthMustMatchItsBytes) {
  struct Case {
    const char *name;
    u64 length_field;
    u32 bytes;
    bool ok;
  } cases[] = {
      {"exact", 5, 5, true},
      {"empty snapshot", 0, 0, true},
      {"length one too large", 6, 5, false},
      {"length one too small", 4, 5, false},
      {"length far past the end", 0xFFFFFFFFFFFFFFFFull, 5, false},
  };
  for (const Case &c : cases) {
    std::vector<u8> body;
    put_le(body, 3, 8);
    put_le(body, 11, 8);
    // The fixed part is 24 bytes: session id, sequence, then this length. At its maximum, 24 +
    // length wraps to 23 in 64 bits, so the decoder can't rely on that sum.
    put_le(body, c.length_field, 8);
    body.resize(body.size() + c.bytes, 'S');
    VeltodSnapshotReply out;
    EXPECT_EQ(c.ok, (bool)veltod_snapshot_reply_decode(bytes8(body), &out)) << c.name;
    if (c.ok) {
      EXPECT_EQ(out.session_id, 3u);
      EXPECT_EQ(out.sequence, 11u);
      EXPECT_EQ(out.bytes.size, (u64)c.bytes);
    }
  }
  // One byte less than the fixed part, so the length field itself is incomplete.
  std::vector<u8> short_body(23);
  VeltodSnapshotReply out;
  EXPECT_FALSE(veltod_snapshot_reply_decode(bytes8(short_body), &out));
}

// The shared-memory arena: its exact layout, slot claims up to exhaustion, and
// ring copies that wrap and stay inside their slot whatever indices a client
// writes. The arena sits between two guard regions that must stay untouched.
#include <gtest/gtest.h>
#include "server/veltod_shm.h"
#include <vector>

// Each test gets a freshly initialised arena between two 4096-byte guards filled with 0xAB. The
// tests play both sides: they call the server functions on a slot, and read or set raw fields at
// byte offsets as a client would. TearDown then checks the guards, so a stray write fails
// whichever test made it.
struct ShmFixture : testing::Test {
  static constexpr u64 GUARD = 4096;
  std::vector<u8> memory = std::vector<u8>(VELTOD_SHM_SIZE + 2 * GUARD, 0xAB);
  // Depends on memory being declared first, since members initialise in declaration order.
  u8 *base = memory.data() + GUARD;
  void SetUp() override { veltod_shm_init(base, 4242, 77); }
  void TearDown() override {
    for (u64 i = 0; i < GUARD; i += 1) {
      ASSERT_EQ(memory[i], 0xAB) << "guard before the arena, byte " << i;
      ASSERT_EQ(memory[GUARD + VELTOD_SHM_SIZE + i], 0xAB) << "guard after the arena, byte " << i;
    }
  }
  // memcpy reads the raw bytes without relying on alignment or on the type stored there.
  static u32 u32_at(u8 *p, u64 at) { u32 v; memcpy(&v, p + at, 4); return v; }
  static u64 u64_at(u8 *p, u64 at) { u64 v; memcpy(&v, p + at, 8); return v; }
  static void set_u32(u8 *p, u64 at, u32 v) { memcpy(p + at, &v, 4); }
};

TEST_F(ShmFixture, HeaderAndSlotLayout) {
  // A 32-byte header plus 64 slots of 327736 bytes: 32 + 20975104. Clients find fields by these
  // offsets, so a changed number here means a changed layout.
  EXPECT_EQ(VELTOD_SHM_SIZE, 20975136u);
  EXPECT_EQ(0, memcmp(base, "MSLV", 4));
  EXPECT_EQ(u32_at(base, 4), 1u);
  EXPECT_EQ(u32_at(base, 8), 64u);
  EXPECT_EQ(u32_at(base, 12), 0u);
  EXPECT_EQ(u32_at(base, 16), 4242u);
  EXPECT_EQ(u64_at(base, 24), 77u);
  EXPECT_EQ(veltod_shm_slot(base, 1) - base, 32 + 327736);

  ASSERT_EQ(veltod_shm_slot_claim(base, 9, 0, 80, 24), 0);
  u8 *slot = veltod_shm_slot(base, 0);
  EXPECT_EQ(u64_at(slot, 0), 9u);
  EXPECT_EQ(u32_at(slot, 12), 1u);
  EXPECT_EQ(u32_at(slot, 16), 80u);
  EXPECT_EQ(u32_at(slot, 20), 24u);
  EXPECT_EQ(u64_at(slot, 24), 1u);
  EXPECT_EQ(u32_at(slot, 32), 1u);
  veltod_shm_slot_set_pid(slot, 555);
  veltod_shm_slot_set_pid(slot, 666);   // filled in once
  EXPECT_EQ(u32_at(slot, 8), 555u);
  veltod_shm_slot_set_ended(slot, 3);
  EXPECT_EQ(u32_at(slot, 32), 0u);
  EXPECT_EQ(u32_at(slot, 36), 3u);
}

TEST_F(ShmFixture, SixtyFifthSessionGetsNoSlotUntilOneIsFreed) {
  for (u32 i = 0; i < 64; i += 1) ASSERT_EQ(veltod_shm_slot_claim(base, i + 1, 0, 80, 24), (i32)i);
  EXPECT_EQ(veltod_shm_slot_claim(base, 65, 0, 80, 24), -1);
  // Release zeroes the id, which marks the slot free, but must keep the sequence: slot 17's second
  // claim reads 2, not 1.
  veltod_shm_slot_release(base, 17);
  EXPECT_EQ(u64_at(veltod_shm_slot(base, 17), 0), 0u);
  EXPECT_EQ(veltod_shm_slot_claim(base, 66, 0, 80, 24), 17);
  EXPECT_EQ(u64_at(veltod_shm_slot(base, 17), 24), 2u) << "the slot's sequence counts its claims";
  veltod_shm_slot_release(base, -1);    // no slot: nothing
  veltod_shm_slot_release(base, 64);
  // Still full, so the two out-of-range releases above freed nothing.
  EXPECT_EQ(veltod_shm_slot_claim(base, 67, 0, 80, 24), -1);
  EXPECT_EQ(veltod_shm_slot_claim(0, 1, 0, 80, 24), -1) << "without shared memory there are no slots";
}

TEST_F(ShmFixture, OutputRingWrapsAndKeepsOnlyWhatFits) {
  ASSERT_EQ(veltod_shm_slot_claim(base, 1, 0, 80, 24), 0);
  u8 *slot = veltod_shm_slot(base, 0);
  // Start near the end of the ring, as after a long run of output.
  u32 start = 0xFFFFFFF0u;
  // 0xFFFFFFF0 is 16 below 2^32 and lands at ring offset 262128, so after 16 bytes both the
  // counter and the ring position wrap. The two agree because 262144 divides 2^32.
  set_u32(slot, VeltodSlot_OutWrite, start);
  set_u32(slot, VeltodSlot_OutRead, start);
  std::vector<u8> piece(300 * 1024);
  for (size_t i = 0; i < piece.size(); i += 1) piece[i] = (u8)(i * 7);
  EXPECT_EQ(veltod_shm_output_put(slot, piece.data(), (u32)piece.size()), 262144u) << "a 300 KiB piece fills the ring";
  // Unsigned subtraction still gives the count after the counter has wrapped to 0x3FFF0.
  EXPECT_EQ(u32_at(slot, VeltodSlot_OutWrite) - start, 262144u);
  EXPECT_EQ(veltod_shm_output_put(slot, piece.data(), 10), 0u) << "a full ring takes nothing";
  // The client reads with the same rule: byte i at i modulo the ring size.
  for (u32 i = 0; i < 262144; i += 4099) {
    EXPECT_EQ(slot[VeltodSlot_OutRing + (start + i) % 262144], piece[i]) << i;
  }
}

// Unread bytes are write minus read in 32 bits, so a read index ahead of write shows up as a count
// larger than the ring. Such a count must not block output, and on input yields no bytes. The last
// case is valid: 0x10 - 0xFFFFFFF0 = 0x20.
TEST_F(ShmFixture, HostileClientIndices) {
  struct Case {
    const char *name;
    u32 out_write, out_read;     // before a 1000-byte put
    u32 want_put;
    u32 in_write, in_read;       // before a take of up to 65536
    u32 want_take;
  } cases[] = {
      {"honest, empty", 0, 0, 1000, 10, 0, 10},
      {"read ahead of write", 100, 5000, 1000, 0, 70000, 0},
      {"huge unread count", 0, 0x80000000u, 1000, 0x80000000u, 0, 0},
      {"exactly a full input ring", 0, 0, 1000, 65536, 0, 65536},
      {"one more than the input ring", 0, 0, 1000, 65537, 0, 0},
      {"wrap of the counters", 0xFFFFFF00u, 0xFFFFFF00u, 1000, 0x10u, 0xFFFFFFF0u, 0x20},
  };
  std::vector<u8> bytes(1000, 'x');
  std::vector<u8> out(65536);
  for (const Case &c : cases) {
    // Starting over frees the slot claimed by the previous case, so the claim returns 0 again.
    veltod_shm_init(base, 1, 0);
    ASSERT_EQ(veltod_shm_slot_claim(base, 1, 0, 80, 24), 0);
    u8 *slot = veltod_shm_slot(base, 0);
    set_u32(slot, VeltodSlot_OutWrite, c.out_write);
    set_u32(slot, VeltodSlot_OutRead, c.out_read);
    EXPECT_EQ(veltod_shm_output_put(slot, bytes.data(), 1000), c.want_put) << c.name;
    set_u32(slot, VeltodSlot_InWrite, c.in_write);
    set_u32(slot, VeltodSlot_InRead, c.in_read);
    EXPECT_EQ(veltod_shm_input_take(slot, out.data(), (u32)out.size()), c.want_take) << c.name;
    // Holds even when nothing was taken: an impossible count is dropped whole, so later input
    // starts from a consistent pair of indices.
    EXPECT_EQ(u32_at(slot, VeltodSlot_InRead), c.in_write) << c.name << ": the read index catches up";
  }
}

TEST_F(ShmFixture, InputRingWrapsInOrderAndHonoursCapacity) {
  ASSERT_EQ(veltod_shm_slot_claim(base, 1, 0, 80, 24), 0);
  u8 *slot = veltod_shm_slot(base, 0);
  // Three bytes before the end: "ech" fills offsets 65533 to 65535 and "o hi\r" continues at 0.
  u32 start = 65536 - 3;
  const char text[] = "echo hi\r";
  for (u32 i = 0; i < 8; i += 1) slot[VeltodSlot_InRing + (start + i) % 65536] = (u8)text[i];
  set_u32(slot, VeltodSlot_InRead, start);
  set_u32(slot, VeltodSlot_InWrite, start + 8);
  u8 out[8] = {};
  EXPECT_EQ(veltod_shm_input_take(slot, out, 5), 5u);
  // Room for 8 but only 3 bytes remain; the first take advanced the read index by just the 5 it
  // returned.
  EXPECT_EQ(veltod_shm_input_take(slot, out + 5, 8), 3u);
  EXPECT_EQ(0, memcmp(out, text, 8));
  EXPECT_EQ(veltod_shm_input_take(slot, out, 8), 0u);
}

// The "MSLV" shared-memory arena: header, slot claims and the two rings.
#include "server/veltod_shm.h"

// Keeps the daemon's side of an arena shared with clients, working with atomics straight on byte
// offsets from a slot's base. A slot is claimed for a session, its size, pid and end are then
// updated in place, and bytes pass through its two rings until a release frees it. Stores release
// and loads acquire, so whoever sees a new index or flag also sees what was written before it.
static u32 shm_load_u32(u8 *p) { return __atomic_load_n((u32 *)p, __ATOMIC_ACQUIRE); }
static void shm_store_u32(u8 *p, u32 v) { __atomic_store_n((u32 *)p, v, __ATOMIC_RELEASE); }
static void shm_store_u64(u8 *p, u64 v) { __atomic_store_n((u64 *)p, v, __ATOMIC_RELEASE); }

void veltod_shm_init(u8 *base, u32 daemon_pid, u64 counter_at_creation) {
  memset(base, 0, VELTOD_SHM_HEADER_SIZE);
  memcpy(base, "MSLV", 4);
  u32 fields[5] = {(u32)VELTOD_SHM_VERSION, (u32)VELTOD_SHM_SLOT_COUNT, 0, daemon_pid, 0};
  memcpy(base + 4, fields, sizeof(fields));
  memcpy(base + 24, &counter_at_creation, 8);
  // Clears only the 48 bytes of fields before the output ring; the input indices lie past that
  // ring and are zeroed by a claim.
  for (u32 i = 0; i < VELTOD_SHM_SLOT_COUNT; i += 1) memset(veltod_shm_slot(base, i), 0, VeltodSlot_OutRing);
}

u8 *veltod_shm_slot(u8 *base, u32 index) { return base + VELTOD_SHM_HEADER_SIZE + (u64)index * VELTOD_SHM_SLOT_SIZE; }

i32 veltod_shm_slot_claim(u8 *base, u64 session_id, u32 pid, u32 cols, u32 rows) {
  if (!base) return -1;
  for (u32 i = 0; i < VELTOD_SHM_SLOT_COUNT; i += 1) {
    u8 *slot = veltod_shm_slot(base, i);
    u32 expected = 0;
    // The swap from 0 to 1 has one winner, so two claimers cannot fill the same slot; the loser
    // goes on to the next.
    if (!__atomic_compare_exchange_n((u32 *)(slot + VeltodSlot_Claim), &expected, 1u, 0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) continue;
    shm_store_u32(slot + VeltodSlot_Pid, pid);
    shm_store_u32(slot + VeltodSlot_Cols, cols);
    shm_store_u32(slot + VeltodSlot_Rows, rows);
    shm_store_u32(slot + VeltodSlot_OutWrite, 0);
    shm_store_u32(slot + VeltodSlot_OutRead, 0);
    shm_store_u32(slot + VeltodSlot_InWrite, 0);
    shm_store_u32(slot + VeltodSlot_InRead, 0);
    shm_store_u32(slot + VeltodSlot_Alive, 1);
    shm_store_u32(slot + VeltodSlot_ExitCode, 0);
    __atomic_fetch_add((u64 *)(slot + VeltodSlot_Sequence), 1, __ATOMIC_ACQ_REL);
    // Stored last, so a reader that finds the session id by an acquiring load also sees the fields
    // above.
    shm_store_u64(slot + VeltodSlot_SessionId, session_id);
    return (i32)i;
  }
  return -1;
}

void veltod_shm_slot_release(u8 *base, i32 index) {
  if (!base || index < 0 || index >= (i32)VELTOD_SHM_SLOT_COUNT) return;
  u8 *slot = veltod_shm_slot(base, (u32)index);
  shm_store_u64(slot + VeltodSlot_SessionId, 0);
  shm_store_u32(slot + VeltodSlot_Pid, 0);
  shm_store_u32(slot + VeltodSlot_Alive, 0);
  __atomic_thread_fence(__ATOMIC_SEQ_CST);
  // The claim goes last: freed any earlier, a new claimer's fields could be overwritten by the
  // stores above.
  __atomic_exchange_n((u32 *)(slot + VeltodSlot_Claim), 0u, __ATOMIC_ACQ_REL);
}

void veltod_shm_slot_set_size(u8 *slot, u32 cols, u32 rows) {
  shm_store_u32(slot + VeltodSlot_Cols, cols);
  shm_store_u32(slot + VeltodSlot_Rows, rows);
}

void veltod_shm_slot_set_pid(u8 *slot, u32 pid) {
  if (shm_load_u32(slot + VeltodSlot_Pid) == 0) shm_store_u32(slot + VeltodSlot_Pid, pid);
}

void veltod_shm_slot_set_ended(u8 *slot, u32 exit_code) {
  // The exit code goes before the alive flag, so a reader that sees 0 there finds the code ready.
  shm_store_u32(slot + VeltodSlot_ExitCode, exit_code);
  shm_store_u32(slot + VeltodSlot_Alive, 0);
}

u32 veltod_shm_output_put(u8 *slot, const u8 *bytes, u32 length) {
  u32 write = shm_load_u32(slot + VeltodSlot_OutWrite);      // ours
  u32 read = shm_load_u32(slot + VeltodSlot_OutRead);        // the client's
  u32 unread = write - read;
  if (unread > VELTOD_SHM_OUT_RING) unread = 0;              // a read index ahead of ours: all read
  u32 room = (u32)VELTOD_SHM_OUT_RING - unread;
  u32 n = min_of(length, room);
  u8 *ring = slot + VeltodSlot_OutRing;
  u32 at = write % (u32)VELTOD_SHM_OUT_RING;
  // With write at 262140 and 10 bytes to put, 4 go to the ring's end and 6 to its start. The ring
  // size is a power of two, so positions stay continuous when the counter wraps.
  u32 first = min_of(n, (u32)VELTOD_SHM_OUT_RING - at);
  if (first) memcpy(ring + at, bytes, first);
  if (n > first) memcpy(ring, bytes + first, n - first);
  __atomic_thread_fence(__ATOMIC_SEQ_CST);
  shm_store_u32(slot + VeltodSlot_OutWrite, write + n);
  return n;
}

u32 veltod_shm_input_take(u8 *slot, u8 *out, u32 capacity) {
  u32 write = shm_load_u32(slot + VeltodSlot_InWrite);       // the client's
  u32 read = shm_load_u32(slot + VeltodSlot_InRead);         // ours
  u32 unread = write - read;
  if (unread == 0) return 0;
  if (unread > VELTOD_SHM_IN_RING) {
    shm_store_u32(slot + VeltodSlot_InRead, write);
    return 0;
  }
  u32 n = min_of(unread, capacity);
  const u8 *ring = slot + VeltodSlot_InRing;
  u32 at = read % (u32)VELTOD_SHM_IN_RING;
  u32 first = min_of(n, (u32)VELTOD_SHM_IN_RING - at);
  memcpy(out, ring + at, first);
  if (n > first) memcpy(out + first, ring, n - first);
  __atomic_thread_fence(__ATOMIC_SEQ_CST);
  // Moves only after the copy, since this gives the space back to the client.
  shm_store_u32(slot + VeltodSlot_InRead, read + n);
  return n;
}

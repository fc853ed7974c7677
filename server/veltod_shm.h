// The daemon's shared-memory arena "MSLV": a 32-byte header and 64 slots, one
// per session that got one, each with an output ring (daemon writes, client
// reads) and an input ring (client writes, daemon reads). Indices are
// free-running u32 counters; the byte at index i is at i modulo the ring size.
// The client's indices are hostile input: every copy is bounded by the ring and
// by what the counters can honestly claim, and never leaves its slot.
#pragma once
#include "qor_core/base/base_inc.h"

constexpr u64 VELTOD_SHM_HEADER_SIZE = 32;
constexpr u64 VELTOD_SHM_SLOT_COUNT = 64;
constexpr u64 VELTOD_SHM_OUT_RING = 262144;
constexpr u64 VELTOD_SHM_IN_RING = 65536;
constexpr u64 VELTOD_SHM_SLOT_SIZE = 327736;
constexpr u64 VELTOD_SHM_SIZE = VELTOD_SHM_HEADER_SIZE + VELTOD_SHM_SLOT_COUNT * VELTOD_SHM_SLOT_SIZE;   // 20975136
constexpr u32 VELTOD_SHM_VERSION = 1;

// Slot field offsets.
enum VeltodSlotField : u64 {
  VeltodSlot_SessionId = 0,     // u64, 0 when free
  VeltodSlot_Pid = 8,           // u32
  VeltodSlot_Claim = 12,        // u32, 1 while taken
  VeltodSlot_Cols = 16,
  VeltodSlot_Rows = 20,
  VeltodSlot_Sequence = 24,     // u64
  VeltodSlot_Alive = 32,
  VeltodSlot_ExitCode = 36,
  VeltodSlot_OutWrite = 40,     // daemon
  VeltodSlot_OutRead = 44,      // client
  VeltodSlot_OutRing = 48,
  VeltodSlot_InWrite = 262192,  // client
  VeltodSlot_InRead = 262196,   // daemon
  VeltodSlot_InRing = 262200,
};
static_assert((u64)VeltodSlot_InRing + VELTOD_SHM_IN_RING == VELTOD_SHM_SLOT_SIZE, "slot layout");
static_assert((u64)VeltodSlot_OutRing + VELTOD_SHM_OUT_RING == (u64)VeltodSlot_InWrite, "slot layout");

// Writes the header over `base` (VELTOD_SHM_SIZE bytes) and frees every slot.
void veltod_shm_init(u8 *base, u32 daemon_pid, u64 counter_at_creation);
u8 *veltod_shm_slot(u8 *base, u32 index);
// Takes the first free slot (claim 0 -> 1) and fills it; -1 when all are taken.
i32 veltod_shm_slot_claim(u8 *base, u64 session_id, u32 pid, u32 cols, u32 rows);
void veltod_shm_slot_release(u8 *base, i32 index);
void veltod_shm_slot_set_size(u8 *slot, u32 cols, u32 rows);
void veltod_shm_slot_set_pid(u8 *slot, u32 pid);
void veltod_shm_slot_set_ended(u8 *slot, u32 exit_code);

// Copies what fits of `bytes` into the output ring and publishes it; returns the
// bytes copied (the rest is not put into the ring). A client whose read index
// claims more was read than was written is treated as having read everything.
u32 veltod_shm_output_put(u8 *slot, const u8 *bytes, u32 length);
// Takes at most `capacity` unread bytes of the input ring into `out` and
// publishes the new read index. A client write index that claims more unread
// bytes than the ring holds is refused: nothing is taken and the ring is reset
// to empty, so a hostile count never causes a larger copy.
u32 veltod_shm_input_take(u8 *slot, u8 *out, u32 capacity);

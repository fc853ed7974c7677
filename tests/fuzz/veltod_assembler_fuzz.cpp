// Pipe bytes in pieces of fuzzer-chosen sizes through the frame assembler: it
// must never write past the space it gives, and every frame it hands over has
// a valid header and exactly the body length the header names.
#include "server/veltod_assembler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  u32 piece = (u32)data[0] * 97 + 1;
  data += 1;
  size -= 1;
  VeltodFrameAssembler a = {};
  size_t at = 0;
  u64 now = 1;
  while (at < size) {
    u32 room = 0;
    u8 *space = veltod_assembler_space(&a, &room);
    if (!space || !room) break;
    u32 n = (u32)min_of((u64)min_of(room, piece), (u64)(size - at));
    memcpy(space, data + at, n);
    at += n;
    now += 1000;
    VeltodAssembleStatus s = veltod_assembler_took(&a, n, now);
    if (s == VeltodAssemble_Drop) break;
    if (s == VeltodAssemble_Ready) {
      String8 body = veltod_assembler_body(&a);
      if (body.size != a.header.body_length || a.header.version != VELTOD_VERSION) __builtin_trap();
      for (u64 i = 0; i < body.size; i += 1) if (body.str[i] != data[at - body.size + i]) __builtin_trap();
      veltod_assembler_next(&a);
    }
    veltod_assembler_expired(&a, now, VELTOD_FRAME_TIMEOUT_US);
  }
  veltod_assembler_free(&a);
  return 0;
}

// Pipe bytes in pieces of fuzzer-chosen sizes through the frame assembler,
// read into the space it gives (the control pipe) or fed in large pieces that
// hold several frames (the Input lane): it must never write past its space or
// take more than it is given, and every frame it hands over has a valid header
// and exactly the body length the header names.
#include "server/veltod_assembler.h"
#include "tests/fuzz/fuzz_check.h"

static void check_frame(VeltodFrameAssembler *a, const uint8_t *end) {
  String8 body = veltod_assembler_body(a);
  fuzz_check(body.size == a->header.body_length && a->header.version == VELTOD_VERSION);
  for (u64 i = 0; i < body.size; i += 1) fuzz_check(body.str[i] == end[-(i64)body.size + (i64)i]);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  u32 piece = (u32)data[0] * 97 + 1;
  b32 pieces = data[0] & 1;
  data += 1;
  size -= 1;
  VeltodFrameAssembler a = {};
  size_t at = 0;
  u64 now = 1;
  b32 dropped = 0;
  while (at < size && !dropped) {
    now += 1000;
    if (pieces) {
      u32 n = (u32)min_of((u64)piece, (u64)(size - at));
      for (u32 done = 0; done < n;) {
        u32 used = 0;
        VeltodAssembleStatus s = veltod_assembler_feed(&a, data + at + done, n - done, now, &used);
        fuzz_check(used <= n - done && (s != VeltodAssemble_Need || used == n - done));
        done += used;
        if (s == VeltodAssemble_Drop) {
          dropped = 1;
          break;
        }
        if (s == VeltodAssemble_Ready) {
          check_frame(&a, data + at + done);
          veltod_assembler_next(&a);
        }
      }
      at += n;
    } else {
      u32 room = 0;
      u8 *space = veltod_assembler_space(&a, &room);
      if (!space || !room) break;
      u32 n = (u32)min_of((u64)min_of(room, piece), (u64)(size - at));
      memcpy(space, data + at, n);
      at += n;
      VeltodAssembleStatus s = veltod_assembler_took(&a, n, now);
      if (s == VeltodAssemble_Drop) break;
      if (s == VeltodAssemble_Ready) {
        check_frame(&a, data + at);
        veltod_assembler_next(&a);
      }
    }
    veltod_assembler_expired(&a, now, VELTOD_FRAME_TIMEOUT_US);
  }
  veltod_assembler_free(&a);
  return 0;
}

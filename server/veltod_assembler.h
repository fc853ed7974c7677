// Gathers one "VDL1" frame from a pipe that delivers bytes in pieces of any
// size: the header and the body may come in separate writes. The caller reads
// at most `room` bytes into the space it is given (never past the current
// frame), reports them, and handles a frame once it is complete. The body
// buffer grows with the bytes that arrived, not with the length the header
// claims, so a client that announces 16 MiB and sends nothing holds little.
#pragma once
#include "server/veltod_frame.h"

enum : u64 {
  VELTOD_FRAME_TIMEOUT_US = 5000000,     // a frame incomplete this long drops its client
};

enum VeltodAssembleStatus : u32 {
  VeltodAssemble_Need,                   // more bytes are needed
  VeltodAssemble_Ready,                  // header and body are complete
  VeltodAssemble_Drop,                   // bad magic, version or length: drop the client, no reply
};

struct VeltodFrameAssembler {
  u8 header_bytes[VELTOD_HEADER_SIZE];
  u32 header_have;
  VeltodFrameHeader header;
  u8 *body;                              // heap, body_capacity bytes
  u32 body_have;
  u32 body_capacity;
  u64 started_us;                        // when the pending frame's first byte came; 0 when none
  u64 waiting_us;                        // since when the next frame is owed (veltod_assembler_wait_from); 0: not owed
};

// Where the next bytes go and how many at most; 0 room once a frame is ready.
u8 *veltod_assembler_space(VeltodFrameAssembler *a, u32 *room);
VeltodAssembleStatus veltod_assembler_took(VeltodFrameAssembler *a, u32 count, u64 now_us);
// Takes bytes read in a large piece, which may hold the end of one frame and
// several more: only up to the end of the pending frame (*used says how many),
// so the caller handles a Ready frame, calls next and feeds the rest.
VeltodAssembleStatus veltod_assembler_feed(VeltodFrameAssembler *a, const u8 *bytes, u32 count, u64 now_us, u32 *used);
String8 veltod_assembler_body(VeltodFrameAssembler *a);
// Forgets the frame that was handled; keeps the buffer for the next one.
void veltod_assembler_next(VeltodFrameAssembler *a);
// The client owes its next frame from now on (it connected, or its reply was
// taken): sending no byte of it within the limit expires it too, so silent
// connections cannot hold every slot.
void veltod_assembler_wait_from(VeltodFrameAssembler *a, u64 now_us);
// True when part of a frame has waited longer than `limit_us`, or when a frame
// is owed and none of its bytes came within `limit_us`.
b32 veltod_assembler_expired(VeltodFrameAssembler *a, u64 now_us, u64 limit_us);
// The Input lane's rule: a client may be quiet between frames for as long as
// it likes (the lane's places are few and a full lane refuses newcomers at
// once), so only a frame begun and left incomplete longer than `limit_us`
// makes it misbehave. True when the client is to be dropped; an owed frame
// (veltod_assembler_wait_from) counts for nothing here.
b32 veltod_assembler_stalled(VeltodFrameAssembler *a, u64 now_us, u64 limit_us);
void veltod_assembler_free(VeltodFrameAssembler *a);

// The saved scroll position of a surface. The session store writes it byte
// for byte into each pane's snapshot file, so its layout is a file format:
// 56 bytes, little-endian, the offsets below.
#pragma once
#include "qor_core/base/base_inc.h"

enum : u32 {
  SurfaceScrollKind_Local = 0,
  SurfaceScrollKind_Nothing = 1,
  SurfaceScrollKind_MirroredHistory = 2,
  SurfaceScrollKind_Mirrored = 3,
};

struct SurfaceScrollState {
  u32 row;
  u32 rows_scrolled_back;
  u32 cols;
  u32 kind;                    // SurfaceScrollKind_*
  u64 frame_epoch;
  u64 history_generation;
  u64 remote_server_id;
  u64 remote_session_id;
  u64 remote_instance_id;
};
static_assert(sizeof(SurfaceScrollState) == 56, "SurfaceScrollState is 56 bytes");
static_assert(offsetof(SurfaceScrollState, rows_scrolled_back) == 4 && offsetof(SurfaceScrollState, cols) == 8 &&
              offsetof(SurfaceScrollState, kind) == 12 && offsetof(SurfaceScrollState, frame_epoch) == 16 &&
              offsetof(SurfaceScrollState, history_generation) == 24 &&
              offsetof(SurfaceScrollState, remote_server_id) == 32 &&
              offsetof(SurfaceScrollState, remote_session_id) == 40 &&
              offsetof(SurfaceScrollState, remote_instance_id) == 48,
              "SurfaceScrollState offsets");

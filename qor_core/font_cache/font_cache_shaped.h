// A bounded cache of shaped text that lives across frames: finished glyph runs and
// ligature answers, keyed by their bytes (font, size, flags and text), so that a
// row or label that did not change is never shaped again. Portable; UI thread only.
//
// Storage is two arenas, a young and an old generation. New entries go into the
// young one; an entry found in the old one is copied into the young one. When the
// young generation has used half the budget, `fc_shaped_age` drops the old one and
// the young becomes old: what was not asked for during a whole generation is
// evicted, what is used every frame stays. Memory stays within the budget plus what
// the frames around an ageing add. Values found or inserted stay valid until the next
// `fc_shaped_age`, which the font cache calls once per frame.
#pragma once
#include "qor_core/base/base_inc.h"

enum : u64 {
  FC_SHAPED_KEY_MAX = 4096,          // longer keys are not cached (their callers shape them each time)
  FC_SHAPED_BYTES_PER_SLOT = 128,    // a generation has a hash slot per this many bytes of budget
  FC_SHAPED_MIN_SLOTS = 1024,
};

struct FcShapedEntry {
  FcShapedEntry *next;
  u64 hash;
  u32 key_size;
  u32 value_size;
  u32 copied;                // old generation: copied forward, so not evicted
  u32 pad;
  // key bytes, then value bytes (8-aligned), follow the record
};

struct FcShapedGeneration {
  Arena *arena;
  FcShapedEntry **slots;     // slot_count
  u64 bytes;                 // entries' bytes pushed on the arena
  u64 count;
};

struct FcShapedStats {
  u64 hits;
  u64 misses;
  u64 promotions;            // found in the old generation and copied forward
  u64 generations;           // times the old generation was dropped
  u64 evicted;               // entries dropped with it that were never copied forward
};

struct FcShapedCache {
  FcShapedGeneration young;
  FcShapedGeneration old;
  u64 budget;                // bytes both generations may hold together
  u64 slot_count;            // a power of two
  FcShapedStats stats;
};

// A value: its bytes, or null and 0 when missing.
struct FcShapedValue {
  u8 *data;
  u64 size;
};

// The record goes on `arena`; the generations have arenas of their own, which
// destroy releases.
FcShapedCache *fc_shaped_create(Arena *arena, u64 budget_bytes);
void fc_shaped_destroy(FcShapedCache *cache);

// The value stored for the key, or an empty value. A hit in the old generation is
// copied into the young one.
FcShapedValue fc_shaped_find(FcShapedCache *cache, String8 key);
// Room for a value of `size` bytes under the key (8-aligned, zeroed), replacing none:
// callers insert only after a miss. An empty value when the key is too long.
FcShapedValue fc_shaped_insert(FcShapedCache *cache, String8 key, u64 size);
// Drops the old generation when the young one holds half the budget. Call between
// frames: it ends the life of every value handed out before it.
void fc_shaped_age(FcShapedCache *cache);
// Bytes held by both generations' entries.
u64 fc_shaped_bytes(FcShapedCache *cache);

// Arenas: chained virtual-memory bump allocators. Nothing is freed one allocation
// at a time; temporary memory is returned by rewinding to a saved position.
#pragma once
#include "base_types.h"

enum : u64 {
  ArenaFlag_NoChain = 1ull << 0,    // a full arena is fatal instead of growing
  ArenaFlag_LargePages = 1ull << 1,
};

enum : u64 { ARENA_HEADER_SIZE = 128 };

struct ArenaConfig {
  u64 flags;
  u64 reserve_size;
  u64 commit_size;
  const char *alloc_site_file;
  u32 alloc_site_line;
};

// One block of an arena; the arena is named by a pointer to its first block.
// The header fills the first 128 bytes of the block's own reservation.
struct Arena {
  Arena *prev;
  Arena *current;      // meaningful in the first block only
  u64 flags;
  u64 commit_granule;
  u64 reserve_granule;
  u64 base_pos;
  u64 pos;
  u64 committed;
  u64 reserved;
  const char *alloc_site_file;
  u32 alloc_site_line;
};
static_assert(sizeof(Arena) <= ARENA_HEADER_SIZE, "arena header must fit its 128 bytes");

struct ArenaScope {
  Arena *arena;
  u64 pos;
};

// Process-wide defaults read by every arena created with the default configuration.
extern u64 arena_default_flags;
extern u64 arena_default_reserve_size;
extern u64 arena_default_commit_size;

Arena *arena_create_(ArenaConfig *config);
#define arena_create(config) arena_create_(config)
// An arena with the process defaults, recording the creating file and line.
Arena *arena_alloc_at(const char *file, u32 line);
#define arena_alloc() arena_alloc_at(__FILE__, __LINE__)
void arena_destroy(Arena *arena);

void *arena_push_bytes(Arena *arena, u64 size, b32 zero);
u64 arena_pos(Arena *arena);
void arena_rewind(Arena *arena, u64 pos);
void arena_reset(Arena *arena);
// Gives back the last `amount` bytes of the arena (used to shrink worst-case allocations).
void arena_pop(Arena *arena, u64 amount);

ArenaScope arena_scope_begin(Arena *arena);
void arena_scope_end(ArenaScope scope);

#define push_array(arena, T, n) ((T *)arena_push_bytes((arena), sizeof(T) * (u64)(n), 1))
#define push_array_no_zero(arena, T, n) ((T *)arena_push_bytes((arena), sizeof(T) * (u64)(n), 0))
#define push_struct(arena, T) push_array(arena, T, 1)

/*
 * Hands out bytes from blocks of reserved address space, each beginning with its own Arena header,
 * and commits pages as pushes reach them. Callers hold the first block; its current field leads to
 * the newest block, and prev links lead back from there. Positions count across the whole chain,
 * so a saved one may lie in an older block, and rewinding to it releases the newer blocks. The
 * surviving block keeps its committed pages, so a push that wants zeroed memory has to clear
 * reused bytes itself.
 */
#include "base_arena.h"
#include "base_os.h"

u64 arena_default_flags = 0;
u64 arena_default_reserve_size = MB(8);
u64 arena_default_commit_size = KB(16);

static u64 arena_align_granule(u64 size, b32 large_pages) {
  u64 page = large_pages ? os_large_page_size() : os_page_size();
  if (page == 0) page = 4096;
  // Rounds up to whole pages: 5000 with a 4096-byte page gives 8192.
  return (size + page - 1) / page * page;
}

static Arena *arena_block_create(u64 flags, u64 reserve_granule, u64 commit_granule, const char *file, u32 line) {
  b32 large = (flags & ArenaFlag_LargePages) != 0;
  u64 reserve = arena_align_granule(reserve_granule, large);
  u64 commit = arena_align_granule(commit_granule, large);
  if (commit > reserve) commit = reserve;
  void *base = 0;
  if (large) {
    base = os_reserve_large(reserve);
    // A large-page block counts as fully committed from the start, so pushes into it skip
    // os_commit_pages.
    commit = reserve;
  } else {
    base = os_reserve(reserve);
    if (base && !os_commit_pages(base, commit)) base = 0;
  }
  if (!base) os_exit_failure();
  Arena *a = (Arena *)base;
  a->prev = 0;
  a->current = a;
  a->flags = flags;
  a->commit_granule = commit_granule;
  a->reserve_granule = reserve_granule;
  a->base_pos = 0;
  a->pos = ARENA_HEADER_SIZE;
  a->committed = commit;
  a->reserved = reserve;
  a->alloc_site_file = file;
  a->alloc_site_line = line;
  return a;
}

Arena *arena_create_(ArenaConfig *config) {
  return arena_block_create(config->flags, config->reserve_size, config->commit_size,
                            config->alloc_site_file, config->alloc_site_line);
}

Arena *arena_alloc_at(const char *file, u32 line) {
  ArenaConfig config = {arena_default_flags, arena_default_reserve_size, arena_default_commit_size, file, line};
  return arena_create_(&config);
}

void arena_destroy(Arena *arena) {
  // The header lies inside the block it describes, so prev has to be read before os_release.
  for (Arena *block = arena->current, *prev = 0; block; block = prev) {
    prev = block->prev;
    os_release(block, block->reserved);
  }
}

void *arena_push_bytes(Arena *arena, u64 size, b32 zero) {
  Arena *block = arena->current;
  u64 start = align_up_pow2(block->pos, 8);
  u64 end = start + size;
  if (end > block->reserved && !(arena->flags & ArenaFlag_NoChain)) {
    u64 reserve = block->reserve_granule, commit = block->commit_granule;
    if (size + ARENA_HEADER_SIZE > reserve) {
      reserve = align_up_pow2(size + ARENA_HEADER_SIZE, 8);
      commit = reserve;
    }
    Arena *next = arena_block_create(block->flags, reserve, commit, block->alloc_site_file, block->alloc_site_line);
    // Positions in the new block start past the old block's whole reservation, unused tail
    // included, so they stay above all older ones.
    next->base_pos = block->base_pos + block->reserved;
    next->prev = block;
    arena->current = next;
    block = next;
    start = align_up_pow2(block->pos, 8);
    end = start + size;
    zero = 0;   // a fresh reservation reads as zero
  }
  // Only bytes below the old committed mark can hold earlier data; pages committed below read as
  // zero.
  u64 clear_end = end < block->committed ? end : block->committed;
  if (end > block->committed) {
    u64 granule = arena_align_granule(block->commit_granule, (block->flags & ArenaFlag_LargePages) != 0);
    // With a granule of 16384, an end of 20000 commits up to 32768.
    u64 mark = (end + granule - 1) / granule * granule;
    if (mark > block->reserved) mark = block->reserved;
    if (!(block->flags & ArenaFlag_LargePages) && mark > block->committed) {
      if (!os_commit_pages((u8 *)block + block->committed, mark - block->committed)) os_exit_failure();
    }
    block->committed = mark;
    // Reached when a NoChain arena is full: mark was cut to the reservation and still falls short.
    if (mark < end) os_exit_failure();
  }
  block->pos = end;
  u8 *result = (u8 *)block + start;
  if (zero && clear_end > start) memset(result, 0, clear_end - start);
  return result;
}

u64 arena_pos(Arena *arena) {
  Arena *block = arena->current;
  return block->base_pos + block->pos;
}

void arena_rewind(Arena *arena, u64 pos) {
  if (pos < ARENA_HEADER_SIZE) pos = ARENA_HEADER_SIZE;
  base_assert(pos <= arena_pos(arena));
  Arena *block = arena->current;
  // With >=, a position exactly at the end of the previous block also releases this one.
  while (block->base_pos >= pos && block->prev) {
    Arena *prev = block->prev;
    os_release(block, block->reserved);
    block = prev;
  }
  arena->current = block;
  u64 local = pos - block->base_pos;
  if (local < ARENA_HEADER_SIZE) local = ARENA_HEADER_SIZE;
  block->pos = local;
}

void arena_reset(Arena *arena) { arena_rewind(arena, ARENA_HEADER_SIZE); }

void arena_pop(Arena *arena, u64 amount) {
  u64 pos = arena_pos(arena);
  arena_rewind(arena, amount < pos ? pos - amount : 0);
}

ArenaScope arena_scope_begin(Arena *arena) { return ArenaScope{arena, arena_pos(arena)}; }
void arena_scope_end(ArenaScope scope) { arena_rewind(scope.arena, scope.pos); }

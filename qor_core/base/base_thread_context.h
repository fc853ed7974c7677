// Per-thread record with two scratch arenas, reached through one thread-local pointer.
#pragma once
#include "base_arena.h"

struct ThreadContext {
  Arena *scratch[2];
};

ThreadContext *tctx_create(void);
void tctx_destroy(ThreadContext *tctx);
// The calling thread's context (null before tctx_set / tctx_create on this thread).
ThreadContext *tctx_get(void);
void tctx_set(ThreadContext *tctx);
// First scratch arena of this thread that is not among `conflicts`; null when both are.
Arena *tctx_scratch_pick(Arena **conflicts, u64 count);
void tctx_set_thread_name_fmt(const char *fmt, ...);

// Scratch scope helpers: take a scratch arena that does not collide with the
// caller's result arenas, and rewind it on the way out.
inline ArenaScope scratch_begin(Arena **conflicts, u64 count) {
  return arena_scope_begin(tctx_scratch_pick(conflicts, count));
}
#define scratch_end(scope) arena_scope_end(scope)

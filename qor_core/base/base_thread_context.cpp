/*
 * Gives a thread two arenas for temporary data and picks one that the caller is not already using
 * for its results. Creating a context does not attach it: tctx_set must store it in the
 * thread-local pointer before a pick on that thread can succeed.
 */
#include "base_thread_context.h"
#include "base_string.h"
#include "base_format.h"
#include "base_os.h"

static thread_local ThreadContext *tctx_thread_local;

ThreadContext *tctx_create(void) {
  Arena *first = arena_alloc();
  Arena *second = arena_alloc();
  // The record lives in its own first arena.
  ThreadContext *tctx = push_struct(first, ThreadContext);
  tctx->scratch[0] = first;
  tctx->scratch[1] = second;
  return tctx;
}

void tctx_destroy(ThreadContext *tctx) {
  // Both pointers are read before anything is destroyed.
  Arena *second = tctx->scratch[1];
  Arena *first = tctx->scratch[0];
  if (tctx_thread_local == tctx) tctx_thread_local = 0;
  arena_destroy(second);
  arena_destroy(first);   // holds the record itself
}

ThreadContext *tctx_get(void) { return tctx_thread_local; }
void tctx_set(ThreadContext *tctx) { tctx_thread_local = tctx; }

Arena *tctx_scratch_pick(Arena **conflicts, u64 count) {
  ThreadContext *tctx = tctx_thread_local;
  if (!tctx) return 0;
  for (u32 i = 0; i < 2; i += 1) {
    Arena *candidate = tctx->scratch[i];
    b32 taken = 0;
    for (u64 j = 0; j < count; j += 1) {
      if (conflicts[j] == candidate) { taken = 1; break; }
    }
    if (!taken) return candidate;
  }
  return 0;
}

void tctx_set_thread_name_fmt(const char *fmt, ...) {
  // The name is formatted in a scope that is rewound right after the call; without a context it is
  // not set.
  Arena *scratch = tctx_scratch_pick(0, 0);
  if (!scratch) return;
  ArenaScope scope = arena_scope_begin(scratch);
  va_list args;
  va_start(args, fmt);
  String8 name = str8_vprintf(scratch, fmt, args);
  va_end(args);
  os_thread_set_name(name);
  arena_scope_end(scope);
}

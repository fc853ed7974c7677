// The SyncEntity pool: records taken from a free list or pushed on the pool's
// arena under the pool's critical section.
#include "win32_sync.h"

struct SyncEntityPool {
  CRITICAL_SECTION lock;
  Arena *arena;
  SyncEntity *free_list;
  b32 ready;
};

static SyncEntityPool sync_pool;

void os_sync_pool_init(void) {
  if (sync_pool.ready) return;
  InitializeCriticalSection(&sync_pool.lock);
  sync_pool.arena = arena_alloc();
  sync_pool.ready = 1;
}

SyncEntity *os_sync_entity_new(SyncEntityKind kind) {
  if (!sync_pool.ready) os_sync_pool_init();
  EnterCriticalSection(&sync_pool.lock);
  SyncEntity *entity = sync_pool.free_list;
  if (entity) sync_pool.free_list = entity->next;
  else entity = push_array_no_zero(sync_pool.arena, SyncEntity, 1);
  memset(entity, 0, sizeof(*entity));
  LeaveCriticalSection(&sync_pool.lock);
  entity->kind = kind;
  return entity;
}

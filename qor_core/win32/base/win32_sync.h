// A pool of operating-system synchronisation records (critical section, SRW
// lock, condition variable), handed out zeroed and never returned.
#pragma once
#include "qor_core/base/base_inc.h"
#include <windows.h>

enum SyncEntityKind : u32 {
  SyncEntityKind_Mutex = 2,       // a critical section
  SyncEntityKind_RWLock = 3,      // an SRW lock
  SyncEntityKind_CondVar = 4,     // a condition variable
};

struct SyncEntity {
  SyncEntity *next;
  u32 kind;
  union {
    CRITICAL_SECTION mutex;
    SRWLOCK rw_lock;
    CONDITION_VARIABLE cond_var;
  };
};

// Called once during start-up, before any thread but the main one exists.
void os_sync_pool_init(void);
// A zeroed record of that kind; the caller initialises the payload.
SyncEntity *os_sync_entity_new(SyncEntityKind kind);

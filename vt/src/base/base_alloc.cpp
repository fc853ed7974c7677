// base_alloc.cpp: the default allocator behind ghostty_alloc / ghostty_free.
#include "ghostty/vt/result.h"

#include <stdlib.h>

// Uses the caller's vtable hook when present, otherwise malloc and free, so a block must be
// released with the allocator and length it was requested with.
extern "C" uint8_t *ghostty_alloc(const GhosttyAllocator *allocator, size_t len) {
  if (len == 0) return nullptr;
  if (allocator && allocator->vtable && allocator->vtable->alloc)
    return (uint8_t *)allocator->vtable->alloc(allocator->ctx, len, 16, 0);
  return (uint8_t *)malloc(len);
}

extern "C" void ghostty_free(const GhosttyAllocator *allocator, uint8_t *ptr, size_t len) {
  // Accepts the null that a zero-length request returns.
  if (!ptr) return;
  if (allocator && allocator->vtable && allocator->vtable->free) {
    allocator->vtable->free(allocator->ctx, ptr, len, 16, 0);
    return;
  }
  free(ptr);
}

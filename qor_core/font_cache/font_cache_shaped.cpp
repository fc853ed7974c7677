// The two-generation cache of shaped text.
#include "qor_core/font_cache/font_cache_shaped.h"
#define XXH_INLINE_ALL
#include "xxhash.h"

// Stores each value as one record, key and value behind a header, in the arena of a generation. A
// find hashes the key and walks its chain in the young table, then in the old one, and moves an
// old hit forward by copying it. Inserts push only to the young generation, and ageing swaps the
// two. The pointers handed out lead into those arenas, so no caller may hold one across
// fc_shaped_age.
static u64 fc_shaped_align(u64 n) { return (n + 7) & ~(u64)7; }

static u8 *fc_shaped_key_of(FcShapedEntry *e) { return (u8 *)(e + 1); }
// The key is padded, so a 13-byte key takes 16 bytes and the value behind it starts 8-aligned.
static u8 *fc_shaped_value_of(FcShapedEntry *e) { return (u8 *)(e + 1) + fc_shaped_align(e->key_size); }

static void fc_shaped_generation_init(FcShapedGeneration *g, u64 slot_count) {
  g->arena = arena_alloc();
  g->slots = push_array(g->arena, FcShapedEntry *, slot_count);
  g->bytes = 0;
  g->count = 0;
}

FcShapedCache *fc_shaped_create(Arena *arena, u64 budget_bytes) {
  FcShapedCache *cache = push_struct(arena, FcShapedCache);
  cache->budget = budget_bytes;
  // Chains stay short when a generation is full: a slot per few entries.
  u64 slots = FC_SHAPED_MIN_SLOTS;
  while (slots < budget_bytes / FC_SHAPED_BYTES_PER_SLOT) slots *= 2;
  // Doubling from 1024 keeps the count a power of two, which the hash masks need. A budget of 8
  // MiB gives 65536 slots.
  cache->slot_count = slots;
  fc_shaped_generation_init(&cache->young, slots);
  fc_shaped_generation_init(&cache->old, slots);
  return cache;
}

void fc_shaped_destroy(FcShapedCache *cache) {
  if (!cache) return;
  arena_destroy(cache->young.arena);
  arena_destroy(cache->old.arena);
  cache->young.arena = cache->old.arena = 0;
}

static FcShapedEntry *fc_shaped_lookup(FcShapedCache *cache, FcShapedGeneration *g, u64 hash, String8 key) {
  for (FcShapedEntry *e = g->slots[hash & (cache->slot_count - 1)]; e; e = e->next) {
    // The hash only filters: the key bytes are compared too, so colliding keys never share a
    // value.
    if (e->hash == hash && e->key_size == key.size && mem_equal(fc_shaped_key_of(e), key.str, key.size)) return e;
  }
  return 0;
}

static FcShapedEntry *fc_shaped_push(FcShapedCache *cache, FcShapedGeneration *g, u64 hash, String8 key, u64 size) {
  u64 total = sizeof(FcShapedEntry) + fc_shaped_align(key.size) + fc_shaped_align(size);
  FcShapedEntry *e = (FcShapedEntry *)arena_push_bytes(g->arena, total, 1);
  e->hash = hash;
  e->key_size = (u32)key.size;
  e->value_size = (u32)size;
  memcpy(fc_shaped_key_of(e), key.str, key.size);
  FcShapedEntry **slot = &g->slots[hash & (cache->slot_count - 1)];
  // The newest entry heads its chain, so a second insert of a key would hide the first.
  e->next = *slot;
  *slot = e;
  g->bytes += total;
  g->count += 1;
  return e;
}

FcShapedValue fc_shaped_find(FcShapedCache *cache, String8 key) {
  FcShapedValue v = {};
  if (!cache || key.size > FC_SHAPED_KEY_MAX) return v;
  u64 hash = XXH3_64bits(key.str, key.size);
  FcShapedEntry *e = fc_shaped_lookup(cache, &cache->young, hash, key);
  if (!e) {
    FcShapedEntry *aged = fc_shaped_lookup(cache, &cache->old, hash, key);
    if (aged) {
      // The caller gets the young copy, which survives the next ageing in the arena; the aged one
      // does not.
      e = fc_shaped_push(cache, &cache->young, hash, key, aged->value_size);
      memcpy(fc_shaped_value_of(e), fc_shaped_value_of(aged), aged->value_size);
      aged->copied = 1;
      cache->stats.promotions += 1;
    }
  }
  if (!e) {
    cache->stats.misses += 1;
    return v;
  }
  cache->stats.hits += 1;
  v.data = fc_shaped_value_of(e);
  v.size = e->value_size;
  return v;
}

FcShapedValue fc_shaped_insert(FcShapedCache *cache, String8 key, u64 size) {
  FcShapedValue v = {};
  // The size limit is that of the 32-bit value_size field.
  if (!cache || key.size > FC_SHAPED_KEY_MAX || size > 0xFFFFFFFFu) return v;
  FcShapedEntry *e = fc_shaped_push(cache, &cache->young, XXH3_64bits(key.str, key.size), key, size);
  v.data = fc_shaped_value_of(e);
  v.size = size;
  return v;
}

void fc_shaped_age(FcShapedCache *cache) {
  // With a budget of 8 MiB nothing happens until the young entries reach 4 MiB.
  if (!cache || cache->young.bytes < cache->budget / 2) return;
  u64 evicted = 0;
  for (u64 i = 0; i < cache->slot_count; i += 1) {
    for (FcShapedEntry *e = cache->old.slots[i]; e; e = e->next) evicted += !e->copied;
  }
  cache->stats.evicted += evicted;
  cache->stats.generations += 1;
  FcShapedGeneration dropped = cache->old;
  cache->old = cache->young;
  arena_reset(dropped.arena);
  // The slot table lived on the arena just reset, so a new zeroed one is pushed before the
  // generation takes entries again.
  dropped.slots = push_array(dropped.arena, FcShapedEntry *, cache->slot_count);
  dropped.bytes = 0;
  dropped.count = 0;
  cache->young = dropped;
}

u64 fc_shaped_bytes(FcShapedCache *cache) { return cache ? cache->young.bytes + cache->old.bytes : 0; }

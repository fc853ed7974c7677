// UI state record and UI event lists.
#include "qor_core/ui/ui_core.h"
#define XXH_INLINE_ALL
#include "xxhash.h"

// Each thread has its own pointer, so a state set on one thread is not seen by another; a thread
// that has set none reads null.
static thread_local UiState *ui_thread_state = 0;

UiState *ui_state_get(void) { return ui_thread_state; }
void ui_state_set(UiState *state) { ui_thread_state = state; }

static u64 ui_hash_from_key_text(String8 text) {
  // Only the part from the first "###" on names the key, so that labels may differ.
  u64 at = str8_find(text, 0, str8_lit("###"), 0);
  // A text without the marker is hashed whole, while "Save###x" is hashed as "###x".
  if (at >= text.size) at = 0;
  return XXH3_64bits_withSeed(text.str + at, text.size - at, 0);
}

UiState *ui_state_create(void) {
  Arena *arena = arena_alloc();
  // The state lies in the arena it points to, as do its key table slots, so all of them share that
  // arena's lifetime.
  UiState *ui = push_struct(arena, UiState);
  ui->arena = arena;
  ui->external_interaction_key = ui_hash_from_key_text(str8_lit("###external_interaction_key###"));
  for (u32 i = 0; i < 2; i += 1) {
    ui->build_arenas[i] = arena_alloc();
    ui->frame_arenas[i] = arena_alloc();
  }
  u64 slot_counts[3] = {UI_KEY_TABLE0_SLOTS, UI_KEY_TABLE1_SLOTS, UI_KEY_TABLE2_SLOTS};
  for (u32 i = 0; i < 3; i += 1) {
    ui->key_tables[i].slot_count = slot_counts[i];
    ui->key_tables[i].slots = push_array(arena, UiKeySlot, slot_counts[i]);
  }
  UiLayoutDefaults *d = &ui->defaults;
  d->pref_width = UiSize{1, 250.f, 1.f};
  d->pref_height = UiSize{1, 30.f, 1.f};
  d->focus_index = (u32)-1;
  d->font_size = 24.f;
  d->text_alignment = 2;
  d->dpi = 96.f;
  return ui;
}

UiEventNode *ui_event_list_append(Arena *arena, UiEventList *list, UiEvent *event) {
  UiEventNode *node = push_struct(arena, UiEventNode);
  node->v = *event;
  // The struct copy above still points at the event's own text and paths; these two copies move
  // them into the arena, so the node does not depend on the caller's memory.
  node->v.text = str8_copy(arena, event->text);
  node->v.paths = str8_chain_deep_copy(arena, &event->paths);
  node->prev = list->last;
  if (list->last) list->last->next = node; else list->first = node;
  list->last = node;
  list->count += 1;
  return node;
}

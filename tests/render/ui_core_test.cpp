/*
 * Checks that a new UI state comes up with its interaction key, key tables and defaults filled in
 * and can be set and read back, and that appending an event stores its own copy of the text and
 * paths.
 */
#include <gtest/gtest.h>
#include "qor_core/ui/ui_core.h"
#define XXH_INLINE_ALL
#include "xxhash.h"

TEST(UiState, CreateSetsKeyTablesAndDefaults) {
  UiState *ui = ui_state_create();
  const char key_text[] = "###external_interaction_key###";
  // The hash covers the 30 visible characters and leaves out the closing NUL, which sizeof would
  // count as a 31st byte.
  EXPECT_EQ(ui->external_interaction_key, XXH3_64bits_withSeed(key_text, 30, 0));
  EXPECT_EQ(ui->key_tables[0].slot_count, 4096u);
  EXPECT_EQ(ui->key_tables[1].slot_count, 4096u);
  EXPECT_EQ(ui->key_tables[2].slot_count, 1024u);
  EXPECT_EQ(ui->key_tables[2].slots[1023].key, 0u);
  EXPECT_EQ(ui->defaults.pref_width.value, 250.f);
  EXPECT_EQ(ui->defaults.pref_height.value, 30.f);
  EXPECT_EQ(ui->defaults.focus_index, 0xffffffffu);
  EXPECT_EQ(ui->defaults.dpi, 96.f);
  ui_state_set(ui);
  EXPECT_EQ(ui_state_get(), ui);
  ui_state_set(0);
}

TEST(UiEvents, AppendCopiesTextAndPaths) {
  Arena *arena = arena_alloc();
  UiEventList list = {};
  char text[] = "é";
  char path[] = "C:\\x.txt";
  UiEvent e = {};
  e.kind = UiEventKind_Text;
  e.text = str8_cstring(text);
  str8_chain_append(arena, &e.paths, str8_cstring(path));
  UiEventNode *a = ui_event_list_append(arena, &list, &e);
  e.kind = UiEventKind_Press;
  e.text = str8_empty();
  UiEventNode *b = ui_event_list_append(arena, &list, &e);
  // Overwriting both source buffers after the appends exposes a node that merely points at them:
  // it would show 'x' and 'D' below instead of 0xC3 and 'C'.
  text[0] = 'x';
  path[0] = 'D';
  EXPECT_EQ(list.count, 2u);
  EXPECT_EQ(list.first, a);
  EXPECT_EQ(list.last, b);
  EXPECT_EQ(b->prev, a);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(a->v.text.size, 2u);
  EXPECT_EQ((u8)a->v.text.str[0], 0xC3);
  EXPECT_EQ(a->v.text.str[2], 0);              // NUL-terminated copy
  EXPECT_EQ(a->v.paths.first->string.str[0], 'C');
  EXPECT_EQ(b->v.kind, (u32)UiEventKind_Press);
  arena_destroy(arena);
}

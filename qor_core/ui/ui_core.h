// UI state of the UI thread and the UI event list built from each frame's window events.
#pragma once
#include "qor_core/base/base_inc.h"

enum : u32 {
  UI_KEY_TABLE0_SLOTS = 4096,
  UI_KEY_TABLE1_SLOTS = 4096,
  UI_KEY_TABLE2_SLOTS = 1024,
};

struct UiKeySlot {
  u64 key;
  u64 value;
};
struct UiKeyTable {
  u64 slot_count;
  UiKeySlot *slots;
};

struct UiSize {
  u32 kind;
  f32 value;
  f32 strictness;
};

// Defaults of the UI layout stacks, read by the UI code that owns them.
struct UiLayoutDefaults {
  void *parent_box;
  u64 flags[5];
  UiSize pref_width;          // {1, 250, 1}
  UiSize pref_height;         // {1, 30, 1}
  u64 child_axis[2];
  u32 focus_index;            // -1
  u64 more[7];
  String8 text;
  u64 pairs[3][2];
  u64 tail[2];
  u8 key[16];
  f32 font_size;              // 24
  u32 text_alignment;         // 2
  f32 dpi;                    // 96
  u64 zeros[9];
};

// One per UI thread, made by the application's start-up.
struct UiState {
  Arena *arena;
  u64 external_interaction_key;
  Arena *build_arenas[2];
  Arena *frame_arenas[2];
  UiKeyTable key_tables[3];
  UiLayoutDefaults defaults;
};

enum : u32 {
  UiEventKind_Null = 0,
  UiEventKind_Press = 1,
  UiEventKind_Release = 2,
  UiEventKind_Text = 3,
  UiEventKind_MouseMove = 6,
  UiEventKind_Scroll = 7,
  UiEventKind_FileDrop = 8,
};

struct UiEvent {
  u32 kind;
  u32 key;                    // KeyCode
  u32 modifiers;
  String8 text;               // UTF-8 of a text event's character
  String8Chain paths;         // dropped files
  Vec2F32 position;
  Vec2F32 delta;
  u64 timestamp_us;
};
struct UiEventNode {
  UiEventNode *next;
  UiEventNode *prev;
  UiEvent v;
};
struct UiEventList {
  UiEventNode *first;
  UiEventNode *last;
  u64 count;
};

UiState *ui_state_create(void);
// The calling thread's UI state (set by the application after ui_state_create).
UiState *ui_state_get(void);
void ui_state_set(UiState *state);
// Appends a deep copy of `event` (its text NUL-terminated, its paths copied).
UiEventNode *ui_event_list_append(Arena *arena, UiEventList *list, UiEvent *event);

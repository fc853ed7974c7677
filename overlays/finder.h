// Terminal finder: a full-window overlay listing every terminal (pane) of every
// session as a card with a live preview. Typing filters the cards (fuzzy text
// and agent-state tags), Enter or a second click jumps to a terminal, F2 renames
// it, Ctrl+W closes it, Ctrl+Enter opens a new one, and dragging a card into
// another session's strip moves the running terminal there. Two views: one
// strip of cards per session (the default) and a grid of up to three columns.
//
// The model (finder_model.cpp) builds the rows from the SessionManager; the
// layout and drawing (finder_draw.cpp) place and animate the cards and record
// the geometry the input handlers (finder_input.cpp) hit-test against; moving
// a terminal between sessions is finder_move.cpp. UI thread only; the record
// lives in the AppState and works in fixed buffers.
#pragma once
#include "session/session.h"
#include "session/shell_profiles.h"
#include "qor_core/ui/ui_text_field.h"

enum : u32 {
  FINDER_TAG_COUNT = 5,
  FINDER_SUGGESTIONS_MAX = 8,
  FINDER_ROWS_MAX = 256,
  FINDER_SLOTS_MAX = 256,
  FINDER_QUERY_CAPACITY = 128,     // 127 bytes and a NUL
  FINDER_RENAME_CAPACITY = 65,     // 64 bytes and a NUL
  FINDER_TITLE_CAPACITY = 128,
  FINDER_LINE_CAPACITY = 256,
  FINDER_SEARCH_CAPACITY = 1536,
  FINDER_BRANCH_CAPACITY = 64,
  FINDER_BRANCH_CACHE_MAX = 256,
  FINDER_STRIPS_MAX = 32,
};

// An agent-state tag the query can begin with ("@working", ...).
struct FinderTag {
  String8 token;           // with its at-sign
  String8 label;           // without it
  String8 description;
  u32 agent_state;         // the AgentState it selects
  u32 agents_only;         // 1: every pane running an agent, whatever its state
  Vec4F32 color;
};
extern const FinderTag finder_tags[FINDER_TAG_COUNT];

struct FinderQuery {
  u32 has_tag;             // the query begins with a known tag or synonym
  FinderTag tag;
  String8 rest;            // the text to match, into the query
  u32 rest_offset;
  u32 partial;             // an unknown at-sign token runs to the end: a tag being typed
  String8 partial_token;
};

// One listed terminal. title and line point into the row's own buffers and are
// set again after every sort.
struct FinderRow {
  u32 session_id, pane_id;
  s32 score;
  u64 last_output_us;
  u32 current;             // the focused pane of the active session
  u32 agent_kind, agent_state, unread_alerts;
  String8 title;
  String8 line;            // "session · folder · program" and the like
  String8 badge;           // the shell's badge text (constant text)
  Vec4F32 accent;
  u64 icon_texture;        // the matching shell profile's picture, 0 for none
  s32 icon_w, icon_h;
  FuzzyMatch match;
  char title_buffer[FINDER_TITLE_CAPACITY];
  char line_buffer[FINDER_LINE_CAPACITY];
  char search[FINDER_SEARCH_CAPACITY];
  u32 search_length;
};

// The animation of one terminal's card, kept across rebuilds.
struct FinderCardSlot {
  u32 session_id, pane_id;
  u32 placed;              // 0: put at its target the next time it is laid out
  f32 width;
  Spring width_spring;
  f32 height;
  Spring height_spring;
  Spring2 position;        // top-left corner in window pixels
  Spring appear;           // 0 invisible .. 1 shown
};

struct FinderSuggestion {
  FinderTag tag;
  RectF32 rect;
};

// One session's strip in the strip view.
struct FinderStrip {
  f32 offset, offset_min, offset_max;
  u32 placed;
  RectF32 rect;
};

// A branch looked up for a pane's folder; lookups read files, so each pane and
// folder is asked once while the finder is open.
struct FinderBranchEntry {
  u32 session_id, pane_id;
  u64 folder_hash;
  char branch[FINDER_BRANCH_CAPACITY];
  u32 length;
};

// What the finder asks of the window: the branch of a folder, a pane's live
// preview and a shell profile's picture. Missing entries do nothing.
struct FinderHooks {
  String8 (*branch_for_folder)(String8 folder, char buffer[FINDER_BRANCH_CAPACITY]);
  // Cells are drawn at least min_cell_height pixels high; what does not fit is cut.
  void (*draw_thumbnail)(RectF32 rect, Pane *pane, f32 opacity, f32 min_cell_height);
  void (*draw_profile_icon)(u64 texture, s32 width, s32 height, RectF32 rect, f32 alpha);
};

struct FinderState {
  u32 open;
  u32 swallow;                      // the next typed character is dropped (the one that opened the finder) unless a key press or a frame came first
  ShellProfileList *profiles;
  // The query field.
  u8 query[FINDER_QUERY_CAPACITY];
  u32 query_length;
  TextEditState query_edit;
  RectF32 tag_chip, tag_remove;
  u32 has_tag;
  FinderTag tag;
  // The tag suggestions.
  u32 suggestions_shown;
  s32 suggestion_selected;          // -1 for none
  FinderSuggestion suggestions[FINDER_SUGGESTIONS_MAX];
  u32 suggestion_count;
  RectF32 suggestion_list;
  // Renaming.
  u32 renaming;
  u32 rename_only;                  // ending the rename closes the finder
  u8 rename[FINDER_RENAME_CAPACITY];
  u32 rename_length;
  TextEditState rename_edit;
  u32 rename_session_id, rename_pane_id;
  Spring open_spring;               // the overlay's visibility
  Spring scroll;                    // target: wanted scroll; position: shown scroll (pixels)
  u32 selected;
  u32 view;                         // 0 session strips, 1 grid
  RectF32 view_buttons[2];
  // Press and drag of a card.
  u32 dragging, pressed;
  Vec2F32 press_at, grab_offset, press_card_size;
  u32 drag_session_id, drag_pane_id;
  u32 press_session_id, press_pane_id;
  u32 press_row;
  u32 press_was_selected;
  // Drop target, recomputed every frame of a drag.
  u32 drop_session_id, drop_index;
  Vec2F32 drop_gap;
  u32 drop_valid;
  // Column resize from a card's right edge.
  u32 resizing, resize_hovered;
  u32 resize_session_id, resize_pane_id, resize_column;
  f32 resize_press_x, resize_card_width, resize_column_width, resize_panel_height;
  // Rows and card slots.
  FinderRow rows[FINDER_ROWS_MAX];
  u32 row_count;
  FinderCardSlot slots[FINDER_SLOTS_MAX];
  u32 slot_count;
  // Layout of the last drawing.
  RectF32 card_area;
  f32 card_width, card_height, row_pitch, max_scroll;
  u32 grid_columns;
  FinderStrip strips[FINDER_STRIPS_MAX];
  // Dragging a strip sideways.
  u32 strip_drag, strip_drag_index;
  f32 strip_grab_x, strip_grab_offset;
  // The terminal whose card flies back into its pane while the finder closes.
  u32 origin_session_id, origin_pane_id;
  u32 returning;
  FinderBranchEntry branches[FINDER_BRANCH_CACHE_MAX];
  u32 branch_count;
  FinderHooks hooks;
  u32 backdrop_plain;               // set by the window: nothing but a flat background lies behind the overlay
};

//- Text rules (finder_text.cpp), pure

// The tag, the rest and whether a tag is being typed.
FinderQuery finder_parse_query(String8 query);
// 1 when the finder may look up a branch for this folder: a drive path, or a
// path on a WSL share; never another machine's share or a device path.
b32 finder_branch_path_allowed(String8 folder);
// 1 when `text` begins with `prefix`, ASCII case-insensitive.
b32 finder_begins_nocase(String8 text, String8 prefix);
// The longest prefix of at most `max` bytes that ends on a character boundary.
u64 finder_fit_utf8(String8 text, u64 max);
// Appends as much of `piece` as fits in whole characters; the buffer stays NUL-terminated.
void finder_append(char *buffer, u32 capacity, u32 *length, String8 piece);

//- Model (finder_model.cpp)

// Zeroes the record and sets its springs (start-up).
void finder_init(FinderState *finder);
void finder_apply_tag(FinderState *finder, SessionManager *mgr, String8 token);
void finder_remove_tag(FinderState *finder, SessionManager *mgr);
void finder_add_row(FinderState *finder, Session *session, Pane *pane, const FinderQuery *query, String8 raw_query,
                    u32 active_session_id, u32 focused_pane_id);
// Rebuilds rows, suggestions and the selection from the sessions. Every edit of
// the query and every change the finder makes to the terminals ends here.
void finder_refresh(FinderState *finder, SessionManager *mgr);
void finder_open(FinderState *finder, SessionManager *mgr, ShellProfileList *profiles);
void finder_begin_rename(FinderState *finder);
void finder_close(FinderState *finder);
// The slot of a terminal, made (zeroed, at the end) when missing; null when full.
FinderCardSlot *finder_card_slot(FinderState *finder, u32 session_id, u32 pane_id);
// The row index of a terminal, or -1.
s32 finder_row_index(FinderState *finder, u32 session_id, u32 pane_id);
// The query and rename fields as text fields.
TextField finder_query_field(FinderState *finder);
TextField finder_rename_field(FinderState *finder);
// Sets the query text (cut to 127 bytes on a character boundary), caret at its end, undo cleared.
void finder_set_query(FinderState *finder, String8 text);
// 1 while open or fading.
b32 finder_visible(const FinderState *finder);
// The finder fades in or out, scrolls, or a card has not reached its place.
b32 finder_is_animating(const FinderState *finder);

//- Layout and drawing (finder_draw.cpp)

void finder_animate(FinderState *finder, SessionManager *mgr, f32 dt);
void finder_draw(FinderState *finder, SessionManager *mgr, RectF32 rect, const Theme *theme, FontTag font, FontTag icon_font,
                 f32 s, f32 time, Vec2F32 pointer);
void finder_draw_card(FinderState *finder, SessionManager *mgr, const FinderRow *row, RectF32 card, b32 selected,
                      const Theme *theme, FontTag font, FontTag icon_font, f32 s, f32 opacity, Vec2F32 pointer);
f32 finder_card_width(Session *session, const FinderRow *row, f32 card_height, f32 s);
void finder_scroll_to_selected(FinderState *finder, SessionManager *mgr);
// Grid columns for a card area width: floor(w / 346 s), within 1..3.
u32 finder_grid_columns(f32 area_width, f32 s);

//- Input (finder_input.cpp)

b32 finder_key(FinderState *finder, SessionManager *mgr, u32 key, b32 ctrl, b32 alt, b32 shift);
void finder_char(FinderState *finder, SessionManager *mgr, u32 codepoint);
void finder_wheel(FinderState *finder, SessionManager *mgr, Vec2F32 pointer, Vec2F32 delta, b32 shift);
void finder_mouse(FinderState *finder, SessionManager *mgr, Vec2F32 pointer, b32 press, b32 release, RectF32 rect, f32 s);
void finder_focus_selected(FinderState *finder, SessionManager *mgr);
// Jumps to the selected terminal: its session becomes active, the pane focused,
// and the finder closes with its card flying back.
void finder_jump_selected(FinderState *finder, SessionManager *mgr);

//- Moving a terminal (finder_move.cpp)

// Moves pane `pane_id` of session `source_id` into session `target_id`, in a new
// column at `column_index` (after the last column when beyond it). Within one
// session it moves the pane's column to that index. Returns the pane's id in the
// target, 0 when nothing moved (a full target: 32 panes or 16 panels).
u32 finder_move_pane(SessionManager *mgr, u32 source_id, u32 pane_id, u32 target_id, u32 column_index);
// The column a drop at strip position `card_index` (a count of the strip's
// cards, the dragged one left out) lands in: the column of the card the user
// dropped before, or the column count after the last card. Within the dragged
// card's own session, a drop right of its column counts one column less.
u32 finder_drop_column(FinderState *finder, SessionManager *mgr, u32 session_id, u32 card_index);

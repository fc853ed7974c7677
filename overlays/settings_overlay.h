// The Settings and Commands overlay: one centred panel with a search field and
// either the command palette or the settings rows, their widgets, number entry,
// text edit, the settings dropdown and hotkey capture. One SettingsUi lives in
// the AppState; the frame draws it every painted frame and offers it every event
// while it is open. UI thread only.
#pragma once
#include "overlays/popup_menu.h"
#include "overlays/settings_rows.h"
#include "app/app_keybindings.h"

enum : u32 {
  SettingsMode_Commands = 0,
  SettingsMode_Settings = 1,
  SETTINGS_SEARCH_CAPACITY = 128,
  SETTINGS_ENTRY_CAPACITY = 16,
  SETTINGS_EDIT_CAPACITY = 1024,
  SETTINGS_DROPDOWN_MAX = 256,
  SETTINGS_DROPDOWN_THEMES_ID = 999999,
  SETTINGS_DROPDOWN_SHADERS_ID = 999998,
  SETTINGS_DROPDOWN_REMOVE_ID = 999997,    // the answer that removes a remote server
};

struct SettingsOverlay {
  u32 open;
  u32 mode;
  u32 capturing;
  u32 capture_command;
  f32 capture_clock;
  u8 search[SETTINGS_SEARCH_CAPACITY];
  u32 search_length;
  TextEditState search_edit;
  u32 selected;
  f32 scroll;
  Spring scroll_spring;
  Spring fade, scale;
  u32 ensure_visible;
  u32 scrollbar_drag;
  f32 drag_start_y, drag_start_scroll;
  f32 hover_clock;
  s32 hovered;
  u32 views;   // counts the views put up (a mode opened, a search set by a command)
};

struct SettingsUi {
  SettingsOverlay overlay;
  u8 entry[SETTINGS_ENTRY_CAPACITY];
  u32 entry_length;
  TextEditState entry_edit;
  u32 entry_active;
  u8 edit[SETTINGS_EDIT_CAPACITY];
  u32 edit_length;
  TextEditState edit_edit;
  u32 edit_active;
  u32 slider_drag;
  u32 slider_row;
  u32 curve_drag;
  u32 curve_row;
  Vec4F32 curve_rect;
  PopupMenu dropdown;
  MenuItem dropdown_items[SETTINGS_DROPDOWN_MAX];
  // The remote server a remove row asks about, by id: the list may change
  // before the answer comes.
  u64 remove_server_id;
  char remove_question[160];
  f32 caret_clock;            // the window's animation clock, set before each draw: the caret blinks with it
  // What the last draw saw, for the window's idle decision.
  Vec2F32 mouse;
  u32 animating;
  // When the overlay last opened or closed (os_now_us), until its springs settle: the
  // draw that finds them settled logs how long that took ("[palette]" or "[settings]").
  u64 toggled_us;
  b32 settle_pending;
  SettingsSource *source;
  KeyBindingTable *bindings;
};

// Start-up: springs and the record zeroed; `source` and `bindings` are kept.
void settings_ui_init(SettingsUi *ui, SettingsSource *source, KeyBindingTable *bindings);
// Commands 35 and 36: open in a mode, switch modes, or close when already open in it.
void settings_toggle_mode(SettingsUi *ui, u32 mode);
// Command 49: Settings filtered to the "Default Shell" row.
void settings_open_default_shell(SettingsUi *ui);
void settings_close(SettingsUi *ui);
b32 settings_is_visible(SettingsUi *ui);

// Geometry shared by drawing and input (full size, not the animated scale).
struct SettingsLayout {
  f32 s;
  Vec4F32 panel, close, search, list, footer;
  f32 row_h;
  u32 count;
  f32 max_scroll;
};
SettingsLayout settings_layout(SettingsUi *ui, Vec4F32 window, f32 s, f32 scale);

// The widget rectangles of one settings row whose box is `box`.
struct SettingsRowGeometry {
  Vec4F32 widget;
  Vec4F32 minus, value, plus;     // stepper zones
  Vec4F32 reset;
  f32 text_right;                  // where the title's space ends
  f32 value_label_x;               // the percent label left of the width slider
};
SettingsRowGeometry settings_row_geometry(SettingRow *row, Vec4F32 box, f32 s, FontTag text_font);

b32 settings_handle_event(SettingsUi *ui, WindowEvent *e, Vec4F32 window, f32 s, OverlayFonts fonts);
void settings_open_choice_dropdown(SettingsUi *ui, SettingRow *row, Vec4F32 anchor);
void settings_draw(SettingsUi *ui, Vec4F32 window, f32 s, f32 dt, const Theme *t, OverlayFonts fonts, Vec2F32 mouse);

// Hotkey capture of one key press for `command` in `table`: 0 ignored (the
// capture goes on), 1 the capture ended. Saves through the host when it changed
// the table (and when Backspace or Delete asked for a removal).
enum : u32 {
  Capture_Ignored = 0,
  Capture_Ended = 1,
  Capture_Refused = 2,
};
u32 settings_capture_key(KeyBindingTable *table, u32 command, u32 modifiers, u32 key);

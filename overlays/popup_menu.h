// PopupMenu: the one popup of every menu and dropdown (context menus, launcher,
// settings dropdowns). The caller owns the rows and keeps them unchanged while
// the popup is open; a chosen row is handed back as a copy. UI thread only.
#pragma once
#include "overlays/overlay_paint.h"
#include "qor_core/ui/ui_spring.h"
#include "qor_core/win32/window_manager/wm_window.h"

enum : u32 {
  POPUP_ROW_MAX = 256,
  POPUP_FILTER_CAPACITY = 64,
  POPUP_FILTER_AUTO_ROWS = 6,     // more rows than this always show the filter
};

enum : u32 {
  MenuKind_Item = 0,
  MenuKind_CheckItem = 1,
  MenuKind_Separator = 2,
  MenuKind_Header = 3,
  MenuKind_Submenu = 4,
};

struct MenuItem {
  u32 kind;
  String8 label;
  String8 description;
  String8 shortcut;
  String8 icon;
  Vec4F32 icon_colour;          // used when its alpha is above 0
  u64 icon_texture;             // a shell picture, 0 none
  s32 icon_width, icon_height;
  u32 badge;                    // draw the icon text as a badge
  u32 id;                       // given back to the caller (0: nothing to do); the menus put a CommandId here
  u32 arg;                      // the caller's argument for the id (a profile index)
  void *context;
  u32 checked;
  u32 disabled;
  u32 danger;
  u32 label_mode;               // 0 the popup's default, 1 scrolling while hovered, 2 clipped
  u32 right_button;             // set only in a copy handed back for a right-button press
};

struct PopupMenu {
  u32 open;
  Vec2F32 anchor;
  Vec4F32 anchor_rect;
  u32 anchor_is_rect;
  f32 width, height;            // logical pixels
  MenuItem *rows;
  u32 row_count;
  u32 filter_shown;
  u8 filter[POPUP_FILTER_CAPACITY];
  u32 filter_length;
  TextEditState filter_edit;
  s32 selected, hovered;
  Vec2F32 last_hover_point;
  f32 scroll_target, max_scroll;
  Spring scroll;
  u32 ensure_visible;
  u32 scrollbar_drag;
  f32 drag_start_y, drag_start_scroll;
  f32 age;
  u32 default_label_mode;
  f32 hover_time;
  s32 hover_time_row;
  Spring fade, scale;
  FontTag text_font;            // the font the rows are drawn with (set by each draw); sizes the popup
  // Written by each draw (and by popup_layout).
  Vec4F32 rect, list_rect;
  u32 opened_upward, pushed_left;
};

void popup_init(PopupMenu *p);
void popup_open(PopupMenu *p, Vec2F32 anchor, MenuItem *rows, u32 count, b32 filter_shown, f32 width, f32 height);
void popup_close(PopupMenu *p);
b32 popup_is_visible(PopupMenu *p);
// The visible rows; returns their number (at most POPUP_ROW_MAX).
u32 popup_filter(PopupMenu *p, MenuItem **out);
b32 popup_shows_filter(PopupMenu *p);
f32 popup_row_height(const MenuItem *row, f32 s);
// The width a row needs to show its label, description and shortcut whole in `font`.
f32 popup_row_width(const MenuItem *row, FontTag font, f32 s);
// Places the popup inside `area` (margin 8 s) against its anchor: rect, list rect,
// upward and pushed-left flags, maximum scroll.
void popup_layout(PopupMenu *p, Vec4F32 area, f32 s);
// 1 when the event was consumed; a chosen row is copied to `chosen` (id 0 when none).
b32 popup_handle_event(PopupMenu *p, WindowEvent *e, f32 s, MenuItem *chosen);
void popup_draw(PopupMenu *p, Vec4F32 area, const Theme *t, OverlayFonts fonts, f32 dt, f32 s);

// Drawing of the sidebar's Files tab (sidebar_files_draw.cpp), through the
// chrome text table so that it builds and is checked natively.
#pragma once
#include "agents/sidebar.h"
#include "appearance/theme.h"

struct FilesPanelFonts {
  FontTag text;                         // rows, path, filter, count line
  FontTag title;                        // "Files"
  FontTag icon;
};

// Draws the tab inside the sidebar rectangle, records the rows' height and
// clamps the sidebar's list scroll; returns the footer hint for the sidebar's
// footer line.
String8 files_panel_draw(SidebarState *sb, RectF32 sidebar, f32 s, Vec2F32 pointer, const Theme *theme, FilesPanelFonts fonts);
// The footer hint alone: the hovered header control's name, else the status,
// else what the list says about itself.
String8 files_panel_hint(SidebarState *sb, RectF32 sidebar, f32 s, Vec2F32 pointer);

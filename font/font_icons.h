// The icons of the embedded icon font (Phosphor Icons, regular weight, 2.1) that
// the menus and the launcher draw beside their rows. Every icon the program draws
// comes from that font (or from the built-in pictures), never from a system icon
// font: Wine has none, and older Windows 10 builds lack Segoe Fluent Icons.
#pragma once
#include "qor_core/base/base_inc.h"

enum : u32 {
  FontIcon_Plus = 0xE3D4,              // plus
  FontIcon_Copy = 0xE1CA,              // copy
  FontIcon_Columns = 0xE546,           // columns: a split side by side
  FontIcon_Rows = 0xE5A2,              // rows: a split one above the other
  FontIcon_Pencil = 0xE3B4,            // pencil-simple
  FontIcon_Close = 0xE4F6,             // x
  FontIcon_OpenOut = 0xE5DE,           // arrow-square-out
  FontIcon_Link = 0xE2E2,              // link
  FontIcon_ClipboardText = 0xE198,     // clipboard-text
  FontIcon_Image = 0xE2CA,             // image
  FontIcon_Eraser = 0xE21E,            // eraser
  FontIcon_Gear = 0xE272,              // gear-six
  FontIcon_Command = 0xE1C4,           // command
  FontIcon_Info = 0xE2CE,              // info
  FontIcon_CloseSquare = 0xE4FA,       // x-square: close the other tabs
  FontIcon_ArrowLineRight = 0xE064,    // arrow-line-right: close the tabs to the right
  FontIcon_SelectionDashed = 0xE3F2,   // a dashed frame: select all
  FontIcon_ArrowsOut = 0xE0A2,         // arrows-out: full screen
};

// The menu icons above, for the check that the embedded font has each of them.
inline constexpr u32 font_icons_menu[] = {
  FontIcon_Plus, FontIcon_Copy, FontIcon_Columns, FontIcon_Rows, FontIcon_Pencil, FontIcon_Close,
  FontIcon_OpenOut, FontIcon_Link, FontIcon_ClipboardText, FontIcon_Image, FontIcon_Eraser, FontIcon_Gear,
  FontIcon_Command, FontIcon_Info, FontIcon_CloseSquare, FontIcon_ArrowLineRight, FontIcon_SelectionDashed,
  FontIcon_ArrowsOut,
};

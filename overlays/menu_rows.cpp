#include "overlays/menu_rows.h"
#include "app/app_keybindings.h"
#include "font/font_icons.h"

static void menu_hint(char *buffer, u32 command) {
  buffer[0] = 0;
  if (!command) return;
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 text = keybind_shortcut_text(scope.arena, command);
  u64 n = min_of(text.size, (u64)MENU_HINT_CAPACITY - 1);
  if (n) memcpy(buffer, text.str, n);
  buffer[n] = 0;
  arena_scope_end(scope);
}

struct MenuRowSpec {
  u32 kind;
  const char *label;
  u32 command;          // whose binding is the hint
  u32 icon;             // a FontIcon code point; 0 none
  u32 id;
};

static u32 menu_fill(MenuItem *rows, char (*hints)[MENU_HINT_CAPACITY], char (*icons)[MENU_ICON_CAPACITY], const MenuRowSpec *spec,
                     u32 count, u32 start) {
  for (u32 i = 0; i < count; i += 1) {
    MenuItem *row = &rows[start + i];
    memset(row, 0, sizeof(*row));
    row->kind = spec[i].kind;
    row->label = str8_cstring(spec[i].label);
    u32 icon_length = spec[i].icon ? utf8_encode_one((u8 *)icons[start + i], spec[i].icon) : 0;
    icons[start + i][icon_length] = 0;
    row->icon = str8((const u8 *)icons[start + i], icon_length);
    row->id = spec[i].id;
    menu_hint(hints[start + i], spec[i].command);
    row->shortcut = str8_cstring(hints[start + i]);
  }
  return start + count;
}

u32 menu_tab_rows_build(MenuRows *m) {
  static const MenuRowSpec rows[] = {
    {MenuKind_Item, "New Tab to Right", 20, FontIcon_Plus, MenuId_Tab_New},
    {MenuKind_Item, "Duplicate Tab", 0, FontIcon_Copy, MenuId_Tab_Duplicate},
    {MenuKind_Item, "Split Vertical", 17, FontIcon_Columns, MenuId_Tab_SplitVertical},
    {MenuKind_Item, "Split Horizontal", 18, FontIcon_Rows, MenuId_Tab_SplitHorizontal},
    {MenuKind_Item, "Rename Tab...", 23, FontIcon_Pencil, MenuId_Tab_Rename},
    {MenuKind_Separator, "", 0, 0, 0},
    {MenuKind_Item, "Close Tab", 21, FontIcon_Close, MenuId_Tab_Close},
    {MenuKind_Item, "Close Other Tabs", 0, FontIcon_CloseSquare, MenuId_Tab_CloseOthers},
    {MenuKind_Item, "Close Tabs to Right", 0, FontIcon_ArrowLineRight, MenuId_Tab_CloseRight},
  };
  return menu_fill(m->context, m->context_hints, m->context_icons, rows, array_count(rows), 0);
}

u32 menu_terminal_rows_build(MenuRows *m, b32 over_link, b32 has_selection) {
  static const MenuRowSpec link[] = {
    {MenuKind_Item, "Open Link", 0, FontIcon_OpenOut, MenuId_Term_OpenLink},
    {MenuKind_Item, "Copy Link Address", 0, FontIcon_Link, MenuId_Term_CopyLink},
    {MenuKind_Separator, "", 0, 0, 0},
  };
  static const MenuRowSpec rows[] = {
    {MenuKind_Item, "Copy", 41, FontIcon_Copy, MenuId_Term_Copy},
    {MenuKind_Item, "Paste", 42, FontIcon_ClipboardText, MenuId_Term_Paste},
    {MenuKind_Item, "Paste Image", 43, FontIcon_Image, MenuId_Term_PasteImage},
    {MenuKind_Separator, "", 0, 0, 0},
    {MenuKind_Item, "Select All", 0, FontIcon_SelectionDashed, MenuId_Term_SelectAll},
    {MenuKind_Item, "Clear Buffer", 44, FontIcon_Eraser, MenuId_Term_Clear},
    {MenuKind_Separator, "", 0, 0, 0},
    {MenuKind_Item, "Split Vertical", 17, FontIcon_Columns, MenuId_Term_SplitVertical},
    {MenuKind_Item, "Split Horizontal", 18, FontIcon_Rows, MenuId_Term_SplitHorizontal},
    {MenuKind_Item, "Toggle Fullscreen", 33, FontIcon_ArrowsOut, MenuId_Term_Fullscreen},
  };
  u32 n = 0;
  if (over_link) {
    n = menu_fill(m->context, m->context_hints, m->context_icons, link, array_count(link), 0);
    // Opening a link is a click with Ctrl, not a key binding.
    strcpy(m->context_hints[0], "Ctrl+Click");
    m->context[0].shortcut = str8_cstring(m->context_hints[0]);
  }
  u32 copy = n;
  n = menu_fill(m->context, m->context_hints, m->context_icons, rows, array_count(rows), n);
  m->context[copy].disabled = !has_selection;
  return n;
}

u32 menu_launcher_rows_build(MenuRows *m, ShellProfileList *profiles, const MenuRemoteServer *servers, u32 server_count) {
  u32 n = 0;
  MenuItem *rows = m->launcher;
  memset(&rows[n], 0, sizeof(MenuItem));
  m->launcher_hints[n][0] = 0;
  rows[n].kind = MenuKind_Header;
  rows[n++].label = str8_lit("Local");
  for (u32 i = 0; profiles && i < profiles->count && n < 60; i += 1) {
    ShellProfile *p = &profiles->profiles[i];
    MenuItem *row = &rows[n++];
    memset(row, 0, sizeof(*row));
    row->label = p->name;
    row->shortcut = p->shortcut;
    row->icon = p->badge;
    row->icon_colour = p->accent;
    row->icon_texture = p->icon;
    row->icon_width = (s32)p->icon_w;
    row->icon_height = (s32)p->icon_h;
    row->badge = p->icon == 0;
    row->id = MenuId_Launcher_Profile + i;
  }
  for (u32 s = 0; servers && s < server_count && n < 60; s += 1) {
    const MenuRemoteServer *server = &servers[s];
    if (!server->shell_count) continue;
    MenuItem *header = &rows[n++];
    memset(header, 0, sizeof(*header));
    header->kind = MenuKind_Header;
    header->label = server->name;
    for (u32 i = 0; i < server->shell_count && i < MENU_REMOTE_SHELLS && n < MENU_LAUNCHER_ROWS; i += 1) {
      MenuItem *row = &rows[n++];
      memset(row, 0, sizeof(*row));
      row->label = server->shells[i];
      row->description = str8_lit("Remote server");
      row->icon = str8_lit("TERM");
      row->badge = 1;
      row->id = MenuId_Launcher_Remote + i;
      row->context = server->context;
    }
  }
  if (n <= 63) {
    memset(&rows[n], 0, sizeof(MenuItem));
    rows[n++].kind = MenuKind_Separator;
  }
  static const MenuRowSpec fixed[] = {
    {MenuKind_Item, "Settings", 36, FontIcon_Gear, MenuId_Launcher_Settings},
    {MenuKind_Item, "Command palette", 35, FontIcon_Command, MenuId_Launcher_Palette},
    {MenuKind_Item, "About", 50, FontIcon_Info, MenuId_Launcher_About},
  };
  for (u32 i = 0; i < array_count(fixed) && n < MENU_LAUNCHER_ROWS; i += 1) n = menu_fill(rows, m->launcher_hints, m->launcher_icons, &fixed[i], 1, n);
  return n;
}

u32 menu_link_hold(char *buffer, u32 capacity, String8 link) {
  if (!link.size || link.size >= capacity) return 0;
  memcpy(buffer, link.str, link.size);
  buffer[link.size] = 0;
  return (u32)link.size;
}

u32 menu_tabs_to_close(Panel *panel, u32 pane_id, u32 item_id, u32 *out, u32 capacity) {
  if (!panel) return 0;
  s32 at = -1;
  for (u32 i = 0; i < panel->pane_count; i += 1) {
    if (panel->pane_ids[i] == pane_id) at = (s32)i;
  }
  u32 n = 0;
  for (u32 i = 0; i < panel->pane_count && n < capacity && n < 64; i += 1) {
    if (item_id == MenuId_Tab_CloseOthers && panel->pane_ids[i] != pane_id) out[n++] = panel->pane_ids[i];
    if (item_id == MenuId_Tab_CloseRight && at >= 0 && (s32)i > at) out[n++] = panel->pane_ids[i];
  }
  return n;
}

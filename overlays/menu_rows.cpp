/*
 * Builds the rows of the tab, terminal and launcher menus in the arrays of a MenuRows record.
 * Command rows come from the command table through one shared filler that sorts them by slot; the
 * launcher puts local profiles and remote shells ahead of them. Hints and icons of command rows
 * point into buffers of the same record, so they last only until the next build. The tab and
 * terminal menus share the context rows, so building one replaces the other. Two helpers keep a
 * link's text and list the tabs a close command covers.
 */
#include "overlays/menu_rows.h"
#include "app/app_keybindings.h"
#include "font/font_icons.h"
#include <stdio.h>

// The shortcut text lives in a scratch arena, so it is copied out before the scope ends, cut to
// leave room for the terminator. No command or no shortcut gives an empty string.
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

// The rows of one menu from the command table, by slot, with a separator where
// the slot's group changes. The terminal menu's link group shows only over a link.
static u32 menu_fill_commands(MenuItem *rows, char (*hints)[MENU_HINT_CAPACITY], char (*icons)[MENU_ICON_CAPACITY], u32 menu,
                              b32 with_links, u32 start, u32 capacity) {
  const CommandRow *picked[MENU_LAUNCHER_ROWS];
  u32 count = 0;
  for (u32 i = 0; i < command_table_count && count < MENU_LAUNCHER_ROWS; i += 1) {
    // Slot 0 keeps a command out of this menu. The slot divided by ten is its group: 21 and 23
    // belong together, 31 starts the next.
    u32 slot = command_table[i].menu_slot[menu];
    if (!slot || (menu == CommandMenu_Terminal && slot / 10 == COMMAND_MENU_LINK_GROUP && !with_links)) continue;
    u32 at = count++;
    // Insertion sort by slot: after 10 and 30, a 20 pushes 30 up one place. The strict comparison
    // keeps equal slots in table order.
    while (at > 0 && picked[at - 1]->menu_slot[menu] > slot) {
      picked[at] = picked[at - 1];
      at -= 1;
    }
    picked[at] = &command_table[i];
  }
  u32 n = start, group = 0;
  for (u32 i = 0; i < count && n < capacity; i += 1) {
    const CommandRow *command = picked[i];
    u32 row_group = command->menu_slot[menu] / 10;
    // Group 0 stands for no row yet, so the menu does not open with a separator.
    if (group && row_group != group) {
      memset(&rows[n], 0, sizeof(MenuItem));
      hints[n][0] = icons[n][0] = 0;
      rows[n++].kind = MenuKind_Separator;
      // The separator may have taken the last free row.
      if (n >= capacity) break;
    }
    group = row_group;
    MenuItem *row = &rows[n];
    memset(row, 0, sizeof(*row));
    row->kind = MenuKind_Item;
    row->label = str8_cstring(command->menu_label[0] ? command->menu_label : command->title);
    u32 icon_length = command->icon ? utf8_encode_one((u8 *)icons[n], command->icon) : 0;
    icons[n][icon_length] = 0;
    row->icon = str8((const u8 *)icons[n], icon_length);
    row->id = command->id;
    menu_hint(hints[n], command->id);
    // A command without a key binding shows the fixed hint from its table row instead.
    if (!hints[n][0]) snprintf(hints[n], MENU_HINT_CAPACITY, "%s", command->hint);
    row->shortcut = str8_cstring(hints[n]);
    n += 1;
  }
  // This is the index after the last row, with `start` included, not the number of rows added.
  return n;
}

u32 menu_tab_rows_build(MenuRows *m) {
  return menu_fill_commands(m->context, m->context_hints, m->context_icons, CommandMenu_Tab, 0, 0, MENU_CONTEXT_ROWS);
}

u32 menu_terminal_rows_build(MenuRows *m, b32 over_link, b32 has_selection) {
  u32 n = menu_fill_commands(m->context, m->context_hints, m->context_icons, CommandMenu_Terminal, over_link, 0, MENU_CONTEXT_ROWS);
  for (u32 i = 0; i < n; i += 1) {
    // Copy stays visible without a selection but is disabled, so the menu's rows keep their
    // places.
    if (m->context[i].id == Cmd_Clipboard_Copy) m->context[i].disabled = !has_selection;
  }
  return n;
}

u32 menu_launcher_rows_build(MenuRows *m, ShellProfileList *profiles, const MenuRemoteServer *servers, u32 server_count) {
  u32 n = 0;
  MenuItem *rows = m->launcher;
  memset(&rows[n], 0, sizeof(MenuItem));
  m->launcher_hints[n][0] = 0;
  rows[n].kind = MenuKind_Header;
  rows[n++].label = str8_lit("Local");
  // The header takes row 0, so at most 59 profiles fit before the limit of 60.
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
    row->id = Cmd_Launcher_Profile;
    // The index into the profile list, not the menu row, which is one higher because of the
    // header.
    row->arg = i;
  }
  for (u32 s = 0; servers && s < server_count && n < 60; s += 1) {
    const MenuRemoteServer *server = &servers[s];
    // A server with neither shells nor a notice gets no header, which would stand over nothing.
    if (!server->shell_count && !server->notice.size) continue;
    MenuItem *header = &rows[n++];
    memset(header, 0, sizeof(*header));
    header->kind = MenuKind_Header;
    header->label = server->name;
    if (server->notice.size && n < MENU_LAUNCHER_ROWS) {
      MenuItem *row = &rows[n++];
      memset(row, 0, sizeof(*row));
      row->label = server->notice;
      row->description = server->notice_help;
      row->icon = str8_lit("!");
      row->badge = 1;
      row->id = Cmd_None;   // opens nothing: the server is not Connected
      row->disabled = 1;
      row->context = server->context;
      // A notice takes the place of the server's shells, even if it has some.
      continue;
    }
    for (u32 i = 0; i < server->shell_count && i < MENU_REMOTE_SHELLS && n < MENU_LAUNCHER_ROWS; i += 1) {
      MenuItem *row = &rows[n++];
      memset(row, 0, sizeof(*row));
      row->label = server->shells[i];
      row->description = str8_lit("Remote server");
      row->icon = str8_lit("TERM");
      row->badge = 1;
      row->id = Cmd_Launcher_RemoteShell;
      // The index counts within this server only; the context is needed with it to tell which
      // server is meant.
      row->arg = i;
      row->context = server->context;
    }
  }
  if (n <= 63) {
    memset(&rows[n], 0, sizeof(MenuItem));
    rows[n++].kind = MenuKind_Separator;
  }
  n = menu_fill_commands(rows, m->launcher_hints, m->launcher_icons, CommandMenu_Launcher, 0, n, MENU_LAUNCHER_ROWS);
  return n;
}

// A link is kept whole or not at all: 8 bytes of capacity hold at most 7, as the terminator needs
// one. A refused link returns 0 and leaves the buffer as it was.
u32 menu_link_hold(char *buffer, u32 capacity, String8 link) {
  if (!link.size || link.size >= capacity) return 0;
  memcpy(buffer, link.str, link.size);
  buffer[link.size] = 0;
  return (u32)link.size;
}

// Copies the ids out, so the caller can close tabs without walking a list that changes. For tabs
// 4, 7, 9 and pane 7, closing the others gives 4 and 9, closing to the right gives 9.
u32 menu_tabs_to_close(Panel *panel, u32 pane_id, CommandId command, u32 *out, u32 capacity) {
  if (!panel) return 0;
  s32 at = -1;
  for (u32 i = 0; i < panel->pane_count; i += 1) {
    if (panel->pane_ids[i] == pane_id) at = (s32)i;
  }
  u32 n = 0;
  for (u32 i = 0; i < panel->pane_count && n < capacity && n < 64; i += 1) {
    if (command == Cmd_Tab_CloseOthers && panel->pane_ids[i] != pane_id) out[n++] = panel->pane_ids[i];
    // A pane that is not in the panel has no right side, so nothing is listed.
    if (command == Cmd_Tab_CloseRight && at >= 0 && (s32)i > at) out[n++] = panel->pane_ids[i];
  }
  return n;
}

// Pane input: keys to terminal bytes, the cell under the pointer, link hover and
// the mouse selection. UI thread only.
#pragma once
#include "velto_main/app_state.h"
#include "app/app_commands.h"

// Runs a command of the command table (or a remote-server id); `arg` is what a
// menu row passes (a profile or catalogue index, a server, Ctrl held).
void cmd_execute(CommandId id);
void cmd_execute_with(CommandId id, CommandArg arg);
// After a command or binding that may make another session active: the events
// left in this frame go to that session's workspace.
void app_follow_active_session(AppState *app);

struct AppShellChoice {
  String8 command;
  String8 folder;
};
// The default profile's command and folder, else the terminal layer's default shell.
AppShellChoice app_default_shell(AppState *app);
void app_pane_to_live_screen(Pane *pane);
void app_paste_text(Pane *pane, String8 text);
// Pastes at once, or asks first for several lines outside bracketed paste
// (when the configuration asks for it).
void app_paste_offer(AppState *app, Pane *pane, String8 text);
b32 app_paste_confirm_event(AppState *app, WindowEvent *e);
void app_paste_confirm_draw(AppState *app, Pane *pane, RectF32 r, f32 s);

void pane_send_key(Pane *pane, u32 key, b32 ctrl, b32 alt, b32 shift);
b32 pane_cell_at(Pane *pane, Vec2F32 point, f32 cell_w, f32 cell_h, s32 *col, s32 *row);
b32 pane_cell_at_clamped(Pane *pane, Vec2F32 point, f32 cell_w, f32 cell_h, s32 *col, s32 *row);
void pane_update_link_hover(Vec2F32 point, Arena *arena);
void pane_drag_selection(Vec2F32 point);
b32 keybind_dispatch(WindowEvent *event);

// Event routing of the frame: each window event goes, in list order, to the
// window-level reactions, the key bindings, the workspace's drags and tab
// strips, and last to the pane under the pointer or the focused pane.
#include "velto_main/app_agents.h"
#include "velto_main/app_files.h"
#include "velto_main/app_pane.h"
#include "workspace/pane_draw.h"
#include "qor_core/win32/window_manager/wm_win32.h"
#include "velto_main/app_services.h"
#include "velto_main/app_chrome.h"
#include "velto_main/app_overlays.h"
#include "velto_main/app_views.h"
#include "app/app_keybindings.h"
#include "app/app_key_encoding.h"
#include "app/app_wheel.h"
#include "terminal/conpty_session.h"
#include "terminal/surface.h"
#include "workspace/workspace_tabs.h"
#include <windows.h>
#include <shellapi.h>
#include <math.h>

// Routes each window event through a fixed chain of handlers, where the first one that takes the
// event usually ends the chain. app_route_event packs the event into a RouteContext, offers it to
// the overlays and side views, then switches on its kind to the route functions. A press stores
// what it started in AppPointerState or the Workspace, later moves act on that state, and the
// release finishes and clears it. Drags that may leave the window capture the mouse through this
// function, and the release, a lost focus or Esc gives the capture back.
void app_capture_mouse(WmWindow *window) {
  HWND hwnd = wm_hwnd_from_window(window);
  if (hwnd) SetCapture(hwnd);
}

// Writes to the focused pane only if its program has switched focus events on. A missing app or
// workspace is tolerated, so it can be called when neither exists yet.
void app_focus_report(b32 gained) {
  AppState *app = app_state;
  Pane *pane = app && app->workspace ? workspace_focused_pane(app->workspace) : 0;
  if (!pane || !pane->session || !pane->surface || !surface_focus_events_on(pane->surface)) return;
  String8 report = focus_report(gained);
  conpty_write_report(pane->session, report.str, (u32)report.size);
}

// A snapshot for one event, living on the stack of app_route_event. The modifiers are those
// recorded with the event, not the keys held when a handler runs. ws can be null until
// app_route_event has checked it, which matters to the close handling that runs earlier.
struct RouteContext {
  AppState *app;
  Workspace *ws;
  WindowEvent *e;
  Rng2F32 client;
  f32 scale;
  b32 ctrl, shift, alt;
};

// Closing the window hides it to the tray unless background_on_close is off;
// WM_QUIT (an event without a window) always asks to quit.
static void route_window_close(RouteContext *c) {
  if (c->e->window && c->app->config.background_on_close) {
    app_hide_to_tray(c->app->window);
    return;
  }
  app_quit_request(c->app, c->e->window ? QuitSource_WindowClose : QuitSource_SystemQuit);
}

// The modifier that moves and resizes panels with the mouse, by the configured mod_key.
static b32 route_move_modifier_held(RouteContext *c) {
  switch (c->app->config.mod_key) {
    case 0: return c->alt;
    // RouteContext carries no Windows key, so the live state of both keys is read; the high bit
    // means held down.
    case 1: return ((GetKeyState(VK_LWIN) | GetKeyState(VK_RWIN)) & 0x8000) != 0;
    case 2: return c->ctrl;
    default: return 0;
  }
}

// Holding Shift turns reporting off, which lets the user select text while a program tracks the
// mouse. A null pane gives 0, so callers can pass the result of a failed lookup.
static b32 route_report_conditions(RouteContext *c, Pane *pane) {
  return pane && pane->surface && pane->session && surface_mouse_tracking_on(pane->surface) && !c->shift;
}

// A mouse report at the pointer, relative to the pane's terminal origin.
static void route_mouse_report(RouteContext *c, Pane *pane, u32 button, b32 press, b32 release, b32 motion) {
  Panel *panel = workspace_find_panel(c->ws, pane->panel_id);
  RectF32 r = panel ? panel->content_rect : pane->target_rect;
  // The 6 and 4 are the text's inset from the pane's edge at scale 1. At scale 1.5, a pane
  // starting at x = 100 and a pointer at 200 give 200 - 109 = 91.
  f32 x = c->e->position.x - (r.x0 + 6 * c->scale), y = c->e->position.y - (r.y0 + 4 * c->scale);
  // Shift has no bit here because route_report_conditions already refuses reports while it is
  // held.
  u32 mods = (c->ctrl ? 2u : 0u) | (c->alt ? 4u : 0u);
  u8 buffer[64];
  u32 length = 0;
  // The encoder can succeed and still produce no bytes, for which nothing is written.
  if (surface_mouse_encode(pane->surface, x, y, c->app->font.cell_width, c->app->font.cell_height, button, press, release, motion,
                           mods, buffer, sizeof(buffer), &length) && length) {
    conpty_write_report(pane->session, buffer, length);
  }
}

static Vec4F32 route_window_rect(RouteContext *c) { return Vec4F32{c->client.p0.x, c->client.p0.y, c->client.p1.x, c->client.p1.y}; }

// Can still return null when no pane is hit and none is focused, so callers check the result.
static Pane *route_pane_under_pointer_or_focused(RouteContext *c) {
  Pane *pane = workspace_pane_at(c->ws, c->e->position);
  return pane ? pane : workspace_focused_pane(c->ws);
}

// The find bar's hover and clicks, on the body of its pane's panel; true when the bar took the pointer.
static b32 route_findbar_mouse(RouteContext *c, b32 pressed) {
  FindBarState *bar = &c->app->findbar;
  // A closed bar still takes part until its appear animation has nearly run out.
  if (!bar->open && bar->appear.position <= 0.01f) return 0;
  Pane *pane = workspace_find_pane(c->ws, bar->pane_id);
  if (!pane) return 0;
  if (pressed) {
    // A press counts only when the pane under the pointer is the bar's own. Plain hover skips this
    // test, so the bar also learns that the pointer has left it.
    Pane *under = workspace_pane_at(c->ws, c->e->position);
    if (!under || under->id != pane->id) return 0;
  }
  Panel *panel = workspace_find_panel(c->ws, pane->panel_id);
  RectF32 r = panel ? panel->content_rect : pane->target_rect;
  return findbar_mouse(bar, pane, r, c->scale, c->e->position, pressed);
}

// The position, link hover, find bar hover and cursor shape are updated on each move, even during
// a drag. After that the move goes to the first taker: an open popup, the settings, then whichever
// drag or press is in progress.
static void route_mouse_move(RouteContext *c, Arena *scratch) {
  AppPointerState *ptr = &c->app->pointer;
  ptr->position = c->e->position;
  pane_update_link_hover(c->e->position, scratch);
  route_findbar_mouse(c, 0);
  SidebarState *sb = &c->app->sidebar;
  RectF32 side = sidebar_rect(sb, rect_make(c->client.p0.x, c->client.p0.y, c->client.p1.x, c->client.p1.y), c->scale);
  // The first match decides the cursor, so the open sidebar wins over panes and dividers beneath
  // it. When app_finder_cursor returns true, no shape is set here.
  if (sb->open && rect_holds(side, c->e->position)) {
    b32 field = sb->tab == SidebarTab_Files && rect_holds(sidebar_files_header_layout(side, c->scale).filter, c->e->position);
    wm_set_cursor(field ? CursorShape_IBeam : CursorShape_Arrow);
  } else if (app_finder_cursor(c->app)) {
  } else if (ptr->link_active || c->app->preview.open) wm_set_cursor(CursorShape_Hand);
  else if (Divider *d = workspace_divider_at(c->ws, c->e->position)) wm_set_cursor(d->kind == Divider_Column ? CursorShape_WestEast : CursorShape_NorthSouth);
  else if (workspace_pane_at(c->ws, c->e->position)) wm_set_cursor(CursorShape_IBeam);
  else wm_set_cursor(CursorShape_Arrow);
  AppState *app = c->app;
  if (app->context_menu.open && popup_handle_event(&app->context_menu, c->e, c->scale, 0)) return;
  if (app->settings.overlay.open && settings_handle_event(&app->settings, c->e, route_window_rect(c), c->scale, app_overlay_fonts(app))) return;

  Workspace *ws = c->ws;
  // Each active drag returns after its update, so a move never feeds two of them.
  if (ws->tab_drag.state == 1) {
    tabs_drag_update(ws, c->e->position);
    return;
  }
  if (ws->divider_drag.active) {
    workspace_divider_drag_update(ws, ws->divider_drag.divider, c->e->position);
    return;
  }
  if (ws->drag_kind == WorkspaceDrag_PanelResize) {
    workspace_panel_resize_update(ws, ws->drag_id, c->e->position);
    return;
  }
  if (ws->drag_kind == WorkspaceDrag_PanelMove) {
    ws->drag_current = c->e->position;
    return;
  }
  if (ptr->pending_tab_pane_id) {
    f32 dx = c->e->position.x - ptr->pending_tab_point.x, dy = c->e->position.y - ptr->pending_tab_point.y;
    // A tab press becomes a drag only beyond 6 pixels, compared as squares: a move of (4, 4) gives
    // 32 and waits, (5, 4) gives 41 and starts. Small hand movements during a click therefore do
    // not tear the tab loose.
    if (dx * dx + dy * dy > 36) {
      tabs_drag_begin(ws, ptr->pending_tab_pane_id);
      app_capture_mouse(c->app->window);
      ptr->pending_tab_pane_id = 0;
      // The move that crossed the threshold is applied at once, so the drag starts at the pointer
      // and not at the press point.
      tabs_drag_update(ws, c->e->position);
    }
    return;
  }
  // Set by route_text_press, so moves extend the text selection until the release clears it.
  if (ptr->pressed_pane_id) {
    pane_drag_selection(c->e->position);
    return;
  }
  if (ptr->mouse_reporting_pane_id) {
    Pane *pane = workspace_find_pane(ws, ptr->mouse_reporting_pane_id);
    // The conditions are tested anew on each move, since the program may stop tracking or the user
    // may press Shift midway. The button is 1 because only a left press sets
    // mouse_reporting_pane_id.
    if (route_report_conditions(c, pane)) route_mouse_report(c, pane, 1, 0, 0, 1);
  }
}

// Overlays come first, then sideways scrolling of columns and tab strips, then the pane. In the
// pane the wheel becomes mouse reports, arrow keys or scrollback movement, depending on what its
// program has asked for.
static void route_wheel(RouteContext *c) {
  Workspace *ws = c->ws;
  f32 dy = c->e->delta.y;
  AppState *app = c->app;
  if (app->context_menu.open && popup_handle_event(&app->context_menu, c->e, c->scale, 0)) return;
  if (app->picker.open) {
    picker_wheel(&app->picker, dy);
    return;
  }
  if (app->settings.overlay.open && settings_handle_event(&app->settings, c->e, route_window_rect(c), c->scale, app_overlay_fonts(app))) return;
  if (app_wheel_scroll_columns(ws, c->shift, c->e->delta)) return;
  if (tabs_wheel(ws, c->e->position, c->e->delta)) return;
  Pane *pane = route_pane_under_pointer_or_focused(c);
  if (!pane || !pane->surface) return;
  b32 reverse = c->app->config.reverse_wheel != 0;
  // The remainder is the pane's own: no other pane's wheel adds to it.
  f32 *acc = &pane->wheel_remainder;
  *acc += dy;
  if (route_report_conditions(c, pane)) {
    // One report goes out per full notch of 120 units, and the rest waits for the next event. A
    // remainder of -30 plus a delta of -100 gives -130: one report for up, with -10 left over.
    while (fabsf(*acc) >= 120) {
      b32 up = *acc < 0;
      if (reverse) up = !up;
      route_mouse_report(c, pane, up ? 4 : 5, 1, 0, 0);
      *acc += *acc < 0 ? 120 : -120;
    }
    return;
  }
  // On the alternate screen the wheel is turned into arrow keys, three per notch, so pagers and
  // editors scroll.
  if ((pane->surface)->alternate) {
    while (fabsf(*acc) >= 120) {
      b32 up = *acc < 0;
      if (reverse) up = !up;
      const char *keys = up ? "\x1bOA\x1bOA\x1bOA" : "\x1bOB\x1bOB\x1bOB";
      // Three sequences of three bytes each make 9; the length must change with the strings.
      // Without a session the notch is still used up, so it cannot pile up.
      if (pane->session) conpty_write(pane->session, (const u8 *)keys, 9);
      *acc += *acc < 0 ? 120 : -120;
    }
    return;
  }
  s32 rows = 0;
  // A row takes 40 units, so a notch of 120 moves three rows. A delta of -100 gives two rows back
  // into history and leaves -20.
  while (fabsf(*acc) >= 40) {
    if (*acc < 0) {
      rows += 1;
      *acc += 40;
    } else {
      rows -= 1;
      *acc -= 40;
    }
  }
  if (rows) {
    if (reverse) rows = -rows;
    surface_scroll_by(pane->surface, rows);
    // Position and target are set together and the velocity is cleared, so the view jumps with the
    // wheel without easing. The offset is read back from the surface after the scroll, not worked
    // out from rows.
    pane->smooth_scroll.position = pane->smooth_scroll.target = (f32)(pane->surface)->rows_scrolled_back;
    pane->smooth_scroll.velocity = 0;
    ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
    app_files_wheel_scrolled(c->app, c->e, scope.arena);
    arena_scope_end(scope);
  }
}

// Focus moves to the receiving pane before the paste, even when the drop holds no usable path.
static void route_file_drop(RouteContext *c) {
  Pane *pane = route_pane_under_pointer_or_focused(c);
  if (!pane || !pane->session) return;
  workspace_focus_pane(c->ws, pane->panel_id, pane->id);
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8Chain parts = {};
  for (String8ChainNode *n = c->e->paths.first; n; n = n->next) {
    // The search yields an index below the size only if a space was found. Such paths are quoted
    // so the shell sees one argument: a b.txt and c.txt become "a b.txt" c.txt.
    b32 space = str8_find(n->string, 0, str8_lit(" "), 0) < n->string.size;
    str8_chain_append(scope.arena, &parts, space ? str8_printf(scope.arena, "\"%.*s\"", str8_varg(n->string)) : n->string);
  }
  String8JoinParts join = {str8_empty(), str8_lit(" "), str8_empty()};
  String8 text = str8_chain_join(scope.arena, &parts, &join);
  if (text.size) {
    // The pane leaves its scrollback first, so the user sees the pasted text arrive.
    app_pane_to_live_screen(pane);
    app_paste_text(pane, text);
  }
  arena_scope_end(scope);
}

// Finishes whatever the press began. A workspace drag ends the function early, so its release is
// neither reported to the program nor taken as the end of a selection.
static void route_release(RouteContext *c) {
  AppState *app = c->app;
  Workspace *ws = c->ws;
  AppPointerState *ptr = &app->pointer;
  // A slider, curve or scrollbar drag of the settings ends with any left release.
  if (c->e->key == Key_LeftMouseButton && app->settings.overlay.open) {
    settings_handle_event(&app->settings, c->e, route_window_rect(c), c->scale, app_overlay_fonts(app));
  }
  ws->close_key_repeat[0] = 0;
  if (ws->drag_kind != WorkspaceDrag_None || ws->divider_drag.active) {
    // The drops come before the reset because they work from the drag state in ws. Resizes and
    // dividers need no drop: their moves were applied as they came.
    if (ws->drag_kind == WorkspaceDrag_Tab || ws->tab_drag.state == 1) tabs_drop(ws);
    if (ws->drag_kind == WorkspaceDrag_PanelMove) workspace_drop_panel_swap(ws, c->e->position);
    workspace_drag_reset(ws);
    ReleaseCapture();
    ptr->pending_tab_pane_id = 0;
    ptr->pressed_pane_id = 0;
    return;
  }
  u32 key = c->e->key;
  if (key == Key_LeftMouseButton) {
    // Read before the flags are cleared below; otherwise copy_on_select would never see a finished
    // selection.
    b32 copy = app->config.copy_on_select && ptr->selection_made;
    workspace_drag_reset(ws);
    if (copy) cmd_execute(Cmd_Clipboard_Copy);
    ptr->word_selected_pane_id = ptr->drag_selecting_pane_id = ptr->pending_tab_pane_id = 0;
    ptr->pressed_pane_id = 0;
    ptr->dragging = 0;
    ptr->selection_made = 0;
  }
  if (key == Key_RightMouseButton) return;
  if (key == Key_LeftMouseButton || key == Key_MiddleMouseButton) {
    Pane *pane = workspace_pane_at(ws, c->e->position);
    // A release outside all panes goes to the pane that took the press, so its program does not
    // believe the button is still down.
    if (!pane) pane = workspace_find_pane(ws, ptr->mouse_reporting_pane_id);
    if (route_report_conditions(c, pane)) route_mouse_report(c, pane, key == Key_LeftMouseButton ? 1 : 3, 0, 1, 0);
  }
  // Cleared last, since the lookup above still needs it.
  if (key == Key_LeftMouseButton) ptr->mouse_reporting_pane_id = 0;
}

// The link at the pointer in a pane: the hovered one, else the one under the cell.
static String8 route_link_at(RouteContext *c, Pane *pane, Arena *arena) {
  AppPointerState *ptr = &c->app->pointer;
  if (ptr->link_active && ptr->link_pane_id == pane->id && ptr->link_length) return str8((const u8 *)ptr->link_text, ptr->link_length);
  s32 col = 0, row = 0;
  String8 text = {};
  u32 start = 0, end = 0;
  // The cell's row counts from the top of the view, so the scrolled-back rows are subtracted: row
  // 3 with 10 rows scrolled back becomes -7, a row of the history.
  if (pane->surface && c->app->config.url_detection &&
      pane_cell_at(pane, c->e->position, c->app->font.cell_width, c->app->font.cell_height, &col, &row) &&
      surface_link_at(pane->surface, (u32)col, row - (pane->surface)->rows_scrolled_back, arena, &text, &start, &end)) {
    return text;
  }
  return str8_empty();
}

// Title-bar buttons: the sidebar's button is handled before this (app_agents_press),
// so a press left on it does nothing here; then minimise, maximise, close.
static b32 route_title_button_press(RouteContext *c) {
  AppState *app = c->app;
  Vec2F32 pos = c->e->position;
  TitlebarButtons *b = &app->title_buttons;
  // A rectangle without height is never hit, which covers buttons that are not laid out. The right
  // and bottom edges are excluded, so buttons that touch cannot both match.
  auto inside = [&](Rng2F32 r) { return r.p1.y > r.p0.y && pos.x >= r.p0.x && pos.x < r.p1.x && pos.y >= r.p0.y && pos.y < r.p1.y; };
  if (inside(b->sidebar)) return 1;
  if (!app->config.show_window_controls) return 0;
  if (inside(b->minimize)) {
    wm_window_minimize(app->window);
    return 1;
  }
  if (inside(b->maximize)) {
    wm_window_set_maximized(app->window, !wm_window_is_maximized(app->window));
    return 1;
  }
  if (inside(b->close)) {
    // Takes the same path as the window's own close event, so background_on_close applies here
    // too.
    route_window_close(c);
    return 1;
  }
  return 0;
}

// The buttons of the card of a pane that could not start ("Retry" and "Open base
// shell"); a lost remote pane shows its screen, not the card.
static b32 route_failure_card_press(RouteContext *c, Pane *pane) {
  if (!pane || pane->start_state != PaneStart_Failed || pane->remote_lost) return 0;
  Vec2F32 pos = c->e->position;
  Panel *panel = workspace_find_panel(c->ws, pane->panel_id);
  // The rectangles are computed from the pane's current area and scale, so they have to match the
  // ones the card is drawn with.
  PaneFailureButtons buttons = pane_failure_card_buttons(panel ? panel->content_rect : pane->target_rect, c->scale);
  b32 retry = workspace_point_in_rect(buttons.retry, pos);
  b32 base = workspace_point_in_rect(buttons.base_shell, pos);
  if (!retry && !base) return 0;
  // Falling back to the base shell drops the remote ids and start folder, which makes the pane a
  // local one. The command is copied into the pane's arena so it lives as long as the pane. Retry
  // leaves all of these alone.
  if (base) {
    pane->command = str8_copy(pane->arena, conpty_default_shell());
    pane->remote_server_id = pane->remote_session_id = 0;
    pane->start_dir = str8_empty();
  }
  // The failed state and its error are cleared before the start, so a new failure is not mixed
  // with the old one.
  pane->start_state = PaneStart_NotStarted;
  pane->error_code = 0;
  pane->error_text[0] = 0;
  workspace_start_pane(c->ws, pane->id);
  return 1;
}

// "+" adds a tab with the default shell; with Ctrl the shell runs as
// administrator in a new elevated window.
static void route_new_tab_press(RouteContext *c, u32 panel_id) {
  AppShellChoice shell = app_default_shell(c->app);
  // In a process that is already elevated, Ctrl makes no difference and a normal tab is added.
  if (c->ctrl && !app_is_elevated()) {
    app_relaunch_elevated(shell.command, shell.folder);
    return;
  }
  u32 id = workspace_add_pane_to_panel(c->ws, panel_id, shell.command, shell.folder);
  // An id of 0 means no pane was added, and the focus stays where it was.
  if (id) workspace_focus_pane(c->ws, panel_id, id);
}

// A press on a tab strip: its scroll arrows, a tab's close button, "+", a tab
// (which may become a drag), the launcher button.
static b32 route_tab_strip_press(RouteContext *c) {
  Workspace *ws = c->ws;
  Vec2F32 pos = c->e->position;
  u32 hit_panel = 0, hit_pane = 0, hit_index = 0;
  u32 part = tabs_hit_test(ws, pos, &hit_panel, &hit_pane, &hit_index);
  if (!part) return 0;
  if (part == TabHit_ScrollLeft || part == TabHit_ScrollRight) {
    tabs_scroll(ws, hit_panel, part == TabHit_ScrollLeft ? -1 : 1);
  } else if (part == TabHit_Close) {
    workspace_close_pane_animated(ws, hit_pane);
  } else if (part == TabHit_NewTab) {
    route_new_tab_press(c, hit_panel);
  } else if (part == TabHit_Tab) {
    workspace_focus_pane(ws, hit_panel, hit_pane);
    // Only the candidate is recorded here. route_mouse_move turns it into a drag once the pointer
    // has moved far enough, and the release forgets it.
    c->app->pointer.pending_tab_pane_id = hit_pane;
    c->app->pointer.pending_tab_point = pos;
  } else if (part == TabHit_Launcher) {
    if (c->app->launcher.open) {
      popup_close(&c->app->launcher);
    } else if (Panel *panel = workspace_find_panel(ws, hit_panel)) {
      TabStripLayout strip = {};
      // The strip is laid out again to get the button's rectangle, which anchors the menu.
      tabs_layout(&strip, ws, panel, c->scale);
      menu_launcher_open(hit_panel, Vec4F32{strip.launcher.x0, strip.launcher.y0, strip.launcher.x1, strip.launcher.y1});
    }
  }
  return 1;
}

// A press in a pane's text: a second press selects the word, a third the line;
// a first one clears the selection and may start a drag selection.
static void route_text_press(RouteContext *c, Pane *pane) {
  AppState *app = c->app;
  AppPointerState *ptr = &app->pointer;
  Vec2F32 pos = c->e->position;
  u64 t = c->e->timestamp_us ? c->e->timestamp_us : app_now_us();
  f32 dx = pos.x - ptr->last_click_point.x, dy = pos.y - ptr->last_click_point.y;
  // A press continues the series within 450 ms and 6 pixels of the previous press, not of the
  // first. Presses at 0, 300 and 700 ms count 1, 2, 3; one at 1200 ms starts again at 1. A fourth
  // quick press selects the line again.
  ptr->click_count = (t - ptr->last_click_us <= 450000 && dx * dx + dy * dy <= 36) ? ptr->click_count + 1 : 1;
  ptr->last_click_us = t;
  ptr->last_click_point = pos;
  s32 col = 0, row = 0;
  // A repeated press that hits no cell falls through and is handled like a first press.
  if (ptr->click_count >= 2 && pane->surface && pane_cell_at(pane, pos, app->font.cell_width, app->font.cell_height, &col, &row)) {
    if (ptr->click_count == 2) surface_select_word(pane->surface, (u32)col, (u32)row);
    else surface_select_line(pane->surface, (u32)row);
    // pressed_pane_id is left unset on this path, so moving the pointer afterwards does not start
    // a drag over the selected word or line.
    ptr->word_selected_pane_id = pane->id;
    ptr->selection_made = 1;
    ptr->last_selection_pane_id = pane->id;
    if (app->config.copy_on_select) cmd_execute(Cmd_Clipboard_Copy);
    return;
  }
  ptr->drag_selecting_pane_id = ptr->pressed_pane_id = pane->id;
  ptr->press_point = pos;
  ptr->dragging = 0;
  ptr->selection_made = 0;
  if (pane->surface) surface_selection_clear(pane->surface);
}

// The order decides who wins where areas overlap: window buttons and edge marks, the failure card,
// moving a panel, dividers, tab strips, the file card, the find bar, and at last the pane's text.
// Focus changes only after the find bar has declined the press.
static void route_left_press(RouteContext *c, Arena *scratch) {
  AppState *app = c->app;
  Workspace *ws = c->ws;
  Vec2F32 pos = c->e->position;
  if (route_title_button_press(c)) return;
  // The marks of columns scrolled out of view bring the nearest one in.
  if (s32 side = chrome_column_edge_hit(ws, c->scale, pos)) {
    // The press is used up even if there was no column to bring in, so it does not reach the pane
    // under the mark.
    if (workspace_scroll_to_hidden_column(ws, side)) {
      log_printf("[workspace] edge mark: scrolled to the %s column\n", side < 0 ? "left" : "right");
    }
    return;
  }
  Pane *pane = workspace_pane_at(ws, pos);
  if (route_failure_card_press(c, pane)) return;
  // Tested before dividers and links, so with Ctrl as the modifier a Ctrl press on a pane moves
  // its panel. The move itself only tracks the pointer; the panels are swapped on release.
  if (route_move_modifier_held(c) && pane) {
    ws->drag_kind = WorkspaceDrag_PanelMove;
    ws->drag_id = pane->panel_id;
    ws->drag_start = ws->drag_current = pos;
    ws->drag_active = 1;
    app_capture_mouse(app->window);
    return;
  }
  if (Divider *d = workspace_divider_at(ws, pos)) {
    workspace_divider_drag_begin(ws, d, pos);
    app_capture_mouse(app->window);
    return;
  }
  if (route_tab_strip_press(c)) return;
  if (app_files_card_press(app, c->e, c->ctrl)) return;
  if (!pane) return;
  if (route_findbar_mouse(c, 1)) return;
  workspace_focus_pane(ws, pane->panel_id, pane->id);
  if (app_files_ctrl_click(app, c->ctrl)) return;
  // Links come before mouse reports, so they can be opened even while a program tracks the mouse.
  if (app->config.url_detection && (c->ctrl || app->config.link_plain_click)) {
    String8 link = route_link_at(c, pane, scratch);
    if (link.size) {
      app_open_link(link);
      return;
    }
  }
  if (route_report_conditions(c, pane)) {
    // Remembering the pane lets later moves, and a release outside all panes, reach the same
    // program.
    app->pointer.mouse_reporting_pane_id = pane->id;
    route_mouse_report(c, pane, 1, 1, 0, 0);
    return;
  }
  route_text_press(c, pane);
}

// A link opens without Ctrl here. Anything else pastes into the pane, which needs a running
// session.
static void route_middle_press(RouteContext *c, Arena *scratch) {
  Pane *pane = workspace_pane_at(c->ws, c->e->position);
  if (!pane) return;
  if (pane->surface && c->app->config.url_detection) {
    String8 link = route_link_at(c, pane, scratch);
    if (link.size) {
      app_open_link(link);
      return;
    }
  }
  if (!pane->session) return;
  workspace_focus_pane(c->ws, pane->panel_id, pane->id);
  app_pane_to_live_screen(pane);
  String8 text = wm_clipboard_get_text_copy(scratch);
  // The second clipboard call is a fallback for when the first yields no text.
  if (!text.size) text = wm_clipboard_get_text(scratch);
  app_paste_text(pane, text);
}

static void route_right_press(RouteContext *c) {
  AppState *app = c->app;
  u32 hit_panel = 0, hit_pane = 0, hit_index = 0;
  // Only a tab has a menu here; a right press on other parts of the strip goes on to the pane
  // test.
  if (tabs_hit_test(c->ws, c->e->position, &hit_panel, &hit_pane, &hit_index) == TabHit_Tab) {
    workspace_focus_pane(c->ws, hit_panel, hit_pane);
    menu_open_tab_menu(c->e->position, hit_panel, hit_pane);
    return;
  }
  Pane *pane = workspace_pane_at(c->ws, c->e->position);
  if (!pane) return;
  if (route_move_modifier_held(c)) {
    workspace_panel_resize_begin(c->ws, pane->panel_id, c->e->position);
    app_capture_mouse(app->window);
    return;
  }
  // Only the link under the cell counts here, not the hovered one.
  String8 link = str8_empty();
  s32 col = 0, row = 0;
  String8 text = {};
  u32 start = 0, end = 0;
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  if (pane->surface && app->config.url_detection &&
      pane_cell_at(pane, c->e->position, app->font.cell_width, app->font.cell_height, &col, &row) &&
      surface_link_at(pane->surface, (u32)col, row - (pane->surface)->rows_scrolled_back, scope.arena, &text, &start, &end)) {
    link = text;
  }
  // The link text lives in the scratch arena, so it is stored in the pointer state before the
  // scope ends; the menu needs it after this function has returned.
  app->pointer.right_click_link_length = menu_link_hold(app->pointer.right_click_link_text, APP_LINK_TEXT_CAPACITY, link);
  arena_scope_end(scope);
  workspace_focus_pane(c->ws, pane->panel_id, pane->id);
  // Only the link's size is used after the scope has ended. Shift forces the menu when right-click
  // paste is on, and so does a link under the pointer.
  if (!link.size && app->config.right_click_paste && !c->shift) {
    cmd_execute(Cmd_Clipboard_Paste);
    return;
  }
  menu_open_terminal_menu(c->e->position, pane);
}

// Tries the find bar, the keys of an ended process and the scroll keys in turn; what is left is
// encoded for the program.
static void route_keys(RouteContext *c) {
  Pane *pane = workspace_focused_pane(c->ws);
  if (!pane) return;
  u32 key = c->e->key;
  FindBarState *bar = &c->app->findbar;
  if (bar->open && bar->pane_id == pane->id && findbar_key(bar, pane, key, c->ctrl, c->shift, c->alt)) return;
  if (pane->exit_shown) {
    // Its process has ended: Enter starts it again, Esc closes it; other keys have nowhere to go.
    if (key == Key_Enter && !c->ctrl && !c->alt) workspace_pane_restart(c->ws, pane->id);
    else if (key == Key_Esc && !c->ctrl && !c->alt) workspace_pane_dismiss_exit(c->ws, pane->id);
    return;
  }
  if (c->shift && !c->ctrl && !c->alt && pane->surface) {
    u32 rows = (pane->surface)->rows;
    // Shift with Page Up or Down moves half a screen: 12 rows of 24, and at least one row in a
    // tiny pane.
    s32 n = rows > 2 ? (s32)(rows / 2) : 1;
    if (key == Key_PageUp || key == Key_PageDown) {
      surface_scroll_by(pane->surface, key == Key_PageUp ? n : -n);
      // Only the target is set, so the view glides there, whereas End below sets position and
      // target together and jumps.
      pane->smooth_scroll.target = (f32)(pane->surface)->rows_scrolled_back;
      return;
    }
    if (key == Key_End) {
      surface_scroll_to_bottom(pane->surface);
      pane->smooth_scroll.position = pane->smooth_scroll.target = pane->smooth_scroll.velocity = 0;
      return;
    }
  }
  if (pane->session) {
    // Keys go to the pane the user looks at: one the wheel scrolled away comes back.
    workspace_reveal_focus(c->ws);
    pane_send_key(pane, key, c->ctrl, c->alt, c->shift);
  }
}

static void route_text(RouteContext *c) {
  AppState *app = c->app;
  if (app->context_menu.open && popup_handle_event(&app->context_menu, c->e, c->scale, 0)) return;
  if (app->picker.open && app->sessions) {
    picker_char(&app->picker, app->sessions, c->e->character);
    return;
  }
  if (app->settings.overlay.open && settings_handle_event(&app->settings, c->e, route_window_rect(c), c->scale, app_overlay_fonts(app))) return;
  Pane *pane = workspace_focused_pane(c->ws);
  if (!pane) return;
  FindBarState *bar = &c->app->findbar;
  if (bar->open && bar->pane_id == pane->id && findbar_char(bar, pane, c->e->character)) return;
  // Control characters are dropped because their keys arrive as presses and are sent by
  // route_keys; passing on character 13 as well would enter a line twice.
  if (!pane->session || c->e->character < 32) return;
  workspace_reveal_focus(c->ws);
  app_pane_to_live_screen(pane);
  // Four bytes hold the longest UTF-8 form of one character.
  u8 utf8[4];
  u32 n = utf8_encode_one(utf8, c->e->character);
  conpty_write(pane->session, utf8, n);
}

// Close and focus loss are handled before the workspace check, since both must work without one.
// Handlers that return true have consumed the event; the others let it go on down the chain.
void app_route_event(WindowEvent *e, Rng2F32 client, f32 scale) {
  AppState *app = app_state;
  RouteContext c = {app, app->workspace, e, client, scale, (e->modifiers & WmModifier_Ctrl) != 0,
                    (e->modifiers & WmModifier_Shift) != 0, (e->modifiers & WmModifier_Alt) != 0};
  // The viewer covers the window and takes every event first.
  if (app_files_viewer_event(app, e, scale)) return;
  if (app_about_event(app, e, scale)) return;
  if (e->kind == WindowEventKind_WindowClose) {
    route_window_close(&c);
    return;
  }
  // The release of a held button may go to another window, so drags and capture end here and
  // cannot stay stuck. The program is then told that it lost the focus.
  if (e->kind == WindowEventKind_FocusLost) {
    app_overlays_close_popups(app);
    app_files_focus_lost(app);
    if (c.ws) workspace_drag_reset(c.ws);
    ReleaseCapture();
    app_focus_report(0);
    return;
  }
  if (app_agents_diff_event(app, e, client, scale, c.ctrl, c.shift, c.alt)) return;
  // The open sidebar takes typed text, and its Files tab the keys.
  if (app_files_sidebar_event(app, e, c.ctrl, c.shift, c.alt)) return;
  if (app->launcher.open) {
    MenuItem chosen = {};
    // An event the launcher does not take goes on as usual. An id of 0 means the launcher took it
    // without an item being chosen.
    if (popup_handle_event(&app->launcher, e, scale, &chosen)) {
      if (chosen.id) menu_launcher_select(&chosen, c.ctrl);
      return;
    }
  }
  if (app_paste_confirm_event(app, e)) return;
  if (!c.ws) return;
  // One scratch scope serves the whole switch. The cases leave with break, not return, so that the
  // scope is closed at the end.
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  switch (e->kind) {
    case WindowEventKind_MouseMove:
      // All three see each move, because hover has to be updated both where the pointer arrives
      // and where it left.
      app_files_pointer(app, e, client, scale, scope.arena);
      app_agents_pointer(app, e->position, client, scale);
      route_mouse_move(&c, scope.arena);
      break;
    case WindowEventKind_Scroll:
      if (!app_files_wheel(app, e) && !app_agents_wheel(app, e, client, scale) && !app_finder_wheel(app, e, c.shift)) route_wheel(&c);
      break;
    case WindowEventKind_FileDrop: route_file_drop(&c); break;
    case WindowEventKind_Release:
      // The finder and the file views see each release but cannot stop it; only app_agents_release
      // can keep it from route_release.
      app_finder_release(app, e, client, scale);
      app_files_release(app, e);
      if (!app_agents_release(app, e)) route_release(&c);
      break;
    case WindowEventKind_Text:
      if (!app_finder_text(app, e) && !app_agents_text(app, e)) route_text(&c);
      break;
    case WindowEventKind_Press: {
      if (app->context_menu.open) {
        MenuItem chosen = {};
        // A press the menu does not take continues down the chain, so it can still act on what
        // lies beneath.
        if (popup_handle_event(&app->context_menu, e, scale, &chosen)) {
          if (chosen.id) menu_execute(&chosen);
          break;
        }
      }
      if (app_finder_press(app, e, client, scale, c.ctrl, c.alt, c.shift)) break;
      if (app->picker.open && app->sessions) {
        // While the picker is open it takes every left press that gets this far, even one outside
        // it. Other buttons and keys go on if it has no use for them.
        if (e->key == Key_LeftMouseButton) {
          picker_click(&app->picker, app->sessions, e->position, 1, route_window_rect(&c), scale);
          break;
        }
        if (picker_key(&app->picker, app->sessions, e->key, c.ctrl, c.shift, c.alt)) break;
      }
      if (app->settings.overlay.open && settings_handle_event(&app->settings, e, route_window_rect(&c), scale, app_overlay_fonts(app))) break;
      if (app_files_press(app, e, scope.arena)) break;
      // Ctrl+Shift+1..8 opens the n-th shell profile as a new tab.
      if (c.ctrl && c.shift && !c.alt && e->key >= Key_1 && e->key <= Key_8 && e->key - Key_1 < app->profiles.count) {
        ShellProfile *profile = &app->profiles.profiles[e->key - Key_1];
        u32 id = workspace_add_pane_to_panel(c.ws, c.ws->active_panel_id, profile->command, profile->start_dir);
        if (id) workspace_focus_pane_by_id(c.ws, id);
        break;
      }
      if (app_agents_press(app, e, client, scale, c.ctrl, c.shift, c.alt)) break;
      // Bindings come before the pane, so a bound key does not reach the terminal program.
      if (keybind_dispatch(e)) break;
      // Esc cancels a drag only while one is active; otherwise it goes to the pane like any other
      // key.
      if (e->key == Key_Esc && (c.ws->drag_kind || c.ws->divider_drag.active)) {
        workspace_drag_reset(c.ws);
        ReleaseCapture();
        break;
      }
      if (e->key == Key_LeftMouseButton) route_left_press(&c, scope.arena);
      else if (e->key == Key_MiddleMouseButton) route_middle_press(&c, scope.arena);
      else if (e->key == Key_RightMouseButton) route_right_press(&c);
      else route_keys(&c);
    } break;
    default: break;
  }
  arena_scope_end(scope);
}

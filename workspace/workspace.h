// The workspace of one session: a grid of columns, each a stack of panels from
// top to bottom, each panel a tab group of panes, each pane one terminal with
// its process. Everything here runs on the UI thread. The records are large
// fixed arrays and live on the owning session's arena, never on the stack.
#pragma once
#include "workspace/workspace_deps.h"
#include "workspace/workspace_host.h"
#include "terminal/conpty_default_shell.h"
#include "terminal/surface_scroll_follow.h"

enum : u32 {
  WORKSPACE_MAX_PANES = 32,
  WORKSPACE_MAX_PANELS = 16,
  WORKSPACE_MAX_COLUMNS = 16,
  COLUMN_MAX_PANELS = 8,
  PANEL_MAX_PANES = 32,
  LAYOUT_MAX_DIVIDERS = 48,
  LAYOUT_MAX_PANELS = 16,
  LAYOUT_MAX_PANES = 32,
  WORKSPACE_MAX_GRID_REQUESTS = 128,
  PANE_ERROR_TEXT_SIZE = 256,
  PANE_TITLE_MAX = 64,
  PANE_CWD_MAX = 1024,
  PANE_READ_BUFFER_SIZE = 65536,
  PANE_ERROR_REMOTE = 1201,
  PANE_PREVIEW_STRIDE = 256,     // cells per row of a pane's preview copy
  PANE_PREVIEW_MAX_ROWS = 128,
  // Ids of sessions, panels and panes count up from 1 and 0 means none. The
  // top of the range is never handed out: a counter there would wrap onto the
  // ids below, so a stored id that holds it is damage.
  WORKSPACE_ID_TOP = 0xFFFFFFFFu,
};
enum : u64 {
  PANE_MONITOR_GAP_US = 100000,     // the pump runs the pane monitor at most this often
  PANE_PROBE_INTERVAL_US = 1000000, // the monitor reads a pane's process tree at most this often
};

// What the last process reading of a pane showed about its rest.
enum PaneRest : u32 {
  PaneRest_None = 0,        // busy, unknown or not read yet
  PaneRest_Prompt = 1,      // a shell at its prompt: only shells and console hosts, the cursor on a prompt line
  PaneRest_LoneProgram = 2, // one program besides the shells, without children (an agent may wait in it)
};

enum PaneStartState : u32 {
  PaneStart_NotStarted = 0,
  PaneStart_Starting = 1,
  PaneStart_Running = 2,
  PaneStart_Failed = 3,
  PaneStart_Exited = 4,
};

enum WorkspaceDragKind : u32 {
  WorkspaceDrag_None = 0,
  WorkspaceDrag_Divider = 1,
  WorkspaceDrag_PanelResize = 2,
  WorkspaceDrag_Tab = 3,
  WorkspaceDrag_PanelMove = 4,
};

enum WorkspaceLayoutState : u32 {
  LayoutState_Idle = 0,
  LayoutState_Relayout = 1,
  LayoutState_WheelScroll = 2,
  LayoutState_Dragging = 3,
};

enum SplitKind : u32 {
  Split_Tab = 0,
  Split_Vertical = 1,    // a new column to the right
  Split_Horizontal = 2,  // a new panel below
};

enum FocusDirection : u32 {
  Focus_Left = 0,
  Focus_Down = 1,
  Focus_Up = 2,
  Focus_Right = 3,
};

enum DividerKind : u32 {
  Divider_Column = 1,
  Divider_Row = 2,
};

enum DockZone : u32 {
  DockZone_None = 0,
  DockZone_Strip = 1,
  DockZone_Centre = 2,
  DockZone_Left = 3,
  DockZone_Right = 4,
  DockZone_Up = 5,
  DockZone_Down = 6,
  DockZone_OuterLeft = 7,
  DockZone_OuterRight = 8,
};

// Rectangles are window pixels, x1 and y1 exclusive.
struct RectF32 { f32 x0, y0, x1, y1; };

inline RectF32 rect_make(f32 x0, f32 y0, f32 x1, f32 y1) { return RectF32{x0, y0, x1, y1}; }
inline f32 rect_w(RectF32 r) { return r.x1 - r.x0; }
inline f32 rect_h(RectF32 r) { return r.y1 - r.y0; }

// One boundary between two columns or two rows of a column.
struct Divider {
  u32 kind;        // DividerKind
  u32 column;
  u32 row;         // the upper row of a row boundary
  RectF32 line;    // the boundary widened by 1.5 x scale on each side
  RectF32 grab;    // widened by 8 x scale on each side; hit tests use this one
};

struct LayoutPanelEntry {
  u32 panel_id;
  RectF32 rect, tab_strip, content;
  u32 ordinal;
};

struct LayoutPaneEntry {
  u32 pane_id;
  u32 panel_id;
  RectF32 rect;    // the panel's content rectangle
  u32 cols, rows;
  u32 panel_ordinal;
  u32 visible;
};

// The result of one layout solve.
struct WorkspaceLayout {
  RectF32 content;
  f32 scroll_used;
  f32 ui_scale;
  f32 tab_strip_height;
  LayoutPanelEntry panels[LAYOUT_MAX_PANELS];
  u32 panel_count;
  LayoutPaneEntry panes[LAYOUT_MAX_PANES];
  u32 pane_count;
  Divider dividers[LAYOUT_MAX_DIVIDERS];
  u32 divider_count;
};

struct GridRequest {
  u32 kind;        // 2: resize the terminal
  u32 pane_id;
  u32 cols, rows;
};

struct ColumnWidths {
  f32 gap;
  f32 min_width;
  f32 default_width;
  f32 widths[WORKSPACE_MAX_COLUMNS];
  u32 live[WORKSPACE_MAX_COLUMNS];
  f32 total;
  f32 overflow;
};

struct Column {
  u32 panel_ids[COLUMN_MAX_PANELS];
  u32 panel_count;
  f32 width;       // 50 or less: automatic
  f32 weights[COLUMN_MAX_PANELS];
  Spring width_spring;
  u32 closing;
};

struct Panel {
  u32 id;
  u32 pane_ids[PANEL_MAX_PANES];
  u32 pane_count;
  u32 active_tab;
  u32 active;
  RectF32 target_rect;
  RectF32 current_rect, tab_strip_rect, content_rect;
  Spring2 position;  // scrolled-content x, y of the top-left corner
  Spring2 size;
  Spring zoom;       // the appear zoom about the panel's centre
  SpringApproach visibility;
  u32 placed;
  f32 tab_scroll, tab_scroll_target;
  u32 closing;
  f32 close_progress;
  f32 close_visibility_start;
};

// Belongs to the remote-screen code; the workspace only initialises and resets it.
struct PaneRemoteView {
  u64 param_a;       // 80,000,000 once initialised
  u64 param_b;       // 1,000,000,000 once initialised
  u8 remote;
  u64 generation;
  u32 pending;
  u64 pending_data[4];
};

// The tab slot memory of the tab strips.
struct PaneTabSlot {
  Spring offset;
  f32 last_pos;
  u32 last_panel_id;
  u32 last_drag;
};

enum : u32 { PANE_PARTICLES = 48 };

// A spark thrown along the path of a cursor jump; alive while life is above 0.
struct PaneParticle {
  f32 x, y;                     // window pixels
  f32 vx, vy;                   // pixels per second
  f32 spin;                     // radians per second
  f32 life, lifetime;           // seconds
};

struct Pane {
  Arena *arena;
  u32 id;
  u32 panel_id;
  u32 visible;
  u32 closing;
  f32 close_progress;
  ConptySession *session;
  TerminalSurface *surface;
  u64 remote_server_id, remote_session_id, remote_instance_id;
  u64 next_retry_us;
  u32 retry_count;
  u32 remote_lost;              // a running remote pane lost its server: its last screen stays while it reconnects
  u32 remote_lost_attempts;     // reconnections tried since
  PaneRemoteView remote_view;
  RectF32 target_rect;
  // Where the trail last saw the pane's cursor (window pixels): a point the
  // sparks are thrown from, not a motion, so it never keeps the window drawing.
  Vec2F32 cursor_last;
  u32 cursor_memory_init;
  PaneParticle particles[PANE_PARTICLES];
  u32 particle_counter;         // the next ring slot is counter mod 48
  f32 spawn_remainder;          // the fraction of a spark carried to the next jump
  Spring appear_zoom;
  SpringApproach opacity;
  Spring smooth_scroll;
  SurfaceScrollFollow scroll_follow;  // how far the shown lines moved, for keeping their pixels
  f32 wheel_remainder;              // wheel delta not yet turned into lines or reports (this pane's own)
  SpringApproach tab_width;
  PaneTabSlot tab_slot;
  SpringApproach tab_opacity;
  f32 tab_title_width;          // the measured title the tab width was planned for
  f32 tab_title_scale;          // and the scale it was measured at; 0 before the first plan
  u32 tab_title_hash;
  s8 progress_value;            // the terminal's last progress report: -1 for none, else a percentage
  u8 progress_state;            // GhosttyTerminalProgressState; 2 is an error
  u32 cols, rows;
  u32 start_state;         // PaneStartState
  u64 started_us;          // when its process was last started (0: never)
  u32 exit_shown;          // ended and kept with its last screen and the exit line
  u32 restored_screen;     // shows a saved screen that its new process has not written to yet
  u32 screen_pending;      // its saved screen is decoded after the window's first frame
  u32 exit_code;           // the ended process's code, while exit_shown
  u32 error_code;
  char error_text[PANE_ERROR_TEXT_SIZE];
  char manual_title[PANE_TITLE_MAX + 1];
  u32 manual_title_len;
  u32 manual_title_set;
  char terminal_title[260];
  u32 terminal_title_len;
  char cwd[PANE_CWD_MAX + 1];   // as reported by OSC 7: a file URL or a path
  u32 cwd_len;
  char program[68];             // foreground program name
  u32 program_len;
  char auto_title[68];
  u32 auto_title_len;
  u64 next_inspect_us;
  u64 last_activity_us;
  u64 program_probe_us;         // when the process probes last looked at this pane
  u32 rest;                     // PaneRest of the last reading
  u64 rest_reading_us;          // when the process table behind `rest` was taken; 0 for none
  u32 folder_child_pid;         // the running child whose folder `cwd` holds; 0 for none
  String8 display_title;        // points into this record
  String8 command;
  String8 start_dir;
  // The pane's own copy of a screen (PaneGridCell rows of PANE_PREVIEW_STRIDE
  // cells on the pane's arena): the screen saved with the session, or the last
  // one captured from its terminal. Never a pointer into a terminal's grid.
  void *preview_cells;
  u32 preview_cols, preview_rows;
  u32 preview_captured;
  u32 preview_capacity_rows;    // rows the buffer at preview_cells holds
  u32 preview_from_terminal;    // captured from the pane's own terminal, not loaded from a file
  u64 preview_time_us;
  u32 agent_kind, agent_state, agent_prev_state;
  u64 created_us;
  u8 agent_byte;                // the copied progress value, 255 at creation (none)
  u64 agent_detected_us;        // when the agent field last went from 0 to an agent
  u64 agent_changed_us;         // when the agent state last changed
  u64 agent_idle_since_us;      // start of a working agent's quiet spell; 0 when none
  u32 alert_count;
  Spring alert_flash;
  u32 agent_attention;          // an agent alert the user has not looked at yet
};

struct TabDragState {
  u32 state;
  u32 pane_id;
  u32 source_panel_id;
  u32 target_panel_id;
  u32 insert_index;
  u32 zone;                     // DockZone
  RectF32 dock;
  Spring dock_springs[4];
  u32 dock_springs_init;
  Vec2F32 pointer;
  f32 grab_offset_x;
  f32 start_tab_x0;
  f32 tab_width;
};

struct DividerDrag {
  Divider *divider;
  u32 kind;                     // of the dragged divider
  Vec2F32 start;
  f32 start_width;
  f32 start_weights[COLUMN_MAX_PANELS];
  f32 start_scroll;
  u32 column, row;
  u32 active;
  u64 last_batch_us;
};

struct AlertStore;

struct Workspace {
  Arena *arena;
  Theme style;
  TerminalFont font;
  FontTag font_tag;
  Pane panes[WORKSPACE_MAX_PANES];
  u32 pane_count;
  u32 next_pane_id;
  // Pane ids whose saved screens stay on disk with no pane of their own (on
  // the workspace's arena): a new pane never takes one, so no save writes over them.
  const u32 *held_pane_ids;
  u32 held_pane_id_count;
  Panel panels[WORKSPACE_MAX_PANELS];
  u32 panel_count;
  u32 next_panel_id;
  u32 active_panel_id;
  u32 focused_pane_id;
  Column columns[WORKSPACE_MAX_COLUMNS];
  u32 column_count;
  Divider dividers[LAYOUT_MAX_DIVIDERS];
  u32 divider_count;
  DividerDrag divider_drag;
  TabDragState tab_drag;
  u32 drag_kind;
  u32 drag_id;
  Vec2F32 drag_start, drag_current;
  u32 drag_active;
  u64 close_key_repeat[2];      // owned by the key bindings
  WorkspaceLayout prev_layout;
  WorkspaceLayout layout;
  WorkspaceLayout batch_layout;
  GridRequest grid_requests[WORKSPACE_MAX_GRID_REQUESTS];
  u32 grid_request_count;
  u32 quake_on;
  Spring quake;
  u32 panel_animations;
  u32 quake_animation;
  f32 panel_stiffness;
  f32 panel_damping;
  f32 close_duration;
  u32 layout_state;             // WorkspaceLayoutState
  Spring column_scroll;
  f32 max_scroll;
  f32 default_column_width;
  f32 column_width_fraction;
  f32 saved_scroll;
  u32 restore_scroll;
  RectF32 viewport;
  f32 top_inset;
  f32 tab_strip_height;
  f32 frame_ui_scale;
  f32 pane_spacing;
  u32 show_tab_bar;
  u32 show_window_controls;
  FontTag tab_font_tag;         // the font tab titles are measured and drawn in
  u32 zoomed_pane_id;
  u32 session_id;
  AlertStore *alerts;
  u32 save_needed;
  u64 idle_suspend_hidden_us;   // a resting unfocused pane sleeps after this long without output
  u64 idle_suspend_visible_us;  // the same for a visible pane
  u64 last_monitor_us;          // the last pane monitor run of this workspace
  u64 split_total_us, split_surface_us, split_spawn_us, split_layout_us;
  u64 close_total_us, close_conpty_us, close_surface_us, close_cleanup_us;
  u32 deferred_grid_count;
  u64 last_moving_batch_us;
  f32 frame_dt;                 // of the layout frame in progress
  u32 viewport_changed;         // of the layout frame in progress
};

//- Creation, lookups and the grid (model)

Workspace *workspace_create(Arena *arena, const Theme *style, const TerminalFont *font, FontTag font_tag);
b32 workspace_point_in_rect(RectF32 rect, Vec2F32 point);
Panel *workspace_find_panel(Workspace *ws, u32 panel_id);
Panel *workspace_active_panel(Workspace *ws);
Pane *workspace_find_pane(Workspace *ws, u32 pane_id);
Pane *workspace_focused_pane(Workspace *ws);
Panel *workspace_new_panel(Workspace *ws);
// The next pane id of the counter that no pane carries and no saved screen
// holds (never 0 or WORKSPACE_ID_TOP).
u32 workspace_take_pane_id(Workspace *ws);
void workspace_activate_panel(Workspace *ws, Panel *panel);
// Marks exactly the active tab of every panel as visible.
void workspace_update_visible_flags(Workspace *ws);
void workspace_column_remove_panel(Workspace *ws, u32 panel_id);
u32 panel_remove_pane(Panel *panel, u32 pane_id);
void panel_insert_pane(Panel *panel, u32 pane_id, u32 index);
void workspace_normalize_columns(Workspace *ws);
void workspace_prune_panels(Workspace *ws);
// Column and row of a panel in the grid; false (column -1, row 0) when it is in none.
b32 workspace_panel_grid_pos(Workspace *ws, u32 panel_id, s32 *column, s32 *row);
// Removes the pane record at index, shifting later records and re-pointing display titles.
void workspace_remove_pane_record(Workspace *ws, u32 index);
void workspace_remove_panel_record(Workspace *ws, u32 index);

//- Pane lifecycle

u32 workspace_add_pane(Workspace *ws, Panel *panel, String8 command, String8 folder);
u32 workspace_add_pane_to_panel(Workspace *ws, u32 panel_id, String8 command, String8 folder);
Pane *workspace_spawn_pane(Workspace *ws, u32 pane_id, u32 panel_id, String8 command, String8 folder, String8 title,
                           b32 start, u64 remote_server_id, u64 remote_session_id, u64 remote_instance_id);
void workspace_start_pane(Workspace *ws, u32 pane_id);
void workspace_remote_reconnect_tick(Workspace *ws, u64 now_us, b32 start_visible);
void workspace_pane_grid_size(Workspace *ws, Panel *panel, u32 *cols, u32 *rows);
// The user has seen the pane's alerts (it was focused or typed into): the count
// becomes 0 and the flash fades out from where it is.
void pane_clear_alerts(Pane *pane);
String8 pane_command_strip_wrapper(Arena *arena, String8 command);
String8 pane_cwd_from_url(Arena *arena, String8 text);
String8 pane_command_wrap(Arena *arena, String8 shell, String8 program, String8 folder);
// The command a local start runs: Linux-only names become the default shell.
String8 pane_command_fixup(String8 command);

//- A pane whose process ended (workspace_pane_exit.cpp)

// An end this soon after the start is kept on screen whatever its code; the
// environment variable VELTO_QUICK_EXIT_SECONDS (1 to 3600) sets another limit.
enum : u64 { WORKSPACE_QUICK_EXIT_DEFAULT_US = 5000000 };
u64 workspace_quick_exit_us(void);
// 1 when the ended pane is kept with its exit line: a non-zero code, or an end
// within quick_us of its start (or with no known start).
b32 pane_exit_is_kept(u64 started_us, u64 now_us, b32 code_known, u32 code, u64 quick_us);
// "[process exited with code N]"
String8 pane_exit_line(Arena *arena, u32 code);
// Keeps the pane as exited with its last screen and the exit line written below it.
void workspace_pane_show_exit(Workspace *ws, Pane *pane, u32 code);
// Enter on a kept pane: its command starts again in the same pane.
void workspace_pane_restart(Workspace *ws, u32 pane_id);
// Esc on a kept pane: it closes (the last pane of a workspace ends its session as before).
void workspace_pane_dismiss_exit(Workspace *ws, u32 pane_id);

//- Splitting, closing and focus

// What the user was looking at before a command that may be refused: the
// focus, each panel's front tab, the zoomed pane, the column strip's scroll and
// each column's panel heights. A pane the command made and could not start is
// taken away with workspace_withdraw_pane, which puts these back.
struct WorkspaceFocusMark {
  u32 focused_pane_id;
  u32 active_panel_id;
  u32 zoomed_pane_id;
  u32 panel_count;
  u32 panel_ids[WORKSPACE_MAX_PANELS];
  u32 front_pane_ids[WORKSPACE_MAX_PANELS];
  u32 column_count;
  u32 column_panel_ids[WORKSPACE_MAX_COLUMNS][COLUMN_MAX_PANELS];
  u32 column_panel_counts[WORKSPACE_MAX_COLUMNS];
  f32 column_weights[WORKSPACE_MAX_COLUMNS][COLUMN_MAX_PANELS];
  f32 scroll_target;
};
WorkspaceFocusMark workspace_focus_mark(Workspace *ws);
// Closes `pane_id` (made since `mark`) at once and restores what `mark` holds
// for the panes and panels that are still there. Its id is not handed out again.
void workspace_withdraw_pane(Workspace *ws, u32 pane_id, const WorkspaceFocusMark *mark);
u32 workspace_split(Workspace *ws, u32 kind, String8 command, String8 folder, u64 remote_server_id, String8 title);
void workspace_close_pane(Workspace *ws, u32 pane_id);
void workspace_close_pane_animated(Workspace *ws, u32 pane_id);
void workspace_close_focused_pane(Workspace *ws);
void workspace_focus_successor(Workspace *ws, Pane *closing);
b32 workspace_focus_pane(Workspace *ws, u32 panel_id, u32 pane_id);
Pane *workspace_focus_pane_by_id(Workspace *ws, u32 pane_id);
void workspace_focus_neighbor(Workspace *ws, u32 direction);
void workspace_toggle_zoom(Workspace *ws);
void workspace_scroll_columns(Workspace *ws, f32 dx);
// Scrolls the nearest column that lies (partly) out of view on one side
// (direction -1 left, 1 right) fully into view; 0 when none lies there.
b32 workspace_scroll_to_hidden_column(Workspace *ws, s32 direction);
// 1 when columns lie (partly) out of view on that side (-1 left, 1 right).
b32 workspace_columns_hidden(Workspace *ws, s32 direction);
// Keys go where the user looks: when the column scroll's target leaves the focused
// pane's panel (partly) out of view, the focus moves to the panel shown nearest to it.
void workspace_focus_into_view(Workspace *ws);
// Before input reaches the focused pane: when the wheel left it (partly) out of view,
// the strip scrolls back to it. 1 when it does.
b32 workspace_reveal_focus(Workspace *ws);
u32 workspace_live_pane_count(Workspace *ws);

//- Hit tests and drags

Pane *workspace_pane_at(Workspace *ws, Vec2F32 point);
b32 workspace_pane_cell_at(Workspace *ws, Pane *pane, Vec2F32 point, f32 cell_w, f32 cell_h, s32 *col, s32 *row);
Divider *workspace_divider_at(Workspace *ws, Vec2F32 point);
void workspace_divider_drag_begin(Workspace *ws, Divider *divider, Vec2F32 point);
void workspace_divider_drag_update(Workspace *ws, Divider *divider, Vec2F32 point);
void workspace_panel_resize_begin(Workspace *ws, u32 id, Vec2F32 point);
void workspace_panel_resize_update(Workspace *ws, u32 id, Vec2F32 point);
void workspace_drag_reset(Workspace *ws);
void workspace_drop_panel_swap(Workspace *ws, Vec2F32 point);

//- Per-frame pump

// Reads each pane's queued output into its terminal (budgeted while the
// workspace animates), suspends idle panes and runs the agent monitor; the
// foreground flag marks the visible workspace (remote screens refresh).
void workspace_tick(Workspace *ws, b32 foreground);
// The visible workspace's pump, once per frame before its layout: workspace_tick
// in the foreground, then pane start states follow their processes (a pane whose
// process ended closes once its output is drained, or stays with its exit line).
// Runs no layout and steps no animation.
void workspace_pump(Workspace *ws);
// The layout's per-frame animation before it solves: quake and dock springs,
// panel visibility, pane springs, and the removal of panes whose close ended.
// Reads no output (workspace_pump does).
void workspace_layout_drain(Workspace *ws, f32 dt);
// A workspace that is not drawn comes to rest at once: every spring takes its
// target, the zoom and visibility of its panels too, panes whose close began
// leave, drags end and sparks go out. An animation left half-way where nobody looks would count as moving for
// good (the agent monitor and the idle window wait for rest).
void workspace_rest(Workspace *ws);
void pane_write_pty_hook(void *pane, const u8 *bytes, u64 length);
// Copies the terminal's screen into the pane's preview when it shows anything.
void pane_capture_preview_cells(Pane *pane);
// The pane's preview buffer for ROWS rows (grown on its arena); 0 without an arena.
void *pane_preview_buffer(Pane *pane, u32 rows);
// The idle rule: 1 when the pane's local process tree may be put to sleep now
// (never the focused pane). The pump applies it to quiet panes; hiding the
// window to the tray applies the same rule.
b32 workspace_pane_sleep_due(Workspace *ws, Pane *pane, u64 now_us);
// Hiding to the tray: captures every pane's preview and puts to sleep the local
// panes for which workspace_pane_sleep_due holds; returns how many slept.
u32 workspace_hide_sleep(Workspace *ws, u64 now_us);

//- Pane monitor: what a pane shows reaches its record

// Copies each pane's terminal title and reported folder, probes one pane's
// process tree (each at most once a second), refreshes the automatic titles.
// The pump runs it at most every PANE_MONITOR_GAP_US.
void workspace_monitor_panes(Workspace *ws, u32 flags);
// When the next run could read a pane's process tree: the earliest time a local
// pane is due again, but not before the pump's gap after the last run; 0 without
// local panes. A sleeping frame loop wakes then while the panes settle.
u64 workspace_monitor_due_us(Workspace *ws);
// The tab width a title asks for: room for the whole title between its inset and
// the close button (workspace_tab_title.h), at least 112 s and at most 240 s.
f32 pane_tab_width_for(f32 title_width, f32 scale, b32 dot);
// Plans the pane's tab width from its measured title (measured again only when
// the title or the scale changed; the first plan is taken at once, tab opacity
// included) and copies the terminal's progress report.
void pane_tab_update(Workspace *ws, Pane *pane);

//- Layout solve and animation

void workspace_layout_frame(Workspace *ws, RectF32 viewport, f32 dt);
ColumnWidths workspace_column_widths(Workspace *ws, RectF32 viewport);
void workspace_layout_solve(Workspace *ws, RectF32 viewport, WorkspaceLayout *out);
void workspace_grid_requests(Workspace *ws, const WorkspaceLayout *snapshot, const WorkspaceLayout *layout);
void workspace_layout_animate(Workspace *ws, WorkspaceLayout *layout);
// The right end of a panel's tab strip (x0, y0, x1 the panel's rectangle): clear of the window buttons.
f32 workspace_tab_strip_right(RectF32 viewport, f32 x0, f32 y0, f32 x1, f32 scale);
// 2-D transform a, b, c, d, tx, ty mapping (x, y) to (a x + c y + tx, b x + d y + ty).
struct Xform2D { f32 a, b, c, d, tx, ty; };
Xform2D panel_zoom_transform(const Panel *panel);
Vec2F32 panel_unzoom_point(const Panel *panel, Vec2F32 point);

//- Titles, badges and working directories

String8 pane_title_copy(char *dst /* 65 bytes */, String8 text);
void pane_update_display_title(Pane *pane);
void pane_update_auto_title(Pane *pane);
void pane_rename(Workspace *ws, u32 pane_id, String8 name);
void pane_rename_clear(Workspace *ws, u32 pane_id);
// The shell of a pane created without a command: the terminal layer's one
// default shell (conpty_default_shell).
String8 shell_default_program(void);
b32 pane_program_is_shell(String8 name);
String8 command_program_leaf(String8 command);
String8 command_leaf_name(String8 text, char *buffer /* 65 bytes */);
String8 pane_cwd_leaf(Pane *pane, char *buffer /* 1025 bytes */);
// The folder of the lowest prompt line on the screen (C:\...> or PS C:\...>), or empty.
String8 pane_prompt_cwd(Arena *arena, TerminalSurface *surface);
// True when the cursor's row is a prompt line (C:\...> or PS C:\...>).
b32 pane_cursor_on_prompt(TerminalSurface *surface);
String8 pane_shell_badge(Pane *pane);
Vec4F32 pane_shell_color(Pane *pane);

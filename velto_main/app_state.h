// AppState: the one application record of a window process. Allocated once by
// app_main on the application arena, reached through app_state, UI thread only.
#pragma once
#include "qor_core/base/base_inc.h"
#include "qor_core/win32/window_manager/wm_window.h"
#include "qor_core/render/d3d11/render_d3d11.h"
#include "appearance/theme.h"
#include "appearance/bgshader.h"
#include "font/font.h"
#include "font/font_discovery.h"
#include "session/session.h"
#include "app/app_frame_idle.h"
#include "session/shell_profiles.h"
#include "session/update_checker.h"
#include "app/app_config.h"
#include "agents/sidebar.h"
#include "ui/preview.h"
#include "ui/viewer.h"
#include "app/app_frame_time.h"
#include "app/app_frame_viewport.h"
#include "app/app_links.h"
#include "app/app_quit.h"
#include "remote/remote_servers.h"
#include "workspace/findbar.h"
#include "overlays/settings_overlay.h"
#include "overlays/settings_apply_parts.h"
#include "overlays/session_picker.h"
#include "overlays/menu_rows.h"
#include "overlays/finder.h"
#include "overlays/hud.h"
#include "overlays/about.h"
#include "workspace/cursor_trail.h"

enum : u32 {
  APP_FONT_FAMILY_MAX = 256,
  APP_USER_THEME_MAX = 32,
  APP_SHADER_MAX = 32,
  APP_LINK_TEXT_CAPACITY = 2048,
  APP_BENCH_SAMPLES = 128,
};
// The overlays whose opening, rest and closing the run log tells (app_overlay_watch.cpp).
enum : u32 {
  AppOverlay_Palette,
  AppOverlay_Settings,
  AppOverlay_Dropdown,
  AppOverlay_Finder,
  AppOverlay_Picker,
  AppOverlay_About,
  AppOverlay_Launcher,
  AppOverlay_Menu,
  AppOverlay_Findbar,
  AppOverlay_Preview,
  AppOverlay_Viewer,
  AppOverlay_Sidebar,
  AppOverlay_Toast,
  AppOverlay_SessionLabel,
  AppOverlay_COUNT,
};
// After input or output the loop also wakes for the pane monitor's readings this long.
enum : u64 { APP_SETTLE_US = 4000000 };

// The frame's pointer and mouse state, written by the event routing.
struct AppPointerState {
  Vec2F32 position;
  u32 word_selected_pane_id;
  u32 drag_selecting_pane_id;
  u32 mouse_reporting_pane_id;
  u32 pending_tab_pane_id;
  Vec2F32 pending_tab_point;
  Vec2F32 press_point;
  u32 pressed_pane_id;
  u32 dragging;
  u64 last_click_us;
  u32 click_count;
  Vec2F32 last_click_point;
  u32 selection_made;
  u32 last_selection_pane_id;       // the pane in which the mouse last made a selection
  // The link under the pointer.
  u32 link_active;
  char link_text[APP_LINK_TEXT_CAPACITY];
  u64 link_length;
  u32 link_start_col, link_end_col;
  u32 link_pane_id;
  u32 link_row;
  // The link under the last right-click, for the terminal menu's link rows.
  char right_click_link_text[APP_LINK_TEXT_CAPACITY];
  u32 right_click_link_length;
};

// A paste of several lines waiting for the user's answer (app_paste_confirm.cpp).
struct PasteConfirm {
  u32 open;
  u32 pane_id;                          // the pane the text goes to
  u32 lines;
  Arena *arena;                         // holds the text; destroyed with the answer
  String8 text;
};

struct AppState {
  Arena *arena;
  WmWindow *window;
  RWindowEquip *equip;
  SessionManager *sessions;
  Workspace *workspace;                 // the active session's, kept current by the frame
  Theme theme;
  TerminalFont font;
  FontTag font_tag;                     // the terminal font (regular)
  FontTag font_tag_bold, font_tag_italic, font_tag_bold_italic;
  FontTag ui_font_tag, ui_font_regular_tag, ui_font_semibold_tag;
  u32 reduced_motion;
  FontTag icon_font_tag;
  AppPointerState pointer;
  FindBarState findbar;
  f32 anim_clock;
  f32 bg_clock;
  AppConfig config;
  RemoteManager remote;                 // the enrolled remote servers
  char remote_invitation[REMOTE_INVITATION_MAX];  // the settings row's invitation text
  u32 remote_invitation_length;
  ConfigStored config_stored;           // what the files hold: saves skip an unchanged record
  FileNotices file_notices;             // problems with the user's files, each told once
  ShellProfileList profiles;
  ShellDefaultChoice default_shell;
  ShellDiscovery discovery;
  u32 discovery_started;
  FontFamily font_families[APP_FONT_FAMILY_MAX];
  u32 font_family_count;
  // The family drawn in place of a configured font that is not installed (UINT32_MAX when the
  // configured one was found): picking it keeps the user's font_name for the day it is installed.
  u32 font_stand_in_index;
  Theme user_themes[APP_USER_THEME_MAX];
  u32 user_theme_count;
  BgShaderEntry shaders[APP_SHADER_MAX];
  u32 shader_count;
  // Frame loop.
  u64 start_us;
  u64 last_frame_us;
  u64 last_paint_us;
  u64 last_paint_cost_us;               // how long the last paint took
  u64 frame_counter;
  u64 last_entry_us;                    // when the frame before began (split diagnostics)
  u32 last_wait_paced;                  // and it asked for the display's pace, not an idle sleep
  FrameSaveClock save_clock;            // the auto-save: last save, a pending one held back
  f32 frame_remainder_us, paint_remainder_us;
  u32 first_frame_presented;
  u32 startup_released;                 // the work held back for the first frame was let go
  OsHandle launchers_thread;            // makes the launcher files after the first frame
  u32 initialised, in_frame;
  u32 idle_wait_ms;
  u32 running;
  u32 hidden;
  u32 bench_mode, bench_step;
  u64 bench_last_paint_us;
  f32 bench_samples[APP_BENCH_SAMPLES];
  u32 bench_sample_count;
  u32 window_focused;
  u64 layout_us;
  u32 had_focus;
  u32 frame_painted;                    // this frame painted (split diagnostics)
  u64 renderer_begin_us;                // time of r_window_frame_start this frame
  u64 overlays_draw_us;                 // time of recording the overlays' draw lists this frame
  TitlebarButtons title_buttons;        // of this frame, for the event routing
  FrameViewport viewport;               // the last real client rectangle, held while minimised
  // The idle decision: what the last paint showed, and a paint asked for by the
  // window (expose, resize) or owed because the display pace held it back.
  u32 repaint_requested;
  u64 painted_view_key;
  f32 painted_clock;
  u32 painted_blink;                    // the last paint drew blinking cells
  u32 painted_caret;                    // the last paint drew a text field's caret (it blinks)
  u32 painted_animation;                // the last paint drew an animated card
  u32 painted_cursor;                   // the last paint drew the (pulsing) cursor
  u32 pulse_resting;                    // the cursor's pulse is at rest (frame_pulse_resting)
  u32 painted_pulse_resting;            // and the last paint drew it so
  CursorTrail cursor_trail;             // the animated cursor of the focused pane
  u64 last_activity_us;                 // the last frame with input or a changed view
  UpdateState update;
  // Agents: the one alert list, the sidebar with its toast, the newest alert announced.
  AlertStore alerts;
  SidebarState sidebar;
  u32 announced_alert_id;
  u32 swallow_release;                  // a handled click's release does not reach the panes
  // Overlays and menus.
  Arena *themes_arena;                  // user themes' names, cleared when the themes are read again
  Arena *shaders_arena;                 // listed shaders' names, cleared when they are listed again
  SettingsLists lists;
  SettingsSource settings_source;
  SettingsUi settings;
  SessionPickerState picker;
  PopupMenu context_menu;
  PopupMenu launcher;
  MenuRows menu_rows;
  u32 menu_panel_id, menu_pane_id;      // what the open context menu acts on
  u32 launcher_panel_id;
  PreviewState preview;                 // the preview card, also the git diff view's
  // The terminal finder, the telemetry panel (and whether it shows), the About card.
  FinderState finder;
  HudState hud;
  u32 hud_shown;
  AboutState about;
  // The file viewer and editor (the preview record above also hosts the Files card).
  ViewerState viewer;
  PasteConfirm paste_confirm;
  QuitFlow quit;                        // a quit asked for and not yet settled (app_quit.cpp)
  u8 overlay_phase[AppOverlay_COUNT];   // OverlayPhase_ of each, as last logged
};

extern AppState *app_state;

void app_main(CommandLine *cmdline);
u32 app_frame(void);
void app_startup_mark(u64 start_us, const char *text);
// The start-up lines of the window's first show: the mark, and the time since the
// process was created (what a user waits for from the launch).
void app_startup_shown(u64 start_us);
String8 app_resolve_resource_path(Arena *arena, String8 relative);
u64 app_now_us(void);
// Routing of one window event (returns nothing: the event is consumed or dropped).
void app_route_event(WindowEvent *event, Rng2F32 client, f32 scale);
// Requests a background session save; 1 when one was started.
b32 app_request_session_save(void);
// Hides the window to the tray: a save request, previews, idle panes put to
// sleep by the pump's rule, the window hidden and the tray icon added.
void app_hide_to_tray(WmWindow *window);
void app_capture_mouse(WmWindow *window);
// Sends the focus report of mode 1004 to the focused pane.
void app_focus_report(b32 gained);
// The update check: prepared at start-up (the build's endpoint, or an https --update-endpoint=),
// ticked by every frame; the tick returns when the loop must look again (0: not timed).
void app_update_begin(AppState *app, CommandLine *cmdline);
u64 app_update_tick(AppState *app, u64 now_us);
// Posts a found update as an alert (and its toast when the window shows them).
void app_post_update_alert(AppState *app, const UpdateAlert *alert, u64 now_us);

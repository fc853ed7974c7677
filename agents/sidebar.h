// The right sidebar (Alerts, Changes, Files) and the toast: opening, closing,
// tab switches, the Changes tab's status job, the per-frame update, keys,
// mouse and wheel, the geometry shared with the drawer, the ellipsis of its
// texts. UI thread only. The Files tab's own model is reached through the
// sidebar_files_* calls; the diff view through the preview record.
#pragma once
#include "agents/alert_store.h"
#include "agents/git_jobs.h"
#include "files/files_list.h"
#include "qor_core/ui/ui_spring.h"
#include "qor_core/win32/window_manager/wm_keycodes.h"
#include "workspace/workspace.h"

struct PreviewState;

enum : u32 { SidebarTab_Alerts = 0, SidebarTab_Changes = 1, SidebarTab_Files = 2 };
enum : u64 { TOAST_SHOW_US = 6000000 };   // how long a toast is shown whole, from the end of its fade-in
static const f32 TOAST_REST_EPSILON = 0.002f;   // the toast's fade is at rest this near its target
// An alert's body wraps to as many lines as it needs (a notice names its file and
// where it went), each line making the toast's card or the Alerts row this much taller, up to the limit.
enum : u32 { ALERT_BODY_LINES_MAX = 14 }; // the longest notice about the user's files, wrapped at the toast's width
static const f32 ALERT_BODY_LINE = 17.f;          // times the UI scale

// The body lines of one listed alert as the drawer last wrapped them; its row grows for each past the first.
struct SidebarAlertWrap {
  u32 alert_id;
  u32 lines;
};

struct SidebarState {
  u32 open;
  i32 tab;
  SpringApproach tab_indicator;
  SpringApproach content_fade;
  u32 reduced_motion;
  Spring visibility;
  Spring slide;
  f32 scroll_target;
  Spring scroll;
  f32 saved_scroll[3];
  u32 alerts_keep_visible;
  f32 alerts_list_height;
  u64 now_us;
  u32 alerts_selection;
  u32 changes_selection;
  GitStatus status;
  GitJob *status_job;
  u32 changes_keep_visible;
  f32 changes_list_height;
  f32 list_scale;                  // the UI scale the list heights were measured at (0: not yet, taken as 1)
  char selected_file[GIT_PATH_MAX];
  u32 files_keep_visible;          // the Files tab's own request
  FilesState files;                // the Files tab's list
  u32 toast_present;
  Alert toast_alert;
  u64 toast_expiry_us;             // when its fade-out starts; 0 until the fade-in has come to rest
  Spring toast_opacity;
  u32 toast_body_lines;            // lines the drawer wrapped the shown body into (0 or 1: the card's own size)
  SidebarAlertWrap alert_wraps[ALERT_STORE_MAX];  // written by the drawer, in the store's order
  u32 alert_wrap_count;
  f32 alert_wrap_width;            // the width (pixels) the bodies were wrapped at
  u32 toast_waiting_id;            // an alert whose toast waits for the sidebar or a covering overlay to close (0: none)
};

// Width in pixels of a text in a font at a pixel size (the font cache in the
// product; tests install their own).
typedef f32 SidebarMeasure(FontTag font, f32 size_px, String8 text);
void sidebar_set_measure(SidebarMeasure *measure);
f32 sidebar_measure(FontTag font, f32 size_px, String8 text);

// Springs and start values; the record is otherwise zero.
void sidebar_init(SidebarState *sb);

RectF32 sidebar_rect(SidebarState *sb, RectF32 area, f32 s);
struct SidebarHeaderLayout {
  RectF32 strip, tabs[3], action, close;
};
SidebarHeaderLayout sidebar_header_layout(RectF32 sidebar, f32 s);
RectF32 sidebar_list_rect(RectF32 sidebar, f32 s, i32 tab);
RectF32 toast_rect(RectF32 area, f32 s);
// The shown toast's card: toast_rect grown by its body's lines past the first, within the area.
RectF32 toast_card_rect(SidebarState *sb, RectF32 area, f32 s);
inline b32 rect_holds(RectF32 r, Vec2F32 p) { return p.x >= r.x0 && p.x < r.x1 && p.y >= r.y0 && p.y < r.y1; }

void sidebar_select_tab(SidebarState *sb, i32 tab);
void sidebar_open(SidebarState *sb, i32 tab);
void sidebar_close(SidebarState *sb);
// At exit: the running git status job is cancelled and given up (its thread
// ends by itself and frees the job), with what the Files tab holds.
void sidebar_shutdown(SidebarState *sb);
void sidebar_changes_set_folder(SidebarState *sb, String8 folder);
void sidebar_update(SidebarState *sb, f32 dt, u64 now_us);
b32 sidebar_is_animating(SidebarState *sb);
void toast_show(SidebarState *sb, const Alert *alert, u64 now_us);
// The toast's share of sidebar_update: its fade, and its time, which runs from
// the moment the fade-in has come to rest however slowly the frames come.
void toast_step(SidebarState *sb, f32 dt, u64 now_us);
b32 toast_is_showing(SidebarState *sb);
// The toast's fade in or out is under way (a toast shown whole is not moving).
b32 toast_is_fading(SidebarState *sb);
void toast_hide(SidebarState *sb);
// The frame's toast step. `fresh` is an alert not announced before, or null.
// While `covered` (an overlay that hides the toast lies over the window) or
// while the sidebar is open, its toast waits, and shows once nothing covers it
// (the overlay gone and the sidebar closed) unless the alert was read or removed
// meanwhile; a newer alert takes the waiting one's place, and the sidebar's
// Alerts tab, which lists it, ends the wait.
void toast_announce(SidebarState *sb, AlertStore *store, const Alert *fresh, b32 covered, u64 now_us);

// out_alert, when given, must be zeroed by the caller; it is filled when the
// user picks an alert to go to.
b32 sidebar_key(SidebarState *sb, AlertStore *store, KeyCode key, b32 ctrl, b32 shift, b32 alt, Alert *out_alert,
                PreviewState *preview);
b32 sidebar_mouse(SidebarState *sb, AlertStore *store, RectF32 area, f32 s, Vec2F32 p, b32 click, Alert *out_alert,
                  PreviewState *preview);
b32 sidebar_wheel(SidebarState *sb, AlertStore *store, RectF32 area, f32 s, Vec2F32 p, f32 delta);

// Row heights of the lists (times the UI scale); an alert's row grows for the
// body lines the drawer wrapped it into (sb may be null: one line).
f32 sidebar_alert_row_height(SidebarState *sb, const Alert *alert, f32 s);
u32 sidebar_alert_body_lines(SidebarState *sb, u32 alert_id);
// The file count of an alert's change summary: "1 file", "4 files", or "4+ files"
// for a summary git could not finish; empty when such a summary counted none.
String8 sidebar_alert_files_text(const AlertChanges *changes, char buffer[32]);

// Fits a text to a width with "…", cutting only between whole code points.
String8 sidebar_text_ellipsize(FontTag font, f32 size_px, String8 text, f32 max_width, char buffer[256]);
// Breaks a text into lines that each fit a width: at the last blank that fits,
// inside a word only when the word alone is wider. A text that needs more than
// max_lines ends its last line with "…" (made in the buffer). Returns the count.
u32 sidebar_text_wrap(FontTag font, f32 size_px, String8 text, f32 max_width, String8 *lines, u32 max_lines, char buffer[256]);
// "now", "5m", "3h", "2d".
String8 sidebar_age_text(u64 now_us, u64 then_us, char buffer[32]);
// The part of the clock that the sidebar draws, for the frame's view key: the alerts' ages
// step by the minute, and only an open sidebar shows them (0 while closed, so that a closed
// sidebar's clock never wakes an idle window).
u64 sidebar_clock_key(const SidebarState *sb);

//- The Files tab (sidebar_files.cpp).
void sidebar_files_open_root(SidebarState *sb);       // scan the root when nothing is loaded
void sidebar_files_refresh(SidebarState *sb);         // scan the root again, keeping the selection
void sidebar_files_release(SidebarState *sb);         // drop a running scan
void sidebar_files_update(SidebarState *sb);          // adopt a finished scan
b32 sidebar_files_busy(SidebarState *sb);             // a scan runs
b32 sidebar_files_key(SidebarState *sb, KeyCode key, b32 ctrl, b32 shift, b32 alt);
// A left click on the panel; always consumed.
b32 sidebar_files_click(SidebarState *sb, RectF32 sidebar, f32 s, Vec2F32 p);
void sidebar_files_swallow_char(SidebarState *sb, u32 codepoint);
f32 sidebar_files_content_height(SidebarState *sb, f32 s);
// A key press while the tab is shown; every key is consumed.
b32 files_key(SidebarState *sb, KeyCode key, b32 ctrl, b32 shift, b32 alt);
// A text character: filters the list while the sidebar shows the Files tab.
void files_char(SidebarState *sb, u32 codepoint);
// The parent of the shown folder (Alt+Left, Ctrl+Up).
void sidebar_files_go_up(SidebarState *sb);
// The tab's header controls, in window pixels.
struct SidebarFilesHeader {
  RectF32 parent, filter, clear;
};
SidebarFilesHeader sidebar_files_header_layout(RectF32 sidebar, f32 s);
RectF32 sidebar_files_rows_rect(RectF32 sidebar, f32 s);
// Points the list at a folder (an absolute path): a new folder resets the whole
// list and, while the tab shows, starts its scan; the same folder changes
// nothing, so navigation inside the list survives. 1 when it was reset.
b32 sidebar_files_point_at(SidebarState *sb, const char *folder);

// TerminalSurface: one pane's screen. It owns one VT-library terminal and a fixed
// 256 x 128 grid of SurfaceCells into which it copies the library's render state
// after every change, so that drawing, selection, links and search read plain
// cells. A surface belongs to the thread that feeds it (the UI thread in the
// window; a daemon session's thread in the daemon).
#pragma once
#include "terminal/clip_image_file.h"
#include "qor_core/base/base_inc.h"
#include "appearance/theme.h"
#include "ghostty/vt.h"
#include "terminal/remote_pane_hooks.h"
#include "terminal/surface_erase_watch.h"
#include "terminal/surface_scroll_state.h"

enum : u32 {
  SURFACE_MAX_COLS = 256,
  SURFACE_MAX_ROWS = 128,
  SURFACE_MIN_COLS = 10,
  SURFACE_MIN_ROWS = 1,     // a one-row pane's terminal has one row: its newest row shows
  SURFACE_SCROLLBACK_LINES = 2000,
  SURFACE_TITLE_MAX = 256,
  SURFACE_PWD_MAX = 4096,
  SURFACE_NOTIFY_TITLE_MAX = 256,
  SURFACE_NOTIFY_BODY_MAX = 512,
  SURFACE_SEARCH_NEEDLE_MAX = 255,
  SURFACE_SEARCH_MATCH_MAX = 1024,
  SURFACE_HISTORY_WINDOW_MAX = 4000,
  SURFACE_MOUSE_REPORT_MAX = 64,
};

enum : u32 {
  SurfaceCellFlag_Bold = 0x1,
  SurfaceCellFlag_Faint = 0x2,
  SurfaceCellFlag_Italic = 0x4,
  SurfaceCellFlag_Underline = 0x8,
  SurfaceCellFlag_Blink = 0x10,
  SurfaceCellFlag_Inverse = 0x20,          // always together with ExplicitBg
  SurfaceCellFlag_Strikethrough = 0x40,
  SurfaceCellFlag_ExplicitBg = 0x80,
  SurfaceCellFlag_Wide = 0x100,
  SurfaceCellFlag_SpacerTail = 0x200,
  SurfaceCellFlag_Invisible = 0x400,
  SurfaceCellFlag_Overline = 0x800,
};

// One display cell. Preview files store it byte for byte: the layout is fixed.
struct SurfaceCell {
  u32 codepoint;            // 32 when empty
  f32 fg[4];
  f32 bg[4];
  u32 flags;
  u32 extra[3];             // further code points of the grapheme, 0 when absent
  u8 extra_count;
  u8 pad[3];
};
static_assert(sizeof(SurfaceCell) == 56, "SurfaceCell is 56 bytes");
static_assert(offsetof(SurfaceCell, fg) == 4 && offsetof(SurfaceCell, bg) == 20, "SurfaceCell colours");
static_assert(offsetof(SurfaceCell, flags) == 36 && offsetof(SurfaceCell, extra) == 40, "SurfaceCell flags");
static_assert(offsetof(SurfaceCell, extra_count) == 52, "SurfaceCell extra count");


struct SurfaceSearchMatch {
  i32 row;                  // from the top of the live screen; negative = mirrored history
  u32 start_col;
  u32 end_col;              // inclusive
};

// One visible match span for drawing.
struct SurfaceSearchSpan {
  u32 start_col;
  u32 end_col;              // inclusive
  u32 row;                  // viewport row
  u32 selected;
};

typedef void SurfaceWritePtyFn(void *context, const u8 *bytes, u64 length);

// The VT-library side of a surface.
struct SurfaceVt {
  GhosttyTerminal terminal;
  GhosttyRenderState render_state;
  GhosttyRenderStateRowIterator row_iterator;
  GhosttyRenderStateRowCells row_cells;
  GhosttyMouseEncoder mouse_encoder;
  GhosttyMouseEvent mouse_event;
  GhosttySearch search;
  char title[SURFACE_TITLE_MAX + 4];
  u32 title_length;
  char pwd[SURFACE_PWD_MAX + 4];
  u32 pwd_length;
  u32 bell_count;
  u64 bell_time_us;
  u32 bell_flag;
  char notify_title[SURFACE_NOTIFY_TITLE_MAX + 4];
  u32 notify_title_length;
  char notify_body[SURFACE_NOTIFY_BODY_MAX + 4];
  u32 notify_body_length;
  u32 notify_count;
  u64 notify_time_us;
  u32 notify_flag;
  u8 progress_state;        // GhosttyTerminalProgressState
  s8 progress_value;        // -1 = none
  u8 feed_state;            // erase-in-line scanner
  // While the view holds restored lines: whether the new program erased its whole screen.
  SurfaceEraseWatch erase_watch;
  // Until then (microseconds), the program's next erase of the whole screen also
  // drops the scrollback: a clear the program makes (cls, Ctrl+L) is seen whole,
  // the line its Enter pushed up included (surface_clear_history_after_erase).
  u64 clear_history_until_us;
  u32 clear_history_due;                 // an erase was seen: drop it at the next ground state
  // Velto's own clear, made while the program's last read ended inside a
  // sequence: it waits for the parser's ground state so that its erase lands
  // between the program's sequences (1 the scrollback, 2 also the rows above
  // the cursor; surface_clear_history).
  u8 clear_pending;
  // Own search (mirrored surfaces).
  i32 search_active;
  char search_needle[SURFACE_SEARCH_NEEDLE_MAX + 1];
  u32 search_needle_length;
  u32 search_match_count;
  u32 search_selected;
  u64 search_scanned_sequence;
  u64 search_scanned_generation;
  SurfaceSearchMatch search_matches[SURFACE_SEARCH_MATCH_MAX];
  // Where the terminal's replies go; set by the pump before each feed.
  SurfaceWritePtyFn *write_pty;
  void *write_pty_context;
  SurfaceScrollState saved_scroll;
  i32 saved_scroll_valid;
  // The selection's two ends, pinned to their cells: the library carries them
  // through reflow, scrolling and scrollback pruning (0 until a selection is made).
  GhosttyTrackedGridRef selection_anchor_ref;
  GhosttyTrackedGridRef selection_end_ref;
};

struct TerminalSurface {
  Arena *arena;
  SurfaceVt *vt;
  u32 cols, rows;
  // A cell's size in pixels as the pane draws it (0 until the pane says): the terminal's size
  // reports in pixels (CSI 14 t, CSI 16 t) answer from it.
  u32 cell_px_w, cell_px_h;
  u32 stride;
  SurfaceCell *grid;
  SurfaceCell *grid_view;
  i32 alternate;
  i32 mirrored;
  i32 cursor_x, cursor_y;
  i32 cursor_visible, cursor_blinking;
  i32 cursor_shape;         // 0 block, 1 bar, 2 underline
  i32 password_input;
  u64 change_count;         // + 1 at every sync: what the surface shows may have changed (scrolling too,
                            // unlike content_sequence, which counts what a snapshot holds)
  // The change count of the sync that last copied each grid row: a row is unchanged for
  // a reader that last looked at change count N when its stamp is at most N.
  u64 row_changed_at[SURFACE_MAX_ROWS];
  u32 scrollback_rows;
  i32 rows_scrolled_back;
  // The view holds a restored screen's lines above the new process's output: input
  // keeps it while the cursor shows, output scrolls it only as the cursor moves down,
  // and a resize shows as many of them above the cursor as fit. The program's first
  // erase of its whole screen ends it: the view goes to the bottom.
  i32 holds_restored;
  // Mirrored history (remote panes).
  SurfaceCell *history_window;
  u32 window_first_row;
  u32 window_row_count;
  u32 history_total;
  u32 window_width;
  u64 frame_epoch, frame_sequence;
  u64 remote_server_id, remote_session_id, remote_instance_id;
  u64 history_epoch, history_generation, history_sequence;
  u64 next_request_us, last_request_us;
  u64 last_resize_us;
  i32 history_valid;
  i32 refresh_needed;
  i32 pending_scroll;
  i32 pending_flag;
  u32 page_rows;
  TerminalSurface *pending_state;
  // Selection.
  i32 selection_active;
  u32 selection_anchor_col, selection_anchor_row;
  u32 selection_end_col, selection_end_row;
  Vec4F32 default_fg, default_bg;
  Vec4F32 theme_colors[16];
  // Counts changes of what a snapshot of the terminal holds (output, size,
  // colours, restores), so a save can reuse the last snapshot of an unchanged one.
  u64 content_sequence;
};

// Create, feed, sync.
TerminalSurface *surface_create(Arena *arena, u32 cols, u32 rows, Theme theme);
// A terminal without the drawable cell grid (1.75 MiB): for the session daemon,
// which feeds, resizes and snapshots its terminals but never draws them.
TerminalSurface *surface_create_headless(Arena *arena, u32 cols, u32 rows, Theme theme);
void surface_feed_conpty(TerminalSurface *surface, const u8 *bytes, u64 length);
void surface_sync(TerminalSurface *surface);
// A view that holds restored lines shows, after the resize, as many of them as fit above
// the cursor; the screen then keeps its top, as a pseudo console's buffer does.
void surface_resize(TerminalSurface *surface, u32 cols, u32 rows);
// The pane's cell size in pixels (after a font change or a DPI change); kept across resizes.
void surface_set_cell_pixels(TerminalSurface *surface, u32 cell_w, u32 cell_h);
void surface_set_theme(TerminalSurface *surface, Theme theme);
void surface_scroll_by(TerminalSurface *surface, i32 rows);
void surface_scroll_to_bottom(TerminalSurface *surface);
// Before input goes to the process: the view shows the cursor on the live screen. A view
// that holds restored lines above the cursor keeps them, moving down only as far as the
// cursor went below it; any other scrolled view goes to the bottom.
void surface_scroll_for_input(TerminalSurface *surface);
// Internal: after output, a view holding restored lines follows the cursor down
// (surface_feed_conpty).
void surface_follow_restored(TerminalSurface *surface);
// Internal: a view that holds restored lines after a resize or a restore shows as many
// of them as fit above the cursor, kept `below` rows above the view's bottom.
void surface_view_restored(TerminalSurface *surface, i32 below);
// Whether the cursor is drawn: visible, in a view of the live screen or in one that holds
// restored lines above the new process's output (the cursor is in view there).
b32 surface_cursor_shown(TerminalSurface *surface);
String8 surface_tail_text(Arena *arena, TerminalSurface *surface, u32 max_lines);
void surface_destroy(TerminalSurface *surface);
void surface_blank_cell(TerminalSurface *surface, SurfaceCell *cell);

// Cells, selection, links, modes, mouse.
SurfaceCell *surface_cell_at(TerminalSurface *surface, u32 col, i32 row);
void surface_selection_begin(TerminalSurface *surface, u32 col, u32 viewport_row);
void surface_selection_extend(TerminalSurface *surface, u32 col, u32 viewport_row);
void surface_selection_clear(TerminalSurface *surface);
void surface_select_word(TerminalSurface *surface, u32 col, u32 viewport_row);
void surface_select_line(TerminalSurface *surface, u32 viewport_row);
String8 surface_selection_text(Arena *arena, TerminalSurface *surface);
b32 surface_link_at(TerminalSurface *surface, u32 col, i32 row, Arena *arena, String8 *text_out,
                    u32 *start_col_out, u32 *end_col_out);
b32 surface_bracketed_paste_on(TerminalSurface *surface);
b32 surface_focus_events_on(TerminalSurface *surface);
b32 surface_mouse_tracking_on(TerminalSurface *surface);
b32 surface_mouse_encode(TerminalSurface *surface, f32 x, f32 y, f32 cell_w, f32 cell_h, u32 button,
                         i32 press, i32 release, i32 motion, u32 modifiers, u8 *buffer, u32 capacity,
                         u32 *length_out);
b32 surface_is_word_char(u32 codepoint);
// Internal: after the terminal changed, the selection takes its ends' new places, or
// is cleared when their text is gone (surface_sync calls it); frees the two ends.
void surface_selection_follow(TerminalSurface *surface);
void surface_selection_release(SurfaceVt *vt);
// Internal: the report form the application chose (DECSET 1005, 1006, 1015, 1016; the
// highest set wins, X10 without any), and the host's own report in that form when the
// library cannot encode an event. Returns the report's length, 0 when it does not fit.
GhosttyMouseFormat surface_mouse_format(TerminalSurface *surface);
u32 surface_mouse_fallback_report(GhosttyMouseFormat format, u32 code, u32 col, u32 row, u32 pixel_x, u32 pixel_y,
                                  b32 release, u8 *out, u32 capacity);

// Search.
b32 surface_search_set(TerminalSurface *surface, String8 needle);
void surface_search_next(TerminalSurface *surface);
void surface_search_prev(TerminalSurface *surface);
u32 surface_search_spans(TerminalSurface *surface, SurfaceSearchSpan *spans, u32 capacity, i32 *total_out,
                         i32 *selected_out);
void surface_search_rescan(TerminalSurface *surface, SurfaceVt *vt);
void surface_search_reveal(TerminalSurface *surface, SurfaceVt *vt);
void surface_search_refresh(TerminalSurface *surface);
// True when the VT parser is between sequences and characters.
b32 surface_vt_ground(SurfaceVt *vt);
// Writes the pending clear of surface_clear_history at the ground state.
void surface_clear_history_apply(TerminalSurface *surface, b32 screen);

// Snapshots and clipboard images.
SurfaceScrollState surface_scroll_state(TerminalSurface *surface);
b32 surface_restore_snapshot(TerminalSurface *surface, const u8 *bytes, u64 length, SurfaceScrollState *state);
// Pushes the screen's rows down to its lowest text into the scrollback and clears
// the screen; returns the number of rows pushed (0: nothing to push).
u32 surface_clear_to_scrollback(TerminalSurface *surface);
// Velto's own clear: the scrollback goes and, with `screen`, every row above the
// cursor's row; the cursor and its row stay where the pseudo console has them,
// so the console host's next update still lands where it expects. Nothing on the
// alternate screen (its program redraws it) nor on a mirrored surface. When the
// program's last output ended inside a sequence (or a character), the erase
// waits for its end in the next output that completes it; the view goes to the
// live screen at once.
void surface_clear_history(TerminalSurface *surface, b32 screen);
// For a clear the program is asked to make: its next whole-screen erase within
// `within_us` drops the scrollback again, as the erase arrives.
void surface_clear_history_after_erase(TerminalSurface *surface, u64 within_us);
// A restored screen when the pane's new process sends its first output: pushed
// into the scrollback as above, with the view kept on the saved lines (at most
// all rows but four, so the new prompt shows below them). Returns the rows
// scrolled back.
u32 surface_push_restored_screen(TerminalSurface *surface);
// Saves the clipboard's bitmap as a PNG in the temporary folder (through
// clip_image_write); on ClipImage_Saved *path_out is its path.
ClipImageResult surface_clipboard_image_to_file(Arena *arena, String8 *path_out);
b32 png_encode_dib(Arena *arena, const u8 *dib, u64 size, String8 *out);
u32 png_crc32(const u8 *bytes, u64 length);

// Mirrored remote screens.
void surface_apply_remote_frame(TerminalSurface *surface, RemoteScreenFrame *frame);
void surface_apply_remote_history(TerminalSurface *surface, RemoteHistoryPage *page);
b32 surface_next_history_request(TerminalSurface *surface, u64 now_us, u32 *start_row_out, u32 *row_count_out);
void surface_mirror_reset(TerminalSurface *surface);
void surface_free_pending(TerminalSurface *surface);
void surface_apply_pending_scroll(TerminalSurface *surface);

// Internal: the terminal's option set shared by create and restore, the clipboard sink.
void surface_vt_set_callbacks(SurfaceVt *vt);
void surface_clipboard_set_text(String8 text);

// The Files features in the window: the preview card, the viewer, the Files
// tab's input and the explorer entry points.
#include "velto_main/app_files.h"
#include "velto_main/app_agents.h"
#include "agents/sidebar_files_draw.h"
#include "app/app_frame_idle.h"
#include "files/preview_peek.h"
#include "files/wslpath.h"
#include "font/font_symbols.h"
#include "ui/filetype.h"
#include "ui/preview_draw.h"
#include "ui/viewer_draw.h"
#include <windows.h>
#include <stdio.h>

// Connects the file preview card, the file viewer and the sidebar's Files tab to window events and
// to the frame. Handlers that return a b32 report whether they consumed the event, so 0 leaves it
// for the caller to route on. A file reaches the viewer by two paths: a pick in the Files tab
// leaves its path in the sidebar's file state for explorer_open_selected_file, and a click on or
// under the preview goes through app_files_open_previewed. Each frame the view key folds in what
// these parts show, and app_files_draw paints the card first and the viewer over it.
static RectF32 app_rectf(Rng2F32 r) { return rect_make(r.p0.x, r.p0.y, r.p1.x, r.p1.y); }

void app_files_install(AppState *app) { viewer_init(&app->viewer); }

void app_files_shutdown(AppState *app) {
  preview_close(&app->preview);
  preview_image_release(&app->preview);
  viewer_release(&app->viewer);
  files_state_release(&app->sidebar.files);
}

//- Explorer entry points

void explorer_open_at_pane_cwd(Arena *scratch) {
  AppState *app = app_state;
  if (!app) return;
  Pane *pane = app->workspace ? workspace_focused_pane(app->workspace) : 0;
  String8 folder = str8_lit(".");
  // The folder the pane reported wins over the one it was started in; with neither, "." remains
  // and full_path below makes it absolute.
  if (pane && pane->cwd_len) folder = str8((u8 *)pane->cwd, pane->cwd_len);
  else if (pane && pane->start_dir.size) folder = pane->start_dir;
  folder = pane_cwd_from_url(scratch, folder);
  // The size test is >= because the copy below adds a terminating zero: at most
  // WSLPATH_PATH_CAPACITY - 1 bytes fit.
  if (!folder.size || folder.size >= WSLPATH_PATH_CAPACITY) return;
  char path[WSLPATH_PATH_CAPACITY];
  memcpy(path, folder.str, folder.size);
  path[folder.size] = 0;
  // A Linux path of WSL: a drive mount becomes a drive path, anything else the distribution's share.
  if (path[0] == '/' && path[1] != '/') {
    char distro[WSLPATH_DISTRO_CAPACITY], mapped[WSLPATH_PATH_CAPACITY];
    wslpath_distro_of_pane(pane, distro);
    wslpath_to_windows(path, distro, mapped);
    memcpy(path, mapped, sizeof(path));
  }
  // An empty path here, or a failed full_path below, leaves the sidebar at the folder it already
  // shows.
  if (!path[0]) return;
  char absolute[WSLPATH_PATH_CAPACITY];
  WslpathFileSystem fs = wslpath_native_file_system();
  if (!fs.full_path(fs.user, path, absolute, sizeof(absolute))) return;
  sidebar_files_point_at(&app->sidebar, absolute);
}

void explorer_open_selected_file(void) {
  AppState *app = app_state;
  if (!app) return;
  FilesState *files = &app->sidebar.files;
  if (!files->file_to_open[0]) return;
  char path[FILES_PATH_CAPACITY];
  memcpy(path, files->file_to_open, sizeof(path));
  // The pick is consumed before any early return. app_files_sidebar_event calls this after every
  // key it handles, so a file that failed to open would otherwise be tried again at the next key.
  files->file_to_open[0] = 0;
  // Opened only to learn whether the file can be read now; the handle is closed at once and the
  // path is passed on.
  FILE *probe = filetype_fopen_utf8(path, "rb");
  if (!probe) {
    snprintf(files->status, sizeof(files->status), "File unavailable. Refresh the folder.");
    log_printf("[files] picked %s: unavailable\n", path);
    return;
  }
  fclose(probe);
  // The file opened, so a message left by an earlier pick no longer applies.
  files->status[0] = 0;
  FileKind kind = filetype_kind_from_path(path, 0);
  log_printf("[files] picked %s (kind %u)\n", path, kind);
  if (kind == FileKind_Binary) {
    snprintf(files->status, sizeof(files->status), "Preview unavailable for this file type.");
    return;
  }
  preview_close(&app->preview);
  viewer_open(&app->viewer, path, kind);
}

void app_files_open_previewed(AppState *app) {
  PreviewState *p = &app->preview;
  char path[PREVIEW_PATH_CAPACITY];
  // Path and kind are copied out before preview_close, so nothing below depends on what closing
  // leaves in the record.
  memcpy(path, p->path, sizeof(path));
  FileKind kind = p->kind;
  preview_close(p);
  if (!path[0]) return;
  FileHandOff hand_off = filetype_shell_hand_off(path, kind, 0);
  if (hand_off != FileHandOff_Viewer) return;   // the shell hand-off writes its own line
  // Every outcome is in the run log: a click that shows nothing says why.
  if (!viewer_open(&app->viewer, path, kind)) {
    log_printf("[files] %s (kind %u) not opened in the viewer%s\n", path, kind,
               app->viewer.prompt == ViewerPrompt_Unsaved ? ": the open file has unsaved edits" : "");
  }
}

//- Routing

b32 app_files_viewer_event(AppState *app, WindowEvent *e, f32 scale) {
  if (!viewer_is_visible(&app->viewer)) return 0;
  return viewer_input(&app->viewer, e, scale);
}

void app_files_focus_lost(AppState *app) {
  if (!app->preview.pinned) preview_close(&app->preview);
}

static b32 app_files_is_chord(WindowEvent *e, b32 ctrl, b32 shift, b32 alt) {
  if (e->key != Key_G && e->key != Key_N) return 0;
  // Ctrl+Shift or Alt alone, with G or N. Ctrl+Alt matches neither side, so AltGr, which Windows
  // reports as Ctrl+Alt, does not count as a chord.
  return (ctrl && shift && !alt) || (alt && !ctrl && !shift);
}

b32 app_files_sidebar_event(AppState *app, WindowEvent *e, b32 ctrl, b32 shift, b32 alt) {
  SidebarState *sb = &app->sidebar;
  if (!sb->open) return 0;
  if (e->kind == WindowEventKind_Text) {
    files_char(sb, e->character);
    return 1;
  }
  if (e->kind != WindowEventKind_Press || sb->tab != SidebarTab_Files) return 0;
  b32 mouse = e->key >= Key_LeftMouseButton && e->key <= Key_RightMouseButton;
  // Mouse buttons and the chords go back to the caller even while the Files tab is showing.
  if (mouse || app_files_is_chord(e, ctrl, shift, alt)) return 0;
  if (alt && e->key == Key_Left) {
    sidebar_files_go_up(sb);
  } else {
    Alert out = {};
    sidebar_key(sb, &app->alerts, (KeyCode)e->key, ctrl, shift, alt, &out, &app->preview);
  }
  // The key may just have picked a file, so it opens within the same event. The key counts as
  // consumed even when it changed nothing.
  explorer_open_selected_file();
  return 1;
}

// Either source is enough: the event's own modifiers, or the high bit of GetKeyState, which is set
// while the key is down.
static b32 app_ctrl_held(WindowEvent *e) { return (e->modifiers & WmModifier_Ctrl) || (GetKeyState(VK_CONTROL) & 0x8000); }

void app_files_pointer(AppState *app, WindowEvent *e, Rng2F32 client, f32 scale, Arena *scratch) {
  SidebarState *sb = &app->sidebar;
  b32 over_sidebar = sb->open && rect_holds(sidebar_rect(sb, app_sidebar_area(app, client), scale), e->position);
  if (over_sidebar || !app->workspace) return;
  preview_peek_under_mouse(&app->preview, app->workspace, e->position, app_ctrl_held(e), app->font.cell_width, app->font.cell_height,
                           scratch);
}

b32 app_files_wheel(AppState *app, WindowEvent *e) {
  PreviewState *p = &app->preview;
  if (!p->open) return 0;
  // An unpinned card takes the wheel wherever the pointer is; a pinned one only inside its
  // rectangle, so the rest of the window still scrolls.
  if (p->pinned) {
    Rng2F32 r = p->card_rect;
    b32 inside = e->position.x >= r.p0.x && e->position.x <= r.p1.x && e->position.y >= r.p0.y && e->position.y <= r.p1.y;
    if (!inside) return 0;
  }
  return preview_wheel(p, e->delta.y);
}

void app_files_wheel_scrolled(AppState *app, WindowEvent *e, Arena *scratch) {
  if (!app_ctrl_held(e) || !app->workspace) return;
  // Scrolling moves other text under a pointer that stayed still, so the peek is repeated.
  preview_peek_under_mouse(&app->preview, app->workspace, e->position, 1, app->font.cell_width, app->font.cell_height, scratch);
}

b32 app_files_press(AppState *app, WindowEvent *e, Arena *scratch) {
  if (e->key == Key_Ctrl && app->workspace) {
    // Pressing Ctrl peeks at the last known pointer position, without waiting for the mouse to
    // move. The press is not consumed.
    preview_peek_under_mouse(&app->preview, app->workspace, app->pointer.position, 1, app->font.cell_width, app->font.cell_height,
                             scratch);
  }
  if (e->key == Key_Esc && app->preview.open) {
    preview_close(&app->preview);
    return 1;
  }
  return 0;
}

static b32 app_card_holds(PreviewState *p, Vec2F32 q) {
  Rng2F32 r = p->card_rect;
  // A rectangle without width holds nothing; without that test an all-zero one would match a click
  // at 0,0, as the edges are inclusive.
  return r.p1.x > r.p0.x && q.x >= r.p0.x && q.x <= r.p1.x && q.y >= r.p0.y && q.y <= r.p1.y;
}

b32 app_files_card_press(AppState *app, WindowEvent *e, b32 ctrl) {
  PreviewState *p = &app->preview;
  if (!p->open || !p->path[0]) return 0;
  // A pinned card swallows clicks inside it, apart from its close button. A click outside closes
  // it and still returns 0, so that click also reaches what lies beneath.
  if (p->pinned) {
    Rng2F32 c = p->close_rect;
    b32 on_close = c.p1.x > c.p0.x && e->position.x >= c.p0.x && e->position.x <= c.p1.x && e->position.y >= c.p0.y && e->position.y <= c.p1.y;
    if (on_close) {
      preview_close(p);
      return 1;
    }
    if (app_card_holds(p, e->position)) return 1;
    preview_close(p);
    return 0;
  }
  if (app_card_holds(p, e->position)) {
    app_files_open_previewed(app);
    return 1;
  }
  // A Ctrl+click on the path itself opens it once the pane has the focus.
  if (!ctrl) preview_close(p);
  return 0;
}

b32 app_files_ctrl_click(AppState *app, b32 ctrl) {
  PreviewState *p = &app->preview;
  if (!ctrl || p->pinned) return 0;
  if (!p->open || !p->path[0]) {
    log_printf("[files] ctrl+click: no file was previewed under the pointer\n");
    return 0;
  }
  log_printf("[files] ctrl+click opens %s (kind %u)\n", p->path, p->kind);
  app_files_open_previewed(app);
  return 1;
}

void app_files_release(AppState *app, WindowEvent *e) {
  // Ends the peek that holding Ctrl began; a pinned card stays.
  if (e->key == Key_Ctrl && !app->preview.pinned) preview_close(&app->preview);
}

//- Frame

// The viewer counts as moving only while something on it moves; its state is in
// the view key, so an edit or a caret step paints without frames in between.
b32 app_files_busy(AppState *app) { return preview_is_animating(&app->preview) || viewer_is_animating(&app->viewer); }

u64 app_files_view_key(AppState *app, u64 key) {
  PreviewState *p = &app->preview;
  // The anchor counts in quarter pixels: x of 10.30 and 10.45 both give 41, so a smaller shift
  // leaves the key as it was.
  u64 v[8] = {p->open, (u64)(uintptr_t)p->image_texture, p->line_count, (u64)p->kind, (u64)(p->anchor.x * 4), (u64)(p->anchor.y * 4),
              (u64)(uintptr_t)app->sidebar.files.job, app->sidebar.files.view_count};
  key = frame_key_bytes(key, v, sizeof(v));
  // Hashed up to the terminating zero, so bytes left over from a longer earlier path do not alter
  // the key.
  key = frame_key_bytes(key, p->path, strlen(p->path));
  FilesState *files = &app->sidebar.files;
  u64 f[5] = {files->selection, files->filter_length, files->loaded, files->root_error, files->filter_edit.cursor};
  key = frame_key_bytes(key, f, sizeof(f));
  key = frame_key_bytes(key, files->root, strlen(files->root));
  u64 viewer = viewer_view_key(&app->viewer);
  key = frame_key_bytes(key, &viewer, sizeof(viewer));
  return frame_key_bytes(key, files->status, strlen(files->status));
}

void app_files_draw(AppState *app, Rng2F32 client, f32 scale, f32 dt) {
  // File icons come from the symbols font (inflated once, on the first draw).
  static FontTag symbols;
  // Static, so the tag is fetched once and kept; while it is still zero the icon font stands in
  // and the next frame asks again.
  if (font_tag_is_zero(symbols)) symbols = font_symbols_data();
  PreviewFonts fonts = {app->ui_font_tag, app->font_tag, app->icon_font_tag, font_tag_is_zero(symbols) ? app->icon_font_tag : symbols};
  RectF32 area = app_rectf(client);
  // The preview record was updated with the diff view's paint; the card draws every other kind.
  if (app->preview.open || app->preview.opacity.position > 0.01f) preview_draw(&app->preview, area, scale, &app->theme, fonts);
  // Stepped before drawing, so this frame shows the state after dt.
  viewer_update(&app->viewer, dt);
  viewer_draw(&app->viewer, area, scale, &app->theme, fonts);
  // The flag is only raised here, never cleared, so an animation reported elsewhere in the frame
  // is kept.
  if (app_files_busy(app)) app->painted_animation = 1;
}

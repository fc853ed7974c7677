// The Files tab inside the sidebar: its model (files/files_list.h) reached
// from the sidebar's tab switches, update, keys, clicks and wheel, the header
// layout, and pointing the list at a pane's folder.
#include "agents/sidebar.h"
#include "ui/preview.h"
#include <math.h>

// The list's requests to the sidebar: the scroll back to the top after a
// refilter with reset, and page steps.
static void sidebar_files_apply_requests(SidebarState *sb) {
  // Both requests are cleared even while another tab shows, because the live scroll then belongs
  // to that tab. A hidden list only gets its saved scroll zeroed, and its page step is dropped.
  FilesState *files = &sb->files;
  b32 shown = sb->tab == SidebarTab_Files;
  if (files->scroll_reset) {
    files->scroll_reset = 0;
    sb->saved_scroll[SidebarTab_Files] = 0;
    // Position, target and velocity are zeroed together, so the list jumps to the top instead of
    // springing there.
    if (shown) sb->scroll_target = sb->scroll.position = sb->scroll.target = sb->scroll.velocity = 0;
  }
  if (files->scroll_page != 0) {
    if (shown) {
      // Target and position take the same step, so the page turns at once. Both stop at 0: from
      // 100, a step of -300 lands on 0.
      sb->scroll_target = max_of(0.f, sb->scroll_target + files->scroll_page);
      sb->scroll.target = sb->scroll_target;
      sb->scroll.position = max_of(0.f, sb->scroll.position + files->scroll_page);
    }
    files->scroll_page = 0;
  }
}

void sidebar_files_open_root(SidebarState *sb) {
  FilesState *files = &sb->files;
  // A root that failed to list is not scanned again on each call; sidebar_files_refresh, which has
  // no such check, retries it.
  if (!files->loaded && !files->job && !files->root_error) files_open_folder(files, files->root);
  sidebar_files_apply_requests(sb);
}

void sidebar_files_refresh(SidebarState *sb) {
  files_open_folder(&sb->files, sb->files.root);
  sidebar_files_apply_requests(sb);
}

void sidebar_files_release(SidebarState *sb) { files_scan_release(&sb->files); }

void sidebar_files_update(SidebarState *sb) {
  FilesState *files = &sb->files;
  if (files_scan_adopt(files)) {
    // The time logged runs up to the adoption, so it includes the finished scan's wait for this
    // update.
    log_printf("[files] listed %s: %u entries in %.1f ms%s%s%s\n", files->root, files->entry_count,
               (f64)(os_now_us() - files->scan_started_us) / 1000.0, files->truncated ? ", truncated" : "",
               files->sub_folder_error ? ", some folders unreadable" : "", files->root_error ? ", unreadable" : "");
  }
  sidebar_files_apply_requests(sb);
}

static u64 sidebar_files_filter_digest(FilesState *files) {
  u64 digest = 1469598103934665603ull;
  for (u32 i = 0; i < files->filter_length; i += 1) digest = (digest ^ (u8)files->filter[i]) * 1099511628211ull;
  return digest;
}

// A changed filter says how many rows it left (not what was typed).
static void sidebar_files_note_filter(FilesState *files, u32 length_before, u64 digest_before) {
  // The length alone would miss an edit such as "ab" to "ac"; the digest catches it.
  if (files->filter_length == length_before && sidebar_files_filter_digest(files) == digest_before) return;
  log_printf("[files] filter of %u bytes: %u %s\n", files->filter_length, files->view_count,
             files->filter_length ? "results" : "items");
}

b32 sidebar_files_busy(SidebarState *sb) { return sb->files.job != 0; }

b32 sidebar_files_key(SidebarState *sb, KeyCode key, b32 ctrl, b32 shift, b32 alt) {
  return files_key(sb, key, ctrl, shift, alt);
}

b32 files_key(SidebarState *sb, KeyCode key, b32 ctrl, b32 shift, b32 alt) {
  // Taken before the input call, which edits the filter in place.
  u32 length = sb->files.filter_length;
  u64 digest = sidebar_files_filter_digest(&sb->files);
  files_key_input(&sb->files, key, ctrl, shift, alt);
  sidebar_files_note_filter(&sb->files, length, digest);
  sidebar_files_apply_requests(sb);
  return 1;
}

void files_char(SidebarState *sb, u32 codepoint) {
  if (!sb->open || sb->tab != SidebarTab_Files) return;
  u32 length = sb->files.filter_length;
  u64 digest = sidebar_files_filter_digest(&sb->files);
  files_char_input(&sb->files, codepoint);
  sidebar_files_note_filter(&sb->files, length, digest);
  sidebar_files_apply_requests(sb);
}

void sidebar_files_go_up(SidebarState *sb) {
  files_go_up(&sb->files);
  sidebar_files_apply_requests(sb);
}

void sidebar_files_swallow_char(SidebarState *sb, u32 codepoint) { sb->files.swallow_character = codepoint; }

f32 sidebar_files_content_height(SidebarState *sb, f32 s) { return (f32)sb->files.view_count * (f32)FILES_ROW_HEIGHT * s; }

SidebarFilesHeader sidebar_files_header_layout(RectF32 r, f32 s) {
  SidebarFilesHeader h;
  h.parent = rect_make(r.x0 + 16 * s, r.y0 + 104 * s, r.x0 + 44 * s, r.y0 + 132 * s);
  h.filter = rect_make(r.x0 + 18 * s, r.y0 + 146 * s, r.x1 - 18 * s, r.y0 + 186 * s);
  // Lies within the filter's rectangle, so a click must be tested against it inside the filter's
  // branch.
  h.clear = rect_make(r.x1 - 52 * s, r.y0 + 150 * s, r.x1 - 22 * s, r.y0 + 182 * s);
  return h;
}

RectF32 sidebar_files_rows_rect(RectF32 r, f32 s) {
  // On a panel shorter than the header the rows become empty, not inverted: with s = 1 and a panel
  // from 0 to 200, top and bottom are both 200.
  f32 top = min_of(r.y1, r.y0 + 216 * s);
  return rect_make(r.x0 + 10 * s, top, r.x1 - 10 * s, max_of(top, r.y1 - 40 * s));
}

b32 sidebar_files_click(SidebarState *sb, RectF32 r, f32 s, Vec2F32 p) {
  FilesState *files = &sb->files;
  SidebarFilesHeader h = sidebar_files_header_layout(r, s);
  if (rect_holds(h.parent, p)) {
    char parent[FILES_PATH_CAPACITY];
    // Without a parent folder the click does nothing, yet is still consumed.
    if (files_parent_folder(files->root, parent)) files_open_folder(files, parent);
  } else if (rect_holds(h.filter, p)) {
    if (files->filter_length && rect_holds(h.clear, p)) {
      files->filter_length = 0;
      files->filter[0] = 0;
      // The cursor, mark and undo steps belong to the erased text, so they go with it.
      files->filter_edit.cursor = files->filter_edit.mark = 0;
      files->filter_edit.undo_count = files->filter_edit.redo_count = 0;
      files_refilter(files, 1);
    } else {
      files_filter_field(files);
      // Cursor and mark meet at the end of the text, so nothing is selected.
      files->filter_edit.cursor = files->filter_edit.mark = files->filter_length;
    }
  } else if (!files->job && !files->root_error) {
    RectF32 rows = sidebar_files_rows_rect(r, s);
    if (p.x >= r.x0 + 10 * s && p.x < r.x1 - 10 * s && rect_holds(rows, p)) {
      // Uses the spring's present position, not its target, so a click during a scroll picks the
      // row that is under the pointer at that moment.
      f32 offset = p.y - rows.y0 + sb->scroll.position;
      u32 index = (u32)floorf(offset / ((f32)FILES_ROW_HEIGHT * s));
      f32 inside = offset - (f32)index * (f32)FILES_ROW_HEIGHT * s;
      // Only the first 48 scaled pixels of a row's height react, and a click below the last row
      // opens nothing.
      if (offset >= 0 && index < files->view_count && inside < 48 * s) {
        files->selection = index;
        files_open_selected(files);
      }
    }
  }
  sidebar_files_apply_requests(sb);
  return 1;
}

b32 sidebar_files_point_at(SidebarState *sb, const char *folder) {
  FilesState *files = &sb->files;
  // A path of exactly FILES_PATH_CAPACITY bytes is refused too, as its terminating zero would not
  // fit.
  if (!folder || !folder[0] || strlen(folder) >= FILES_PATH_CAPACITY) return 0;
  // Compared with base_folder, not root, which may have moved as the user browsed.
  if (strcmp(folder, files->base_folder) == 0) return 0;
  // Must come before the memset, which wipes the fields the release works from. The folder
  // argument must not point into this record either, since it is copied only after the wipe.
  files_state_release(files);
  memset(files, 0, sizeof(*files));
  u64 n = strlen(folder);
  memcpy(files->base_folder, folder, n + 1);
  memcpy(files->root, folder, n + 1);
  // Reset directly, because a hidden tab skips the refilter below.
  sb->saved_scroll[SidebarTab_Files] = 0;
  if (sb->tab == SidebarTab_Files) {
    // While the tab is hidden no scan starts here; the zeroed loaded, job and root_error let
    // sidebar_files_open_root start it later.
    files_refilter(files, 1);
    files_open_folder(files, files->root);
  }
  sidebar_files_apply_requests(sb);
  return 1;
}

// The Files list: breadth-first folder scan on a thread, adoption, fuzzy
// refilter and sort, navigation and keys.
#include <stdio.h>
#include <stdlib.h>
#include "files/files_list.h"
#include "qor_core/base/base_fuzzy.h"
#include "ui/folder_list.h"

// Scans a folder tree on a detached thread and presents it as a list that can be filtered and
// walked with keys. files_open_folder starts a job with two references, the thread's and the
// state's; files_scan_run fills and ranks its entries. files_scan_adopt has to be called
// afterwards to move a finished result into the FilesState. files_refilter then builds view_items,
// whose paths point into entries, so both arrays must be replaced and freed together.
static void copy_text(char *out, const char *text, u64 capacity) {
  u64 n = text ? strlen(text) : 0;
  if (n >= capacity) n = capacity - 1;
  if (n) memcpy(out, text, n);
  out[n] = 0;
}

static b32 is_separator(char c) { return c == '/' || c == '\\'; }

static const char *const skipped_folders[] = {".git", "node_modules", ".next", ".cache", "__pycache__",
                                              "target", "build", "dist", ".venv", "venv"};

// Compares whole names without case: "Build" is skipped, "build2" is not. Such a folder still
// appears in the list; only its content is left out.
b32 files_name_is_skipped(const char *name) {
  String8 s = str8_cstring(name);
  for (const char *skip : skipped_folders) {
    u64 n = strlen(skip);
    if (s.size == n && mem_compare_nocase(s.str, skip, n) == 0) return 1;
  }
  return 0;
}

// Appends the entries of one folder to the job, with paths relative to the root and '/' between
// their parts. An empty sub means the root itself.
static void scan_folder(FileScanJob *job, const char *sub, u32 depth) {
  u64 root_length = strlen(job->root);
  // Avoids a doubled separator for roots such as "/" that already end in one.
  b32 root_ends = root_length == 0 || is_separator(job->root[root_length - 1]);
  const char *separator = root_ends ? "" : "/";
  char base[FILES_PATH_CAPACITY + 8];
  int w = snprintf(base, sizeof(base), "%s%s%s", job->root, sub[0] ? separator : "", sub);
  if (w < 0 || w >= (int)FILES_PATH_CAPACITY - 2) { job->truncated = 1; return; }
  FolderListing *listing = 0;
  FolderOpenResult result = folder_list_open(base, &listing);
  if (result == FolderOpen_Empty) return;
  if (result == FolderOpen_Error) {
    // An unreadable root is kept apart from an unreadable folder below it, which only sets a flag
    // while the scan goes on.
    if (sub[0]) job->sub_folder_error = 1; else job->root_error = 1;
    return;
  }
  FolderEntry entry;
  // Cancellation is checked before each entry, so even a very large folder is left soon after a
  // release.
  while (!__atomic_load_n(&job->cancel, __ATOMIC_ACQUIRE) && folder_list_next(listing, &entry)) {
    if (!entry.name_ok) { job->truncated = 1; continue; }
    if (job->count >= FILES_SCAN_ENTRY_MAX) { job->truncated = 1; break; }
    FileScanEntry *out = &job->entries[job->count];
    int n = sub[0] ? snprintf(out->path, FILES_PATH_CAPACITY, "%s/%s", sub, entry.name)
                   : snprintf(out->path, FILES_PATH_CAPACITY, "%s", entry.name);
    // Drops a path that would not fit once joined to the root, its separator and the NUL. The slot
    // is reused, since count has not moved yet.
    if (n < 0 || n >= (int)FILES_PATH_CAPACITY - 1 || root_length + 1 + (u64)n >= FILES_PATH_CAPACITY) {
      job->truncated = 1;
      continue;
    }
    out->is_folder = entry.is_folder;
    out->depth = depth;
    // Reparse points are listed but not entered, since they can lead back up the tree and make the
    // scan circle.
    out->descend = entry.is_folder && !entry.is_reparse && !files_name_is_skipped(entry.name) &&
                   depth < FILES_SCAN_DEPTH_MAX;
    if (entry.is_folder && depth >= FILES_SCAN_DEPTH_MAX) job->truncated = 1;
    job->count += 1;
  }
  folder_list_close(listing);
}

// Whichever side lets go last frees the job. After adoption entries is null, which free accepts.
static void files_job_drop(FileScanJob *job) {
  if (__atomic_sub_fetch(&job->refs, 1, __ATOMIC_ACQ_REL) == 0) {
    free(job->entries);
    free(job);
  }
}

// The entry table doubles as the queue: scan_folder appends while the loop advances, so a level is
// finished before the next deeper one begins. With a full table, it is therefore the deepest
// entries that are missing.
void files_scan_run(FileScanJob *job) {
  scan_folder(job, "", 0);
  for (u32 i = 0; i < job->count && job->count < FILES_SCAN_ENTRY_MAX; i += 1) {
    if (__atomic_load_n(&job->cancel, __ATOMIC_ACQUIRE)) break;
    if (job->entries[i].descend) {
      char sub[FILES_PATH_CAPACITY];
      memcpy(sub, job->entries[i].path, sizeof(sub));
      scan_folder(job, sub, job->entries[i].depth + 1);
    }
  }
  // The loop also ends when the table is full, perhaps with folders still unopened, so a full
  // table is reported as truncated.
  if (job->count >= FILES_SCAN_ENTRY_MAX) job->truncated = 1;
  files_rank_entries(job->entries, job->count);
}

static void files_scan_thread(void *param) {
  FileScanJob *job = (FileScanJob *)param;
  files_scan_run(job);
  // Publishes the finished entries; the acquire load in files_scan_adopt pairs with it. The
  // thread's reference is dropped afterwards, because the job may be gone once that is done.
  __atomic_exchange_n(&job->done, 1, __ATOMIC_ACQ_REL);
  files_job_drop(job);
}

// Does not wait for the thread. It asks the scan to stop and gives up the state's reference; the
// thread frees the job later if it is still running. The cancel flag must be set first, while the
// job is certain to exist.
void files_scan_release(FilesState *files) {
  if (!files->job) return;
  __atomic_store_n(&files->job->cancel, 1, __ATOMIC_RELEASE);
  files_job_drop(files->job);
  files->job = 0;
}

static void files_free_rows(FilesState *files) {
  free(files->entries);
  free(files->view_items);
  files->entries = 0;
  files->view_items = 0;
  files->entry_count = 0;
  files->view_count = 0;
}

void files_state_release(FilesState *files) {
  files_scan_release(files);
  files_free_rows(files);
}

// Also empties the undo history, so that undo cannot bring back text typed for another folder.
static void files_filter_clear(FilesState *files) {
  files->filter_length = 0;
  files->filter[0] = 0;
  files->filter_edit.cursor = files->filter_edit.mark = 0;
  files->filter_edit.undo_count = files->filter_edit.redo_count = 0;
}

// Opening the same folder again is a refresh: the old rows and the filter stay until the new scan
// is adopted, and the selected path is remembered. A different folder clears both at once.
void files_open_folder(FilesState *files, const char *path) {
  char root[FILES_PATH_CAPACITY];
  // A local copy is needed since path may be files->root itself, as with Ctrl+R. An empty path
  // means the current folder.
  copy_text(root, path && path[0] ? path : ".", FILES_PATH_CAPACITY);
  files->selected_name[0] = 0;
  b32 same = strcmp(root, files->root) == 0;
  if (same && files->selection < files->view_count) {
    copy_text(files->selected_name, files->view_items[files->selection].path, FILES_PATH_CAPACITY);
  }
  files_scan_release(files);
  files->loaded = files->root_error = files->truncated = files->sub_folder_error = 0;
  files->status[0] = 0;
  if (!same) {
    files_free_rows(files);
    files_filter_clear(files);
    // With no entries left this yields an empty view and resets selection and scrolling.
    files_refilter(files, 1);
  }
  memcpy(files->root, root, sizeof(root));
  FileScanJob *job = (FileScanJob *)calloc(1, sizeof(FileScanJob));
  FileScanEntry *entries = (FileScanEntry *)calloc(FILES_SCAN_ENTRY_MAX, sizeof(FileScanEntry));
  if (!job || !entries) {
    free(job);
    free(entries);
    files->root_error = 1;
    return;
  }
  // Both references are counted before the launch, because the thread may finish and drop its own
  // before this function goes on.
  job->refs = 2;
  job->entries = entries;
  memcpy(job->root, root, sizeof(root));
  OsHandle thread = os_thread_launch("files_scan", files_scan_thread, job);
  // No thread took a reference, so the memory is freed directly.
  if (os_handle_is_zero(thread)) {
    free(entries);
    free(job);
    files->root_error = 1;
    return;
  }
  os_thread_detach(thread);
  files->job = job;
  files->scan_started_us = os_now_us();
}

// Returns 1 only when new rows were taken over, and 0 while there is no job or it is still
// running, so it can be called repeatedly.
b32 files_scan_adopt(FilesState *files) {
  FileScanJob *job = files->job;
  if (!job || !__atomic_load_n(&job->done, __ATOMIC_ACQUIRE)) return 0;
  // Room for at least one item, because calloc of zero may return null and an empty folder would
  // look like a failed allocation. The view can never outgrow the entry count.
  FilesViewItem *items = (FilesViewItem *)calloc(job->count ? job->count : 1, sizeof(FilesViewItem));
  if (!items) {
    files->root_error = 1;
    files_scan_release(files);
    return 0;
  }
  files_free_rows(files);
  files->entries = job->entries;
  // Ownership has moved to the state; without this the last drop would free the rows in use.
  job->entries = 0;
  files->view_items = items;
  files->entry_count = job->count;
  files->root_error = job->root_error;
  files->truncated = job->truncated;
  files->sub_folder_error = job->sub_folder_error;
  files->loaded = 1;
  files->job = 0;
  files_job_drop(job);
  files_refilter(files, 0);
  // Finds the remembered path again, since its row number may have changed. If it is gone, the
  // clamped selection from the refilter stands.
  if (files->selected_name[0]) {
    for (u32 i = 0; i < files->view_count; i += 1) {
      if (strcmp(files->view_items[i].path, files->selected_name) == 0) { files->selection = i; break; }
    }
  }
  return 1;
}

// Changes A to Z only, so the bytes of UTF-8 sequences stay as they are.
static u8 ascii_lower(u8 c) { return (c >= 'A' && c <= 'Z') ? (u8)(c + 32) : c; }

// Folders first, then by name without case, then by bytes.
static int files_tie_compare(const char *x_path, u32 x_folder, const char *y_path, u32 y_folder) {
  if (x_folder != y_folder) return x_folder ? -1 : 1;
  for (u32 i = 0;; i += 1) {
    u8 cx = ascii_lower((u8)x_path[i]), cy = ascii_lower((u8)y_path[i]);
    // The ending NUL is compared too, so "ab" comes before "abc".
    if (cx != cy) return cx < cy ? -1 : 1;
    if (!cx) break;
  }
  // Separates names that differ in case only: "A" goes before "a". Two different paths thus never
  // tie, which keeps the order stable under qsort.
  int bytes = strcmp(x_path, y_path);
  return bytes < 0 ? -1 : bytes > 0 ? 1 : 0;
}

// Sorting 20000 rows by comparing names costs more than a keystroke may take;
// the ranks make a refilter's sort compare two numbers.
int files_entry_compare(const void *a, const void *b) {
  const FilesViewItem *x = (const FilesViewItem *)a;
  const FilesViewItem *y = (const FilesViewItem *)b;
  // A higher score comes first. Without a filter every score is 0 and the rank alone decides.
  if (x->score != y->score) return x->score > y->score ? -1 : 1;
  if (x->rank != y->rank) return x->rank < y->rank ? -1 : 1;
  return files_tie_compare(x->path, x->is_folder, y->path, y->is_folder);
}

static int files_rank_compare(const void *a, const void *b) {
  const FileScanEntry *x = *(const FileScanEntry *const *)a;
  const FileScanEntry *y = *(const FileScanEntry *const *)b;
  return files_tie_compare(x->path, x->is_folder, y->path, y->is_folder);
}

// Sorts pointers instead of the entries, so the entries keep their scan order, and stores each
// one's place as its rank. It runs on the scan thread before the result is published, which keeps
// this cost away from typing.
void files_rank_entries(FileScanEntry *entries, u32 count) {
  if (!entries || !count) return;
  FileScanEntry **order = (FileScanEntry **)malloc(sizeof(FileScanEntry *) * count);
  if (!order) {
    // Without memory for the order every rank ties and the names decide.
    for (u32 i = 0; i < count; i += 1) entries[i].rank = 0;
    return;
  }
  for (u32 i = 0; i < count; i += 1) order[i] = &entries[i];
  qsort(order, count, sizeof(FileScanEntry *), files_rank_compare);
  for (u32 i = 0; i < count; i += 1) order[i]->rank = i;
  free(order);
}

// Rebuilds the view from the entries without allocating. With reset the list returns to the top,
// as after a filter change; without it the selection keeps its row number where possible.
void files_refilter(FilesState *files, b32 reset) {
  files->view_count = 0;
  String8 filter = str8((u8 *)files->filter, files->filter_length);
  for (u32 i = 0; i < files->entry_count && files->view_items; i += 1) {
    FileScanEntry *entry = &files->entries[i];
    s32 score = 0;
    if (filter.size == 0) {
      // Without a filter only the opened folder's direct content is shown; deeper entries appear
      // when a filter matches them.
      if (entry->depth != 0) continue;
    } else {
      String8 path = str8_cstring(entry->path);
      // The leaf is part of the path: a filter that is not a subsequence of
      // the path matches neither candidate.
      if (!fuzzy_subsequence(filter, path)) continue;
      FuzzyMatch match = fuzzy_score_best(filter, agent_path_leaf(path), path);
      if (!match.matched) continue;
      score = match.score;
    }
    files->view_items[files->view_count++] = FilesViewItem{i, score, entry->path, entry->is_folder, entry->rank};
  }
  if (files->view_count) qsort(files->view_items, files->view_count, sizeof(FilesViewItem), files_entry_compare);
  // The view may have become shorter than the old selection; an empty view uses 0.
  if (files->selection >= files->view_count) files->selection = files->view_count ? files->view_count - 1 : 0;
  if (reset) {
    files->selection = 0;
    files->ensure_visible = 0;
    files->scroll_reset = 1;
  }
}

// Writes the parent and returns 1, or returns 0 where there is none. "/usr/lib" gives "/usr",
// "/usr" gives "/" and "C:/src" gives "C:/". Out must hold FILES_PATH_CAPACITY bytes.
b32 files_parent_folder(const char *path, char *out) {
  out[0] = 0;
  if (!path) return 0;
  u64 n = strlen(path);
  if (n >= FILES_PATH_CAPACITY) n = FILES_PATH_CAPACITY - 1;
  while (n > 1 && is_separator(path[n - 1])) n -= 1;
  // A bare drive such as "C:", also what remains of "C:/", is already the top.
  if (n == 0 || (n == 2 && path[1] == ':')) return 0;
  u64 last = n;
  for (u64 i = n; i > 0; i -= 1) {
    if (is_separator(path[i - 1])) { last = i - 1; break; }
  }
  if (last == n || last == n - 1) return 0;
  // In a network path the server and share form the top: "//server/share" has one separator after
  // the prefix and no parent, while "//server/share/x" has two and gives "//server/share".
  if (n > 2 && is_separator(path[0]) && path[0] == path[1]) {
    u32 separators = 0;
    for (u64 i = 2; i <= last; i += 1) separators += is_separator(path[i]);
    if (separators < 2) return 0;
  }
  u64 end = last;
  // A root keeps its separator, since "" or "C:" would mean something else.
  if (last == 0) end = 1;
  else if (last == 2 && path[1] == ':') end = 3;
  memcpy(out, path, end);
  out[end] = 0;
  return strlen(path) != end || memcmp(out, path, end) != 0;
}

void files_go_up(FilesState *files) {
  char parent[FILES_PATH_CAPACITY];
  if (files_parent_folder(files->root, parent)) files_open_folder(files, parent);
}

void files_open_selected(FilesState *files) {
  // While a scan is pending the rows may be stale, so opening waits until it is adopted.
  if (files->job || files->root_error || files->selection >= files->view_count) return;
  u64 root_length = strlen(files->root);
  b32 ends = root_length == 0 || is_separator(files->root[root_length - 1]);
  char full[FILES_PATH_CAPACITY + FILES_PATH_CAPACITY];
  int n = snprintf(full, sizeof(full), "%s%s%s", files->root, ends ? "" : "/", files->view_items[files->selection].path);
  if (n < 0 || n >= (int)FILES_PATH_CAPACITY) return;
  // A folder replaces the list; a file's path is only left in file_to_open for the caller to pick
  // up.
  if (files->view_items[files->selection].is_folder) files_open_folder(files, full);
  else copy_text(files->file_to_open, full, FILES_PATH_CAPACITY);
}

// Brings length, cursor and mark back into range before the text editor receives pointers to them,
// keeping one byte for the NUL.
TextField files_filter_field(FilesState *files) {
  if (files->filter_length > FILES_FILTER_CAPACITY - 1) files->filter_length = FILES_FILTER_CAPACITY - 1;
  files->filter[files->filter_length] = 0;
  if (files->filter_edit.cursor > files->filter_length) files->filter_edit.cursor = files->filter_length;
  if (files->filter_edit.mark > files->filter_length) files->filter_edit.mark = files->filter_length;
  return TextField{(u8 *)files->filter, FILES_FILTER_CAPACITY, &files->filter_length, &files->filter_edit};
}

// The order of the branches matters: Ctrl+Up must be tested before plain Up, which ignores the
// modifiers. Keys without a list meaning go to the filter editor.
b32 files_key_input(FilesState *files, KeyCode key, b32 ctrl, b32 shift, b32 alt) {
  b32 ctrl_only = wm_modifier_bits(ctrl, shift, alt) == WmModifier_Ctrl;
  if (ctrl_only && key == Key_R) {
    files_open_folder(files, files->root);
  } else if (ctrl && key == Key_Up) {
    files_go_up(files);
  } else if (ctrl_only && key == Key_L) {
    files_filter_field(files);
    // Cursor at the end and mark at 0 select the whole filter, so the next character replaces it.
    files->filter_edit.cursor = files->filter_length;
    files->filter_edit.mark = 0;
    files->filter_edit.undo_count = files->filter_edit.redo_count = 0;
  } else if (key == Key_Enter) {
    files_open_selected(files);
  } else if (key == Key_Down) {
    if (files->selection + 1 < files->view_count) files->selection += 1;
    files->ensure_visible = 1;
  } else if (key == Key_PageDown || key == Key_PageUp) {
    // Pages by the list height less one row, so one row stays in sight; a very low list still
    // moves by 1. The selection does not move, hence ensure_visible is cleared to keep the list
    // from jumping back.
    f32 step = files->list_height - (f32)FILES_ROW_HEIGHT;
    if (step < 1) step = 1;
    files->scroll_page += key == Key_PageDown ? step : -step;
    files->ensure_visible = 0;
  } else if (key == Key_Up) {
    if (files->selection > 0) files->selection -= 1;
    files->ensure_visible = 1;
  } else if (ctrl && (key == Key_Home || key == Key_End)) {
    // Only with Ctrl; plain Home and End move the cursor in the filter.
    files->selection = (key == Key_End && files->view_count) ? files->view_count - 1 : 0;
    files->ensure_visible = 1;
  } else {
    // The old text is kept to tell cursor movement from an edit, since a refilter resets selection
    // and scrolling. Equal lengths need the byte comparison, as a replaced character leaves the
    // length unchanged.
    char before[FILES_FILTER_CAPACITY];
    u32 before_length = files->filter_length;
    memcpy(before, files->filter, sizeof(before));
    textedit_key(files_filter_field(files), key, ctrl, shift, alt);
    if (before_length != files->filter_length || memcmp(before, files->filter, before_length) != 0) {
      files_refilter(files, 1);
    }
  }
  return 1;
}

void files_char_input(FilesState *files, u32 codepoint) {
  u32 swallow = files->swallow_character;
  // Holds for one character only: it is cleared even when a different one arrives, so it cannot
  // swallow later typing.
  files->swallow_character = 0;
  if (swallow && codepoint == swallow) return;
  if (textedit_insert_codepoint(files_filter_field(files), codepoint)) files_refilter(files, 1);
}

// The Files tab's model: one folder tree listed breadth-first by a scan
// thread, the filter text, the fuzzy refilter and sort of the visible rows,
// the selection and the folder navigation. The record lives inside the
// sidebar's state; everything here runs on the UI thread except the scan.
#pragma once
#include "qor_core/base/base_inc.h"
#include "qor_core/ui/ui_text_field.h"

enum : u32 {
  FILES_PATH_CAPACITY = 260,
  FILES_SCAN_ENTRY_MAX = 20000,
  FILES_SCAN_DEPTH_MAX = 32,
  FILES_FILTER_CAPACITY = 256,
  FILES_STATUS_CAPACITY = 96,
  FILES_ROW_HEIGHT = 52,                // row pitch in pixels at scale 1
};

// One listed file or folder.
struct FileScanEntry {
  char path[FILES_PATH_CAPACITY];       // relative to the scan root, joined by "/"
  u32 is_folder;
  u32 descend;                          // the scan lists this folder in turn
  u32 depth;                            // 0 for the root's own entries
  u32 rank;                             // place in the tie order (folders first, then by name)
};

// Shared by the UI thread and one scan thread; two references at start. The
// thread alone writes entries, count and flags until it sets done.
struct FileScanJob {
  volatile s32 refs;
  volatile s32 done;
  volatile s32 cancel;
  char root[FILES_PATH_CAPACITY];
  FileScanEntry *entries;               // FILES_SCAN_ENTRY_MAX, allocated with the job
  u32 count;
  u32 root_error;
  u32 truncated;                        // limits, overlong paths, names that do not convert
  u32 sub_folder_error;
};

// One visible row.
struct FilesViewItem {
  u32 entry_index;
  s32 score;
  const char *path;
  u32 is_folder;
  u32 rank;                             // the entry's rank: rows of equal score keep that order
};

struct FilesState {
  char base_folder[FILES_PATH_CAPACITY];
  char root[FILES_PATH_CAPACITY];
  char file_to_open[FILES_PATH_CAPACITY];
  char selected_name[FILES_PATH_CAPACITY];
  char status[FILES_STATUS_CAPACITY];
  char filter[FILES_FILTER_CAPACITY];
  u32 filter_length;
  u32 selection;
  u32 entry_count;
  u32 view_count;
  u32 swallow_character;
  TextEditState filter_edit;            // cursor, mark, undo and redo of the filter
  FileScanEntry *entries;               // owned from adoption on
  FilesViewItem *view_items;
  FileScanJob *job;
  u32 loaded;
  u32 root_error, truncated, sub_folder_error;
  u32 ensure_visible;
  f32 list_height;                      // written by the drawer
  // Requests to the sidebar that shows the list: its list scroll back to the
  // top, and a page step in pixels.
  u32 scroll_reset;
  f32 scroll_page;
  u64 scan_started_us;                  // when the running scan started (the adoption's log line)
};

// Scan and model (files_list.cpp).
void files_open_folder(FilesState *files, const char *path);
void files_scan_release(FilesState *files);
// Adopts a finished scan (the sidebar's per-frame update calls it); 1 when adopted.
b32 files_scan_adopt(FilesState *files);
void files_refilter(FilesState *files, b32 reset);
int files_entry_compare(const void *a, const void *b);
// Ranks entries in the order rows of equal score show: folders first, then by
// name without case, then by bytes (the scan does it once, off the UI thread).
void files_rank_entries(FileScanEntry *entries, u32 count);
b32 files_parent_folder(const char *path, char *out);
void files_go_up(FilesState *files);
void files_open_selected(FilesState *files);
TextField files_filter_field(FilesState *files);
// A key press while the tab is shown; every key is consumed (returns 1). Ctrl+R and
// Ctrl+L act with Ctrl alone; other chords go to the filter.
b32 files_key_input(FilesState *files, KeyCode key, b32 ctrl, b32 shift, b32 alt);
// A typed character while the tab is shown.
void files_char_input(FilesState *files, u32 codepoint);
// Frees the adopted arrays and releases a running scan.
void files_state_release(FilesState *files);
// The scan itself, on the scan thread (exposed for tests: runs synchronously).
void files_scan_run(FileScanJob *job);
b32 files_name_is_skipped(const char *name);

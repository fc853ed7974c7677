// Not a test: prints the cost of refiltering and sorting a full Files list
// (20000 entries) for filters of a few lengths, and of an empty filter, and of
// ranking the entries once.
#include <stdio.h>
#include <stdlib.h>
#include <algorithm>
#include <chrono>
#include "files/files_list.h"

int main() {
  FilesState *files = (FilesState *)calloc(1, sizeof(FilesState));
  files->entries = (FileScanEntry *)calloc(FILES_SCAN_ENTRY_MAX, sizeof(FileScanEntry));
  files->view_items = (FilesViewItem *)calloc(FILES_SCAN_ENTRY_MAX, sizeof(FilesViewItem));
  const char *folders[] = {"src", "src/ui", "src/files", "tests/e2e", "docs/guide", "vendor/lib/include"};
  for (u32 i = 0; i < FILES_SCAN_ENTRY_MAX; i += 1) {
    FileScanEntry *e = &files->entries[i];
    snprintf(e->path, sizeof(e->path), "%s/module_%05u_%s.cpp", folders[i % 6], i, (i % 3) ? "view" : "model");
    e->depth = 1 + i % 3;
    e->is_folder = i % 17 == 0;
  }
  files->entry_count = FILES_SCAN_ENTRY_MAX;
  // The scan thread ranks its entries once, before the list is adopted.
  auto rank_start = std::chrono::steady_clock::now();
  files_rank_entries(files->entries, files->entry_count);
  printf("rank 20000 entries (scan thread): %.2f ms\n",
         std::chrono::duration<f64, std::milli>(std::chrono::steady_clock::now() - rank_start).count());
  const char *filters[] = {"", "m", "mv", "modview", "src/ui/module_1", "zzz"};
  for (const char *filter : filters) {
    files->filter_length = (u32)strlen(filter);
    memcpy(files->filter, filter, files->filter_length);
    // The median and the best of 21 runs: on a shared machine the mean mostly measures the load.
    const int runs = 21;
    f64 ms[runs];
    for (int r = 0; r < runs; r += 1) {
      auto start = std::chrono::steady_clock::now();
      files_refilter(files, 1);
      ms[r] = std::chrono::duration<f64, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    std::sort(ms, ms + runs);
    printf("refilter 20000 entries, filter \"%s\": median %.2f ms, best %.2f ms, %u rows\n", filter, ms[runs / 2], ms[0],
           files->view_count);
  }
  files_state_release(files);
  free(files);
  return 0;
}

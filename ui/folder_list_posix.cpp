// Folder listing of the native build over opendir and lstat.
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include "ui/folder_list.h"

// Walks one folder with readdir, one entry per call, and looks each entry up with lstat by its
// joined path. An empty folder also opens as Ok; the first folder_list_next then returns 0. The
// caller owns the listing until it closes it.
struct FolderListing {
  DIR *dir;
  char path[4096];
};

FolderOpenResult folder_list_open(const char *path, FolderListing **listing) {
  *listing = 0;
  // Below 4000 bytes the path fits the 4096-byte field that strcpy fills.
  if (!path || strlen(path) >= 4000) return FolderOpen_Error;
  DIR *dir = opendir(path[0] ? path : ".");
  if (!dir) return FolderOpen_Error;
  FolderListing *l = (FolderListing *)calloc(1, sizeof(FolderListing));
  if (!l) { closedir(dir); return FolderOpen_Error; }
  l->dir = dir;
  strcpy(l->path, path[0] ? path : ".");
  *listing = l;
  return FolderOpen_Ok;
}

b32 folder_list_next(FolderListing *listing, FolderEntry *entry) {
  for (;;) {
    struct dirent *d = readdir(listing->dir);
    if (!d) return 0;
    if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0) continue;
    memset(entry, 0, sizeof(*entry));
    size_t n = strlen(d->d_name);
    if (n < FOLDER_NAME_CAPACITY) {
      memcpy(entry->name, d->d_name, n + 1);
      entry->name_ok = 1;
    }
    char full[4096 + FOLDER_NAME_CAPACITY + 2];
    snprintf(full, sizeof(full), "%s/%s", listing->path, d->d_name);
    struct stat st;
    // When lstat fails, the entry is still returned, with its name and the zeros set above.
    if (lstat(full, &st) == 0) {
      if (S_ISLNK(st.st_mode)) {
        struct stat target;
        entry->is_reparse = 1;
        // stat follows the link to see whether it leads to a folder; a broken link keeps is_folder
        // 0.
        if (stat(full, &target) == 0 && S_ISDIR(target.st_mode)) entry->is_folder = 1;
      } else if (S_ISDIR(st.st_mode)) {
        entry->is_folder = 1;
      } else {
        entry->size = (u64)st.st_size;
      }
    }
    return 1;
  }
}

void folder_list_close(FolderListing *listing) {
  if (!listing) return;
  closedir(listing->dir);
  free(listing);
}

// Folder listing of the window build over FindFirstFileW.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include "ui/folder_list.h"
#include "ui/filetype.h"

// Lists a folder by searching for "*" in it, with names converted from UTF-16 to UTF-8. The search
// call already delivers the first entry when it opens, so data and pending hold it until
// folder_list_next hands it out; later calls fetch before they read. The caller owns the listing
// and closes it once.
struct FolderListing {
  HANDLE find;
  WIN32_FIND_DATAW data;
  u32 pending;                          // data holds an entry not handed out yet
};

FolderOpenResult folder_list_open(const char *path, FolderListing **listing) {
  *listing = 0;
  if (!path) return FolderOpen_Error;
  char pattern[FILETYPE_WIDE_PATH_MAX + 4];
  size_t n = strlen(path);
  if (n == 0) { path = "."; n = 1; }
  // A path that ends in a separator gets only the star: "C:\" becomes "C:\*" and "C:\src" becomes
  // "C:\src\*".
  b32 separator = path[n - 1] == '/' || path[n - 1] == '\\';
  int written = snprintf(pattern, sizeof(pattern), "%s%s*", path, separator ? "" : "\\");
  // snprintf returns the length it wanted to write, so a pattern that was cut short is refused
  // here.
  if (written < 0 || written >= (int)FILETYPE_WIDE_PATH_MAX) return FolderOpen_Error;
  u16 wide[FILETYPE_WIDE_PATH_MAX + 1];
  if (!filetype_utf16_from_utf8(pattern, wide, array_count(wide))) return FolderOpen_Error;
  FolderListing *l = (FolderListing *)calloc(1, sizeof(FolderListing));
  if (!l) return FolderOpen_Error;
  l->find = FindFirstFileExW((wchar_t *)wide, FindExInfoBasic, &l->data, FindExSearchNameMatch, 0,
                             FIND_FIRST_EX_LARGE_FETCH);
  if (l->find == INVALID_HANDLE_VALUE) {
    // Read before free, which may change the last error.
    DWORD error = GetLastError();
    free(l);
    return error == ERROR_FILE_NOT_FOUND ? FolderOpen_Empty : FolderOpen_Error;
  }
  l->pending = 1;
  *listing = l;
  return FolderOpen_Ok;
}

b32 folder_list_next(FolderListing *listing, FolderEntry *entry) {
  for (;;) {
    if (!listing->pending && !FindNextFileW(listing->find, &listing->data)) return 0;
    listing->pending = 0;
    const wchar_t *name = listing->data.cFileName;
    if ((name[0] == L'.' && name[1] == 0) || (name[0] == L'.' && name[1] == L'.' && name[2] == 0)) continue;
    memset(entry, 0, sizeof(*entry));
    // The length -1 converts the terminator too, so bytes is 0 only on failure, such as an
    // unpaired surrogate or more than 259 bytes of text.
    int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name, -1, entry->name,
                                    FOLDER_NAME_CAPACITY, 0, 0);
    if (bytes > 0) entry->name_ok = 1; else entry->name[0] = 0;
    DWORD attributes = listing->data.dwFileAttributes;
    entry->is_folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry->is_reparse = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!entry->is_folder) {
      entry->size = ((u64)listing->data.nFileSizeHigh << 32) | listing->data.nFileSizeLow;
    }
    return 1;
  }
}

void folder_list_close(FolderListing *listing) {
  if (!listing) return;
  FindClose(listing->find);
  free(listing);
}

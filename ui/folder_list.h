// Listing one folder's entries by UTF-8 path: names as UTF-8, the folder and
// reparse-point flags and sizes. Used by the folder preview and the Files scan
// (on its thread). Every listing is closed by its caller.
#pragma once
#include "qor_core/base/base_types.h"

enum : u32 { FOLDER_NAME_CAPACITY = 260 };

struct FolderEntry {
  char name[FOLDER_NAME_CAPACITY];      // UTF-8, NUL-terminated; empty when name_ok is 0
  u32 name_ok;                          // the name converted to UTF-8 within 259 bytes
  u32 is_folder;
  u32 is_reparse;                       // a junction or symbolic link
  u64 size;
};

enum FolderOpenResult : u32 {
  FolderOpen_Ok = 0,
  FolderOpen_Empty = 1,                 // the folder exists and holds nothing
  FolderOpen_Error = 2,                 // cannot be listed (missing, denied, bad path)
};

struct FolderListing;

// Opens a listing; *listing is null unless the result is FolderOpen_Ok.
FolderOpenResult folder_list_open(const char *path, FolderListing **listing);
// The next entry other than "." and ".."; 0 at the end.
b32 folder_list_next(FolderListing *listing, FolderEntry *entry);
void folder_list_close(FolderListing *listing);

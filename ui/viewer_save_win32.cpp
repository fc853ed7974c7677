// Saving the viewer's text on Windows: a new temporary file beside the user's
// file, written and closed with every step checked, then ReplaceFileW (which
// keeps the file's attributes and security) or MoveFileExW as a fallback. The
// user's file is either untouched or holds the whole new text.
#include <windows.h>
#include <stdio.h>
#include "ui/viewer.h"
#include "ui/filetype.h"

static void viewer_reason(DWORD error, char *out, u32 capacity) {
  const char *text = 0;
  switch (error) {
    case ERROR_ACCESS_DENIED: text = "access denied (the file or its folder is read-only)"; break;
    case ERROR_SHARING_VIOLATION: case ERROR_LOCK_VIOLATION: text = "the file is in use"; break;
    case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: text = "the disk is full"; break;
    case ERROR_PATH_NOT_FOUND: case ERROR_FILE_NOT_FOUND: text = "the folder is gone"; break;
    case ERROR_WRITE_PROTECT: text = "the disk is write-protected"; break;
    default: break;
  }
  if (text) {
    snprintf(out, capacity, "%s", text);
    return;
  }
  // Any other cause in the system's own words, with its number.
  wchar_t message[256];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, 0, error, 0, message, array_count(message), 0);
  while (n > 0 && (message[n - 1] == L'\r' || message[n - 1] == L'\n' || message[n - 1] == L' ' || message[n - 1] == L'.')) n -= 1;
  char utf8[512];
  int k = n ? WideCharToMultiByte(CP_UTF8, 0, message, (int)n, utf8, sizeof(utf8) - 1, 0, 0) : 0;
  if (k > 0) {
    utf8[k] = 0;
    snprintf(out, capacity, "%s (error %lu)", utf8, (unsigned long)error);
  } else {
    snprintf(out, capacity, "error %lu", (unsigned long)error);
  }
}

static LONG viewer_temp_counter;

static b32 viewer_wide_is_read_only(const u16 *path) {
  DWORD attributes = GetFileAttributesW((const wchar_t *)path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

b32 viewer_file_is_read_only(const char *path) {
  u16 wide[FILETYPE_WIDE_PATH_MAX + 1];
  return filetype_utf16_from_utf8(path, wide, array_count(wide)) && viewer_wide_is_read_only(wide);
}

b32 viewer_write_file(const char *path, const u8 *bytes, u64 size, char *reason, u32 reason_capacity) {
  u16 target[FILETYPE_WIDE_PATH_MAX + 1];
  if (!filetype_utf16_from_utf8(path, target, array_count(target))) {
    snprintf(reason, reason_capacity, "the path is not valid UTF-8 or too long");
    return 0;
  }
  // A read-only file is refused here: Windows refuses to replace one, but not
  // every implementation of ReplaceFileW and MoveFileExW checks it.
  if (viewer_wide_is_read_only(target)) {
    viewer_reason(ERROR_ACCESS_DENIED, reason, reason_capacity);
    return 0;
  }
  // The folder of the file: the temporary file must be on the same volume.
  u32 n = 0;
  while (target[n]) n += 1;
  u32 folder = n;
  while (folder > 0 && target[folder - 1] != L'\\' && target[folder - 1] != L'/') folder -= 1;
  wchar_t temp[MAX_PATH + 64];
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD error = 0;
  for (u32 attempt = 0; attempt < 16 && file == INVALID_HANDLE_VALUE; attempt += 1) {
    LONG k = InterlockedIncrement(&viewer_temp_counter);
    int w = _snwprintf(temp, array_count(temp), L"%.*ls.velto-%lu-%ld.tmp", (int)folder, (wchar_t *)target,
                       (unsigned long)GetCurrentProcessId(), (long)k);
    if (w <= 0 || w >= MAX_PATH) {
      snprintf(reason, reason_capacity, "the folder's path is too long");
      return 0;
    }
    file = CreateFileW(temp, GENERIC_WRITE, 0, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, 0);
    error = GetLastError();
    if (file == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) {
    viewer_reason(error, reason, reason_capacity);
    return 0;
  }
  b32 ok = 1;
  for (u64 at = 0; ok && at < size;) {
    DWORD chunk = (DWORD)min_of(size - at, (u64)(1u << 20)), written = 0;
    ok = WriteFile(file, bytes + at, chunk, &written, 0) && written == chunk;
    at += written;
  }
  ok = ok && FlushFileBuffers(file);
  if (!ok) error = GetLastError();
  if (!CloseHandle(file) && ok) {
    ok = 0;
    error = GetLastError();
  }
  // The written size is checked before the user's file is touched.
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (ok && (!GetFileAttributesExW(temp, GetFileExInfoStandard, &data) ||
             (((u64)data.nFileSizeHigh << 32) | data.nFileSizeLow) != size)) {
    ok = 0;
    error = ERROR_WRITE_FAULT;
  }
  b32 complete = ok;
  if (ok) {
    if (!ReplaceFileW((wchar_t *)target, temp, 0, REPLACEFILE_IGNORE_MERGE_ERRORS, 0, 0)) {
      DWORD replace_error = GetLastError();
      // A file that vanished, or a file system without ReplaceFileW: move the new file into place.
      if (!MoveFileExW(temp, (wchar_t *)target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = 0;
        error = replace_error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || replace_error == ERROR_UNABLE_TO_REMOVE_REPLACED
                    ? GetLastError()
                    : replace_error;
      }
    }
  }
  if (!ok) {
    viewer_reason(error, reason, reason_capacity);
    // ReplaceFileW can fail after removing the user's file; the new text is then
    // the only copy and stays where it is.
    if (complete && GetFileAttributesW((wchar_t *)target) == INVALID_FILE_ATTRIBUTES &&
        GetFileAttributesW(temp) != INVALID_FILE_ATTRIBUTES) {
      char kept[MAX_PATH * 3];
      int k = WideCharToMultiByte(CP_UTF8, 0, temp, -1, kept, sizeof(kept), 0, 0);
      snprintf(reason, reason_capacity, "the new text is kept in %s", k > 0 ? kept : "a temporary file");
    } else {
      DeleteFileW(temp);
    }
  }
  return ok;
}

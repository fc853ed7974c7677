// TerminalSurface on Windows: OSC 52 text to the clipboard, and a clipboard
// bitmap as a PNG file in the temporary folder for pasting.
#include <windows.h>
#include "terminal/surface.h"
#include "qor_core/win32/window_manager/wm_window.h"

void surface_clipboard_set_text(String8 text) { wm_clipboard_set_text(text); }

b32 surface_clipboard_image_to_file(Arena *arena, String8 *path_out) {
  if (!arena || !path_out || !OpenClipboard(0)) return 0;
  String8 png = {};
  UINT format = IsClipboardFormatAvailable(CF_DIB) ? CF_DIB : IsClipboardFormatAvailable(CF_DIBV5) ? CF_DIBV5 : 0;
  HANDLE data = format ? GetClipboardData(format) : 0;
  if (data) {
    const u8 *dib = (const u8 *)GlobalLock(data);
    if (dib) {
      png_encode_dib(arena, dib, (u64)GlobalSize(data), &png);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  if (!png.size) return 0;
  WCHAR temp[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0 || n >= 260) return 0;
  SYSTEMTIME t;
  GetLocalTime(&t);
  char name[64];
  fmt_snprintf(name, sizeof(name), "velto_clip_%04d%02d%02d_%02d%02d%02d_%03d.png", t.wYear, t.wMonth, t.wDay, t.wHour,
               t.wMinute, t.wSecond, t.wMilliseconds);
  WCHAR path[MAX_PATH + 64];
  lstrcpyW(path, temp);
  u32 at = (u32)lstrlenW(path);
  for (u32 i = 0; name[i]; i += 1) path[at++] = (WCHAR)name[i];
  path[at] = 0;
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD written = 0;
  BOOL ok = WriteFile(file, png.str, (DWORD)png.size, &written, 0);
  if (!CloseHandle(file) || !ok || written != png.size) return 0;
  int n8 = WideCharToMultiByte(CP_UTF8, 0, path, -1, 0, 0, 0, 0);
  if (n8 <= 0) return 0;
  u8 *utf8 = push_array_no_zero(arena, u8, (u64)n8);
  WideCharToMultiByte(CP_UTF8, 0, path, -1, (char *)utf8, n8, 0, 0);
  *path_out = str8(utf8, (u64)n8 - 1);
  return 1;
}
